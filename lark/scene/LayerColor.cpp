/*
 * Fills a layer's rectangle with one colour per corner, drawn as a single four-vertex strip.
 * setContentSize keeps the node-space corners in step with the size, and updateColor fills the
 * four corner colours from the displayed colour and opacity. draw transforms the corners by the
 * model-view matrix on the CPU, hashes what will be sent, and queues a custom command whose onDraw
 * runs in the render pass. onDraw first tries fillByClearing, a scissored glClear that gives the
 * same pixels without a program, and otherwise draws the strip from client-side vertex arrays.
 */
#include "scene/LayerColor.h"

#include "core/Director.h"
#include "core/StringUtils.h"
#include "core/Vec4.h"
#include "rendering/GLProgram.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLProgramState.h"
#include "rendering/GLStateCache.h"
#include "rendering/Renderer.h"

#include <xxhash.h>

#include <algorithm>
#include <cmath>

namespace lark {

LayerColor* LayerColor::create() {
    return makeRef<LayerColor>();
}

LayerColor* LayerColor::create(const Color4B& color) {
    return makeRef<LayerColor>([&](LayerColor* layer) { return layer->initWithColor(color); });
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    return makeRef<LayerColor>([&](LayerColor* layer) { return layer->initWithColor(color, width, height); });
}

LayerColor::LayerColor() = default;
LayerColor::~LayerColor() = default;

std::string LayerColor::description() const {
    return formatString("<LayerColor | Tag = %d>", _tag);
}

// Transparent black, alpha 0, over the whole window.
bool LayerColor::init() {
    const Size& win = _director->getWinSize();
    return initWithColor(Color4B(0, 0, 0, 0), win.width, win.height);
}

bool LayerColor::initWithColor(const Color4B& color) {
    const Size& win = _director->getWinSize();
    return initWithColor(color, win.width, win.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    // Layer::init first sets the window size; setContentSize below then replaces it with the given
    // size.
    if (!Layer::init()) {
        return false;
    }
    // Initialised layers blend non-premultiplied, which replaces the member default.
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    _displayedColor = _realColor = Color3B(color.r, color.g, color.b);
    _displayedOpacity = _realOpacity = color.a;
    // Corner 0 stays at the origin; setContentSize fills the other three.
    for (Vec2& corner : _squareVertices) {
        corner = Vec2::ZERO;
    }
    // updateColor is virtual, so a subclass's version runs here and must find its own fields
    // already set.
    updateColor();
    setContentSize(Size(width, height));
    setGLProgramState(
        GLProgramState::getOrCreateForProgramKey(GLProgramCache::SHADER_NAME_POSITION_COLOR_NO_MVP));
    return true;
}

void LayerColor::setContentSize(const Size& size) {
    // The order matches the strip: (0,0), (w,0), (0,h), (w,h) make two triangles sharing a
    // diagonal.
    _squareVertices[1] = Vec2(size.width, 0);
    _squareVertices[2] = Vec2(0, size.height);
    _squareVertices[3] = Vec2(size.width, size.height);
    Layer::setContentSize(size);
}

void LayerColor::updateColor() {
    const Color4F color(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                        _displayedOpacity / 255.0f);
    for (Color4F& corner : _squareColors) {
        corner = color;
    }
}

void LayerColor::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    _customCommand.init(_globalZOrder, transform, flags);
    // The transform is captured by value, so the lambda does not depend on the caller's matrix.
    _customCommand.func = [this, transform, flags]() { onDraw(transform, flags); };
    for (int i = 0; i < 4; ++i) {
        // Each corner is taken through _modelViewTransform and divided by w, so the program gets
        // positions that need no model-view step.
        Vec4 corner(_squareVertices[i].x, _squareVertices[i].y, _positionZ, 1.0f);
        _modelViewTransform.transformVector(&corner);
        _noMVPVertices[i] = Vec3(corner.x / corner.w, corner.y / corner.w, corner.z / corner.w);
    }
    // What onDraw sends: the corners, their colours, the program with the
    // transform and the blend pair.
    const GLProgram* program = getGLProgram();
    // Each hash seeds the next, so the signature changes if any corner, colour, matrix entry, the
    // program pointer or either blend factor changes.
    uint64_t signature = XXH3_64bits(_noMVPVertices, sizeof(_noMVPVertices));
    signature = XXH3_64bits_withSeed(_squareColors, sizeof(_squareColors), signature);
    signature = XXH3_64bits_withSeed(transform.m, sizeof(transform.m), signature);
    const uint64_t material[3] = {reinterpret_cast<uintptr_t>(program), _blendFunc.src, _blendFunc.dst};
    signature = XXH3_64bits_withSeed(material, sizeof(material), signature);
    _customCommand.declareContent(signature);
    renderer->addCommand(&_customCommand);
}

bool LayerColor::fillByClearing() const {
    // All four corners must share one colour; a gradient's corners usually differ.
    const Color4F& color = _squareColors[0];
    for (const Color4F& corner : _squareColors) {
        if (!(corner == color)) {
            return false;
        }
    }
    // The layer's own program: another one may compute any colour.
    GLProgramCache* programs = GLProgramCache::getInstance();
    if (!programs ||
        getGLProgram() != programs->getProgram(GLProgramCache::SHADER_NAME_POSITION_COLOR_NO_MVP)) {
        return false;
    }
    // An opaque colour that the blend pair lets replace what lies under it.
    const bool replaces = color.a == 1.0f && (_blendFunc.src == GL_ONE || _blendFunc.src == GL_SRC_ALPHA) &&
                          (_blendFunc.dst == GL_ZERO || _blendFunc.dst == GL_ONE_MINUS_SRC_ALPHA);
    // With alpha 1, a src factor of ONE or SRC_ALPHA yields the colour itself, and a dst factor of
    // ZERO or ONE_MINUS_SRC_ALPHA keeps none of what is there, so blending equals replacing. Any
    // enabled depth, stencil or scissor test could reject pixels that a clear would still write.
    if (!replaces || glIsEnabled(GL_DEPTH_TEST) || glIsEnabled(GL_STENCIL_TEST) ||
        glIsEnabled(GL_SCISSOR_TEST)) {
        return false;
    }
    // The corners in window pixels, as the rasteriser will place them.
    GLint viewport[4] = {0, 0, 0, 0};
    // The viewport maps normalised coordinates to window pixels as x = left + (ndc + 1) / 2 ×
    // width, so ndc −1 and 1 land on the viewport's left and right edges.
    glGetIntegerv(GL_VIEWPORT, viewport);
    const Mat4& projection = _director->getMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION);
    float x[4];
    float y[4];
    for (int i = 0; i < 4; ++i) {
        Vec4 clip(_noMVPVertices[i].x, _noMVPVertices[i].y, _noMVPVertices[i].z, 1.0f);
        projection.transformVector(&clip);
        // Behind the eye or beyond the near or far plane: clipping would cut the strip.
        if (!(clip.w > 0.0f) || !(std::fabs(clip.z) < clip.w)) {
            return false;
        }
        x[i] = float(viewport[0]) + (clip.x / clip.w + 1.0f) * 0.5f * float(viewport[2]);
        y[i] = float(viewport[1]) + (clip.y / clip.w + 1.0f) * 0.5f * float(viewport[3]);
    }
    // Corners 0-1 and 2-3 share a row, 0-2 and 1-3 a column: an upright rectangle.
    constexpr float kSame = 1.0f / 1024.0f;
    // The tolerance is 1/1024 pixel, so a rotated or skewed layer fails here and is drawn instead.
    if (std::fabs(y[0] - y[1]) > kSame || std::fabs(y[2] - y[3]) > kSame || std::fabs(x[0] - x[2]) > kSame ||
        std::fabs(x[1] - x[3]) > kSame) {
        return false;
    }
    // A pixel is covered when its centre is inside, so an edge anywhere
    // between two pixel centres covers what the whole coordinate between them
    // would. (The default 3D projection places a window-sized layer's edges
    // up to half a pixel outside the window.) An edge within 1/64 pixel of a
    // centre is left to the rasteriser: its rounding could go either way.
    int edges[4];
    const float sides[4] = {std::min(x[0], x[1]), std::max(x[0], x[1]), std::min(y[0], y[2]),
                            std::max(y[0], y[2])};
    for (int i = 0; i < 4; ++i) {
        // Sides at −0.3 and 1024.2 round to 0 and 1024, each off by at most 0.484. A side at 10.5
        // is off by 0.5 and falls back to drawing. Sides beyond a million pixels are refused
        // before the int conversion.
        const float whole = std::round(sides[i]);
        if (!(std::fabs(sides[i] - whole) <= 0.5f - 1.0f / 64.0f) || std::fabs(whole) > 1e6f) {
            return false;
        }
        edges[i] = int(whole);
    }
    // The edges are clamped to the viewport, since a clear is not clipped by it. An empty result
    // means nothing inside the viewport, and the strip path runs instead.
    const int left = std::max(edges[0], viewport[0]);
    const int right = std::min(edges[1], viewport[0] + viewport[2]);
    const int bottom = std::max(edges[2], viewport[1]);
    const int top = std::min(edges[3], viewport[1] + viewport[3]);
    if (left >= right || bottom >= top) {
        return false;
    }
    GLint scissor[4] = {0, 0, 0, 0};
    GLfloat clearColor[4] = {0, 0, 0, 0};
    // The scissor box and clear colour are saved and restored for later drawing. The scissor test
    // was checked to be off above, so disabling it restores that state too.
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    glEnable(GL_SCISSOR_TEST);
    glScissor(left, bottom, right - left, top - bottom);
    // Alpha 1 matches the colour, which had to be opaque to get here.
    glClearColor(color.r, color.g, color.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    glDisable(GL_SCISSOR_TEST);
    return true;
}

void LayerColor::onDraw(const Mat4& transform, uint32_t flags) {
    Renderer* renderer = _director->getRenderer();
    // A clear still counts as one batch of four vertices, so the statistics match the drawn path.
    if (fillByClearing()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(4);
        return;
    }
    GLProgram* program = getGLProgram();
    // Without a program, nothing is drawn or counted.
    if (!program) {
        return;
    }
    program->use();
    program->setBuiltinUniforms(transform);
    GLStateCache::enableVertexAttribArrays((1u << GLProgram::VERTEX_ATTRIB_POSITION) |
                                           (1u << GLProgram::VERTEX_ATTRIB_COLOR));
    // Unbinding the array buffer makes the attribute pointers below read the CPU arrays
    // _noMVPVertices and _squareColors.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 0, _noMVPVertices);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_FLOAT, GL_FALSE, 0, _squareColors);
    GLStateCache::setBlendFunc(_blendFunc.src, _blendFunc.dst);
    // The four vertices as a strip make two triangles covering the rectangle.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(4);
}

} // namespace lark
