/*
 * Computes gradient corner colours on top of LayerColor's strip. The start colour is the node's
 * displayed colour, while the end colour and both opacities are kept here. updateColor rewrites
 * the four corner colours from the direction vector, and every setter calls it so the corners
 * follow at once.
 */
#include "scene/LayerGradient.h"

#include "core/Director.h"
#include "core/StringUtils.h"

#include <cmath>

namespace lark {

LayerGradient* LayerGradient::create() {
    return makeRef<LayerGradient>();
}

LayerGradient::LayerGradient() = default;
LayerGradient::~LayerGradient() = default;

std::string LayerGradient::description() const {
    return formatString("<LayerGradient | Tag = %d>", _tag);
}

bool LayerGradient::init() {
    return initWithColor(Color4B(0, 0, 0, 255), Color4B(0, 0, 0, 255));
}

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end) {
    return initWithColor(start, end, Vec2(0.0f, -1.0f));
}

// These fields are set before LayerColor::initWithColor because it calls the virtual updateColor.
// The start is passed opaque, so the node's opacity stays 255 and the start alpha lives in
// _startOpacity.
bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end, const Vec2& vector) {
    _endColor = Color3B(end.r, end.g, end.b);
    _endOpacity = end.a;
    _startOpacity = start.a;
    _alongVector = vector;
    _compressedInterpolation = true;
    return LayerColor::initWithColor(Color4B(start.r, start.g, start.b, 255));
}

void LayerGradient::setEndColor(const Color3B& color) {
    _endColor = color;
    updateColor();
}

void LayerGradient::setVector(const Vec2& vector) {
    _alongVector = vector;
    updateColor();
}

void LayerGradient::setCompressedInterpolation(bool compress) {
    _compressedInterpolation = compress;
    updateColor();
}

void LayerGradient::updateColor() {
    LayerColor::updateColor();
    const float h = _alongVector.length();
    // A zero vector keeps LayerColor's single flat colour.
    if (h == 0.0f) {
        return;
    }
    constexpr float c = 1.4142135f;
    Vec2 u(_alongVector.x / h, _alongVector.y / h);
    // Compression stretches u until |x| + |y| is √2. For (0, −1), u becomes (0, −1.414), so the
    // bottom corners get factor 0 and the top ones 1: pure end and pure start. Without compression
    // the same vector gives 0.146 and 0.854.
    if (_compressedInterpolation) {
        const float scale = c / (std::fabs(u.x) + std::fabs(u.y));
        u = u * scale;
    }
    const float opacity = _displayedOpacity / 255.0f;
    const Color4F s(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                    opacity * _startOpacity / 255.0f);
    const Color4F e(_endColor.r / 255.0f, _endColor.g / 255.0f, _endColor.b / 255.0f,
                    opacity * _endOpacity / 255.0f);
    // Factor 1 means the start colour and 0 the end colour. For a diagonal (1, 1), already at √2,
    // corner (0,0) gets 1 and (w,h) gets 0.
    const float factors[4] = {
        (c + u.x + u.y) / (2.0f * c),
        (c - u.x + u.y) / (2.0f * c),
        (c + u.x - u.y) / (2.0f * c),
        (c - u.x - u.y) / (2.0f * c),
    };
    for (int i = 0; i < 4; ++i) {
        const float f = factors[i];
        _squareColors[i] = Color4F(e.r + (s.r - e.r) * f, e.g + (s.g - e.g) * f, e.b + (s.b - e.b) * f,
                                   e.a + (s.a - e.a) * f);
    }
}

} // namespace lark
