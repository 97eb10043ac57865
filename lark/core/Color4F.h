/*
 * Defines a float RGBA colour with exact equality, nine named opaque constants and explicit
 * conversions from the byte colour types.
 */
#pragma once

namespace lark {

class Color3B;
class Color4B;

/// A colour with float channels from 0 to 1.
class Color4F {
public:
    float r;
    float g;
    float b;
    float a;

    // All four channels are zero, so the default is transparent black, unlike BLACK, whose alpha
    // is 1.
    constexpr Color4F() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    constexpr Color4F(float rr, float gg, float bb, float aa) : r(rr), g(gg), b(bb), a(aa) {}
    /// Each byte channel divided by 255; alpha 1.
    explicit Color4F(const Color3B& color);
    /// Each byte channel divided by 255.
    explicit Color4F(const Color4B& color);

    // Compares floats exactly, so converted byte colours rarely equal the constants:
    // Color4F(Color3B::GRAY) has channels 166/255 ≈ 0.65098, which differ from GRAY's 0.65.
    constexpr bool operator==(const Color4F& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    constexpr bool operator!=(const Color4F& o) const { return !(*this == o); }

    static const Color4F WHITE;
    static const Color4F YELLOW;
    static const Color4F GREEN;
    static const Color4F BLUE;
    static const Color4F RED;
    static const Color4F MAGENTA;
    static const Color4F BLACK;
    static const Color4F ORANGE;
    static const Color4F GRAY;
};

// Inline constexpr, so each constant is one object across translation units and is usable at
// compile time.
inline constexpr Color4F Color4F::WHITE{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color4F Color4F::YELLOW{1.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color4F Color4F::GREEN{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color4F Color4F::BLUE{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color4F Color4F::RED{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color4F Color4F::MAGENTA{1.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color4F Color4F::BLACK{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color4F Color4F::ORANGE{1.0f, 0.5f, 0.0f, 1.0f};
inline constexpr Color4F Color4F::GRAY{0.65f, 0.65f, 0.65f, 1.0f};

} // namespace lark
