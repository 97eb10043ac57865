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

bool LayerColor::init() {
    const Size& win = _director->getWinSize();
    return initWithColor(Color4B(0, 0, 0, 0), win.width, win.height);
}

bool LayerColor::initWithColor(const Color4B& color) {
    const Size& win = _director->getWinSize();
    return initWithColor(color, win.width, win.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    if (!Layer::init()) {
        return false;
    }
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    _displayedColor = _realColor = Color3B(color.r, color.g, color.b);
    _displayedOpacity = _realOpacity = color.a;
    for (Vec2& corner : _squareVertices) {
        corner = Vec2::ZERO;
    }
    updateColor();
    setContentSize(Size(width, height));
    setGLProgramState(
        GLProgramState::getOrCreateForProgramKey(GLProgramCache::SHADER_NAME_POSITION_COLOR_NO_MVP));
    return true;
}

void LayerColor::setContentSize(const Size& size) {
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
    _customCommand.func = [this, transform, flags]() { onDraw(transform, flags); };
    for (int i = 0; i < 4; ++i) {
        Vec4 corner(_squareVertices[i].x, _squareVertices[i].y, _positionZ, 1.0f);
        _modelViewTransform.transformVector(&corner);
        _noMVPVertices[i] = Vec3(corner.x / corner.w, corner.y / corner.w, corner.z / corner.w);
    }
    // What onDraw sends: the corners, their colours, the program with the
    // transform and the blend pair.
    const GLProgram* program = getGLProgram();
    uint64_t signature = XXH3_64bits(_noMVPVertices, sizeof(_noMVPVertices));
    signature = XXH3_64bits_withSeed(_squareColors, sizeof(_squareColors), signature);
    signature = XXH3_64bits_withSeed(transform.m, sizeof(transform.m), signature);
    const uint64_t material[3] = {reinterpret_cast<uintptr_t>(program), _blendFunc.src, _blendFunc.dst};
    signature = XXH3_64bits_withSeed(material, sizeof(material), signature);
    _customCommand.declareContent(signature);
    renderer->addCommand(&_customCommand);
}

void LayerColor::onDraw(const Mat4& transform, uint32_t flags) {
    GLProgram* program = getGLProgram();
    if (!program) {
        return;
    }
    program->use();
    program->setBuiltinUniforms(transform);
    GLStateCache::enableVertexAttribArrays((1u << GLProgram::VERTEX_ATTRIB_POSITION) |
                                           (1u << GLProgram::VERTEX_ATTRIB_COLOR));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 0, _noMVPVertices);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_FLOAT, GL_FALSE, 0, _squareColors);
    GLStateCache::setBlendFunc(_blendFunc.src, _blendFunc.dst);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    Renderer* renderer = _director->getRenderer();
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(4);
}

} // namespace lark
