#pragma once

#include "core/BlendFunc.h"
#include "core/Color4F.h"
#include "core/Vec2.h"
#include "rendering/CustomCommand.h"
#include "rendering/TexturedVertex2D.h"
#include "scene/Node.h"

#include <GLES2/gl2.h>

namespace lark {

/// A node that accumulates untextured geometry in three client buffers
/// (triangles, points, lines), each mirrored in its own GL buffer and drawn
/// by its own custom command. Geometry stays until clear().
class DrawNode : public Node {
public:
    /// Vertices each buffer has room for after init.
    static constexpr int INITIAL_TRIANGLE_CAPACITY = 512;
    static constexpr int INITIAL_POINT_CAPACITY = 64;
    static constexpr int INITIAL_LINE_CAPACITY = 256;

    static DrawNode* create();

    DrawNode();
    ~DrawNode() override;

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    bool init() override;

    /// A filled convex polygon, its vertices in order, with an anti-aliased
    /// outline centred on its edges (2 × borderWidth wide) when borderWidth
    /// and the border colour's alpha are above 0. Fewer than 2 vertices add
    /// nothing.
    void drawPolygon(const Vec2* vertices, int count, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor);
    /// One filled triangle.
    void drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color);
    /// One GL point of the given size in pixels.
    void drawPoint(const Vec2& position, float pointSize, const Color4F& color);
    /// One GL line, 2 pixels wide.
    void drawLine(const Vec2& origin, const Vec2& destination, const Color4F& color);
    /// Forgets all geometry.
    void clear();

    const BlendFunc& getBlendFunc() const { return _blendFunc; }
    void setBlendFunc(const BlendFunc& blendFunc) { _blendFunc = blendFunc; }

    int getTriangleCount() const { return _bufferCount; }
    int getTriangleCapacity() const { return _bufferCapacity; }
    const TexturedVertex2D* getTriangleBuffer() const { return _buffer; }
    int getPointCount() const { return _bufferCountGLPoint; }
    int getLineCount() const { return _bufferCountGLLine; }

protected:
    void growTriangleBuffer(int count);
    void growPointBuffer(int count);
    void growLineBuffer(int count);

    // Run inside the render pass.
    void drawTriangles(const Mat4& transform, uint32_t flags);
    void drawPoints(const Mat4& transform, uint32_t flags);
    void drawLines(const Mat4& transform, uint32_t flags);
    /// Uploads a dirty buffer whole, then draws its vertices and counts the draw.
    void drawBuffer(GLenum mode, GLuint vao, GLuint vbo, const TexturedVertex2D* buffer, int capacity,
                    int count, bool& dirty);

    GLuint _vao = 0;
    GLuint _vbo = 0;
    GLuint _vaoGLPoint = 0;
    GLuint _vboGLPoint = 0;
    GLuint _vaoGLLine = 0;
    GLuint _vboGLLine = 0;

    int _bufferCapacity = 0;
    int _bufferCount = 0;
    TexturedVertex2D* _buffer = nullptr;

    int _bufferCapacityGLPoint = 0;
    int _bufferCountGLPoint = 0;
    TexturedVertex2D* _bufferGLPoint = nullptr;
    Color4F _pointColor;
    int _pointSize = 0;

    int _bufferCapacityGLLine = 0;
    int _bufferCountGLLine = 0;
    TexturedVertex2D* _bufferGLLine = nullptr;

    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    CustomCommand _customCommand;
    CustomCommand _customCommandGLPoint;
    CustomCommand _customCommandGLLine;

    bool _dirty = false;
    bool _dirtyGLPoint = false;
    bool _dirtyGLLine = false;

    /// Whether the three buffers have vertex-array objects.
    bool _useVAO = false;
};

/// Releases the draw nodes' shared object, when one was made.
void releaseSharedDrawState();

} // namespace lark
