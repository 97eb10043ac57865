#pragma once

#include "core/Color3B.h"
#include "core/Color4B.h"
#include "core/Vec2.h"
#include "scene/LayerColor.h"

#include <string>

namespace lark {

/// A layer filled with a linear gradient from the node's colour (the start)
/// to an end colour, along a vector that points from the start to the end.
/// With compressed interpolation the extreme corners reach the pure start
/// and end colours whatever the direction.
class LayerGradient : public LayerColor {
public:
    /// Opaque black to opaque black.
    static LayerGradient* create();

    LayerGradient();
    ~LayerGradient() override;

    std::string description() const override;
    bool init() override;
    void updateColor() override;

    /// Downward, (0, -1): the start colour on top.
    bool initWithColor(const Color4B& start, const Color4B& end);
    /// Always true. The layer covers the window.
    bool initWithColor(const Color4B& start, const Color4B& end, const Vec2& vector);

    /// The node's colour.
    void setStartColor(const Color3B& color) { setColor(color); }
    const Color3B& getStartColor() const { return _realColor; }
    void setEndColor(const Color3B& color);
    const Color3B& getEndColor() const { return _endColor; }
    uint8_t getStartOpacity() const { return _startOpacity; }
    uint8_t getEndOpacity() const { return _endOpacity; }
    void setVector(const Vec2& vector);
    const Vec2& getVector() const { return _alongVector; }
    void setCompressedInterpolation(bool compress);
    bool isCompressedInterpolation() const { return _compressedInterpolation; }

private:
    using LayerColor::initWithColor;

    Color3B _endColor = Color3B(0, 0, 0);
    uint8_t _startOpacity = 255;
    uint8_t _endOpacity = 255;
    Vec2 _alongVector = Vec2(0.0f, -1.0f);
    bool _compressedInterpolation = true;
};

} // namespace lark
