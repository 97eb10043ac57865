/*
 * Accumulates 2D geometry in three growable client arrays of TexturedVertex2D (triangles, points,
 * lines), each paired with a GL buffer and, when supported, a vertex-array object made in init and
 * deleted in the destructor. The draw* calls append vertices and mark their array dirty; clear
 * only resets counts. draw queues one custom command per non-empty array; when run, each binds a
 * program, re-uploads its array if dirty and issues one glDrawArrays.
 */
#include "scene/DrawNode.h"

#include "core/Configuration.h"
#include "core/Director.h"
#include "core/Log.h"
#include "rendering/GLExtensions.h"
#include "rendering/GLProgram.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLProgramState.h"
#include "rendering/GLStateCache.h"
#include "rendering/Renderer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include <xxhash.h>

namespace lark {

namespace {

constexpr GLsizei kStride = sizeof(TexturedVertex2D);
constexpr uint32_t kAllAttributes = (1u << GLProgram::VERTEX_ATTRIB_POSITION) |
                                    (1u << GLProgram::VERTEX_ATTRIB_COLOR) |
                                    (1u << GLProgram::VERTEX_ATTRIB_TEX_COORD);
// The most vertices one buffer may hold: its byte size stays within an int.
constexpr int kMaxVertices = INT_MAX / kStride;

/// Describes the three attributes of a TexturedVertex2D array on the bound
/// array buffer.
void describeAttributes() {
    // Describes whichever array buffer is bound: once per set in init when vertex-array objects
    // are used, otherwise before every draw.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<const GLvoid*>(offsetof(TexturedVertex2D, vertices)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, kStride,
                          reinterpret_cast<const GLvoid*>(offsetof(TexturedVertex2D, colors)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<const GLvoid*>(offsetof(TexturedVertex2D, texCoords)));
}

/// Grows a client buffer so that `count` more vertices fit: the capacity
/// goes up by the larger of itself and `count`. False, with the buffer
/// untouched, when that is not possible.
bool growBuffer(TexturedVertex2D*& buffer, int& capacity, int used, int count) {
    // A non-positive count or enough free room needs no growth and counts as success.
    if (count <= 0 || capacity - used >= count) {
        return true;
    }
    // At least doubling: capacity 64 with 60 used and count 10 grows by 64 to 128; from capacity 0
    // it grows by exactly count.
    const int step = std::max(capacity, count);
    if (step > kMaxVertices - capacity) {
        log("DrawNode: no room for %d more vertices", count);
        return false;
    }
    const int grown = capacity + step;
    // On failure realloc leaves the old block in place, so buffer and capacity stay as they were.
    void* memory = std::realloc(buffer, static_cast<size_t>(grown) * sizeof(TexturedVertex2D));
    if (!memory) {
        log("DrawNode: out of memory for %d vertices", grown);
        return false;
    }
    buffer = static_cast<TexturedVertex2D*>(memory);
    capacity = grown;
    return true;
}

TexturedVertex2D vertex(const Vec2& position, const Color4B& color, const Vec2& texCoord) {
    return TexturedVertex2D{position, color, TexCoord{texCoord.x, texCoord.y}};
}

} // namespace

DrawNode* DrawNode::create() {
    return makeRef<DrawNode>();
}

DrawNode::DrawNode() = default;

DrawNode::~DrawNode() {
    std::free(_buffer);
    std::free(_bufferGLPoint);
    std::free(_bufferGLLine);
    _buffer = _bufferGLPoint = _bufferGLLine = nullptr;
    // glDeleteBuffers ignores zero names, so buffers never generated may be passed along with the
    // others.
    const GLuint buffers[3] = {_vbo, _vboGLPoint, _vboGLLine};
    if (_vbo || _vboGLPoint || _vboGLLine) {
        glDeleteBuffers(3, buffers);
    }
    if (_useVAO) {
        GLStateCache::bindVertexArray(0);
        for (GLuint vao : {_vao, _vaoGLPoint, _vaoGLLine}) {
            GLExtensions::deleteVertexArray(vao);
        }
    }
}

bool DrawNode::init() {
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    // Premultiplied-alpha blending and this program state serve the triangle draw; points and
    // lines fetch their own programs.
    setGLProgramState(
        GLProgramState::getOrCreateForProgramKey(GLProgramCache::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR));
    // Any failed allocation fails init; buffers grown before it remain and are freed by the
    // destructor.
    if (!growBuffer(_buffer, _bufferCapacity, _bufferCount, INITIAL_TRIANGLE_CAPACITY) ||
        !growBuffer(_bufferGLPoint, _bufferCapacityGLPoint, _bufferCountGLPoint, INITIAL_POINT_CAPACITY) ||
        !growBuffer(_bufferGLLine, _bufferCapacityGLLine, _bufferCountGLLine, INITIAL_LINE_CAPACITY)) {
        return false;
    }

    struct Set {
        GLuint* vao;
        GLuint* vbo;
        const TexturedVertex2D* buffer;
        int capacity;
    };
    // One set per array: its VAO, its buffer and the client data that sizes the first upload.
    const Set sets[3] = {{&_vao, &_vbo, _buffer, _bufferCapacity},
                         {&_vaoGLLine, &_vboGLLine, _bufferGLLine, _bufferCapacityGLLine},
                         {&_vaoGLPoint, &_vboGLPoint, _bufferGLPoint, _bufferCapacityGLPoint}};
    _useVAO = Configuration::getInstance()->supportsVertexArrayObject();
    for (const Set& set : sets) {
        if (_useVAO) {
            *set.vao = GLExtensions::genVertexArray();
            // A zero name from genVertexArray turns VAO use off for this set and every later one.
            _useVAO = *set.vao != 0;
            GLStateCache::bindVertexArray(*set.vao);
        }
        glGenBuffers(1, set.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, *set.vbo);
        // The GL buffer is sized to the full capacity, not the count; drawBuffer re-uploads it the
        // same way.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kStride) * set.capacity, set.buffer,
                     GL_STREAM_DRAW);
        // With a VAO bound, enabling and describing the attributes here records them into it, so
        // drawing only needs to bind it.
        if (_useVAO) {
            glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
            glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
            glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
            describeAttributes();
        }
    }
    GLStateCache::bindVertexArray(0);
    // If any set fell back, all three VAOs are deleted and zeroed so every draw takes the path
    // without them.
    if (!_useVAO) {
        // A vertex-array object that could not be made: draw without any.
        for (GLuint* vao : {&_vao, &_vaoGLLine, &_vaoGLPoint}) {
            GLExtensions::deleteVertexArray(*vao);
            *vao = 0;
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    _dirty = _dirtyGLPoint = _dirtyGLLine = true;
    return true;
}

// Failure is logged by growBuffer and otherwise ignored; the next append checks room again.
void DrawNode::growTriangleBuffer(int count) {
    growBuffer(_buffer, _bufferCapacity, _bufferCount, count);
}

void DrawNode::growPointBuffer(int count) {
    growBuffer(_bufferGLPoint, _bufferCapacityGLPoint, _bufferCountGLPoint, count);
}

void DrawNode::growLineBuffer(int count) {
    growBuffer(_bufferGLLine, _bufferCapacityGLLine, _bufferCountGLLine, count);
}

void DrawNode::drawPolygon(const Vec2* vertices, int count, const Color4F& fillColor, float borderWidth,
                           const Color4F& borderColor) {
    if (!vertices || count < 2) {
        return;
    }
    // Three triangles' worth of vertices per corner bounds what fits in a buffer.
    if (count > kMaxVertices / 9) {
        log("DrawNode: a polygon of %d vertices is too large", count);
        return;
    }
    const bool outline = borderColor.a > 0.0f && borderWidth > 0.0f;
    // Fill is a fan of count - 2 triangles, an outline two triangles per edge: a quad needs 6 + 24
    // = 30 with an outline, 6 without.
    const int needed = outline ? 3 * (3 * count - 2) : 3 * (count - 2);
    if (needed <= 0) {
        return;
    }
    if (!growBuffer(_buffer, _bufferCapacity, _bufferCount, needed)) {
        return;
    }
    TexturedVertex2D* cursor = _buffer + _bufferCount;

    const Color4B fill(fillColor);
    const Vec2 none(0.0f, 0.0f);
    // Fan around vertices[0]: triangle i is vertices 0, i + 1 and i + 2.
    for (int i = 0; i < count - 2; ++i) {
        *cursor++ = vertex(vertices[0], fill, none);
        *cursor++ = vertex(vertices[i + 1], fill, none);
        *cursor++ = vertex(vertices[i + 2], fill, none);
    }

    if (outline) {
        struct Corner {
            Vec2 offset;
            Vec2 normal;
        };
        std::vector<Corner> corners(static_cast<size_t>(count));
        // perpendicular turns an edge direction a quarter turn counter-clockwise and normalises
        // it.
        auto perpendicular = [](const Vec2& v) { return Vec2(-v.y, v.x).getNormalized(); };
        for (int i = 0; i < count; ++i) {
            const Vec2& p = vertices[(i - 1 + count) % count];
            const Vec2& v = vertices[i];
            const Vec2& q = vertices[(i + 1) % count];
            const Vec2 u = perpendicular(v - p);
            const Vec2 w = perpendicular(q - v);
            // The offset is the miter (u + w) / (1 + u·w): at a right angle it is u + w, length
            // about 1.414; on a straight run it is u.
            const double factor = 1.0 / (static_cast<double>(u.x * w.x + u.y * w.y) + 1.0);
            corners[static_cast<size_t>(i)] = {(u + w) * static_cast<float>(factor), w};
        }
        const Color4B border(borderColor);
        // Each edge i to j becomes a quad between inner and outer offset points, as two triangles;
        // the edge normal fills the texture coordinate, negated inside.
        for (int i = 0; i < count; ++i) {
            const int j = (i + 1) % count;
            const Corner& a = corners[static_cast<size_t>(i)];
            const Corner& b = corners[static_cast<size_t>(j)];
            const Vec2 e = a.normal;
            const Vec2 inner0 = vertices[i] - a.offset * borderWidth;
            const Vec2 inner1 = vertices[j] - b.offset * borderWidth;
            const Vec2 outer0 = vertices[i] + a.offset * borderWidth;
            const Vec2 outer1 = vertices[j] + b.offset * borderWidth;
            *cursor++ = vertex(inner0, border, -e);
            *cursor++ = vertex(inner1, border, -e);
            *cursor++ = vertex(outer1, border, e);
            *cursor++ = vertex(inner0, border, -e);
            *cursor++ = vertex(outer0, border, e);
            *cursor++ = vertex(outer1, border, e);
        }
    }
    // Counts and the dirty flag change only after every vertex is written.
    _bufferCount += needed;
    _dirty = true;
}

void DrawNode::drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color) {
    if (!growBuffer(_buffer, _bufferCapacity, _bufferCount, 3)) {
        return;
    }
    const Color4B fill(color);
    const Vec2 none(0.0f, 0.0f);
    TexturedVertex2D* cursor = _buffer + _bufferCount;
    cursor[0] = vertex(p1, fill, none);
    cursor[1] = vertex(p2, fill, none);
    cursor[2] = vertex(p3, fill, none);
    _bufferCount += 3;
    _dirty = true;
}

void DrawNode::drawPoint(const Vec2& position, float pointSize, const Color4F& color) {
    if (!growBuffer(_bufferGLPoint, _bufferCapacityGLPoint, _bufferCountGLPoint, 1)) {
        return;
    }
    // The point size travels in both texture coordinates for the point program.
    _bufferGLPoint[_bufferCountGLPoint] = vertex(position, Color4B(color), Vec2(pointSize, pointSize));
    _bufferCountGLPoint += 1;
    _dirtyGLPoint = true;
}

void DrawNode::drawLine(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    if (!growBuffer(_bufferGLLine, _bufferCapacityGLLine, _bufferCountGLLine, 2)) {
        return;
    }
    const Color4B line(color);
    const Vec2 none(0.0f, 0.0f);
    _bufferGLLine[_bufferCountGLLine] = vertex(origin, line, none);
    _bufferGLLine[_bufferCountGLLine + 1] = vertex(destination, line, none);
    _bufferCountGLLine += 2;
    _dirtyGLLine = true;
}

// Only counts reset: capacities and GL objects are kept for reuse, and the dirty flags force a
// re-upload.
void DrawNode::clear() {
    _bufferCount = 0;
    _bufferCountGLLine = 0;
    _bufferCountGLPoint = 0;
    _dirty = _dirtyGLPoint = _dirtyGLLine = true;
}

void DrawNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // Each draw sends its vertices with a program, the transform and (for
    // the triangles) the blend pair.
    const uint64_t material[4] = {reinterpret_cast<uintptr_t>(getGLProgram()), _blendFunc.src, _blendFunc.dst,
                                  XXH3_64bits(transform.m, sizeof(transform.m))};
    // The material hash seeds each content hash, so a command's declared content changes when its
    // vertices, the program, the blend pair or the transform change.
    const uint64_t materialSignature = XXH3_64bits(material, sizeof(material));
    if (_bufferCount > 0) {
        _customCommand.init(_globalZOrder, transform, flags);
        // The lambda copies transform and flags, since it runs later in the render pass.
        _customCommand.func = [this, transform, flags]() { drawTriangles(transform, flags); };
        _customCommand.declareContent(XXH3_64bits_withSeed(
            _buffer, sizeof(TexturedVertex2D) * static_cast<size_t>(_bufferCount), materialSignature));
        renderer->addCommand(&_customCommand);
    }
    if (_bufferCountGLPoint > 0) {
        _customCommandGLPoint.init(_globalZOrder, transform, flags);
        _customCommandGLPoint.func = [this, transform, flags]() { drawPoints(transform, flags); };
        _customCommandGLPoint.declareContent(XXH3_64bits_withSeed(
            _bufferGLPoint, sizeof(TexturedVertex2D) * static_cast<size_t>(_bufferCountGLPoint),
            materialSignature));
        renderer->addCommand(&_customCommandGLPoint);
    }
    if (_bufferCountGLLine > 0) {
        _customCommandGLLine.init(_globalZOrder, transform, flags);
        _customCommandGLLine.func = [this, transform, flags]() { drawLines(transform, flags); };
        _customCommandGLLine.declareContent(XXH3_64bits_withSeed(
            _bufferGLLine, sizeof(TexturedVertex2D) * static_cast<size_t>(_bufferCountGLLine),
            materialSignature));
        renderer->addCommand(&_customCommandGLLine);
    }
}

void DrawNode::drawBuffer(GLenum mode, GLuint vao, GLuint vbo, const TexturedVertex2D* buffer, int capacity,
                          int count, bool& dirty) {
    // The upload covers the whole capacity from the client array, which also resizes the GL buffer
    // after growth.
    if (dirty) {
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kStride) * capacity, buffer, GL_STREAM_DRAW);
        dirty = false;
    }
    // Without a VAO the attribute layout is set on every draw.
    if (_useVAO) {
        GLStateCache::bindVertexArray(vao);
    } else {
        GLStateCache::enableVertexAttribArrays(kAllAttributes);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        describeAttributes();
    }
    glDrawArrays(mode, 0, count);
    // Buffer and VAO are unbound afterwards so later GL code starts from no binding.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (_useVAO) {
        GLStateCache::bindVertexArray(0);
    }
    // Each call counts as one batch and count vertices in the renderer's statistics.
    Renderer* renderer = _director->getRenderer();
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(static_cast<uint64_t>(count));
}

void DrawNode::drawTriangles(const Mat4& transform, uint32_t flags) {
    GLProgram* program = getGLProgram();
    if (!program) {
        return;
    }
    program->use();
    program->setBuiltinUniforms(transform);
    // Only the triangle draw sets a blend pair; points and lines draw with whatever blend is
    // current.
    GLStateCache::setBlendFunc(_blendFunc.src, _blendFunc.dst);
    drawBuffer(GL_TRIANGLES, _vao, _vbo, _buffer, _bufferCapacity, _bufferCount, _dirty);
}

void DrawNode::drawPoints(const Mat4& transform, uint32_t flags) {
    // Points and lines use programs from the cache, not the node's program state.
    GLProgram* program =
        GLProgramCache::getInstance()->getProgram(GLProgramCache::SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE);
    if (!program) {
        return;
    }
    program->use();
    program->setBuiltinUniforms(transform);
    drawBuffer(GL_POINTS, _vaoGLPoint, _vboGLPoint, _bufferGLPoint, _bufferCapacityGLPoint,
               _bufferCountGLPoint, _dirtyGLPoint);
}

void DrawNode::drawLines(const Mat4& transform, uint32_t flags) {
    GLProgram* program =
        GLProgramCache::getInstance()->getProgram(GLProgramCache::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR);
    if (!program) {
        return;
    }
    program->use();
    program->setBuiltinUniforms(transform);
    // Line width is set to 2 each time lines are drawn.
    glLineWidth(2.0f);
    drawBuffer(GL_LINES, _vaoGLLine, _vboGLLine, _bufferGLLine, _bufferCapacityGLLine, _bufferCountGLLine,
               _dirtyGLLine);
}

// Does nothing; its body is empty.
void releaseSharedDrawState() {}

} // namespace lark
