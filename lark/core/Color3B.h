/*
 * Defines an 8-bit RGB colour value with exact channel equality and nine named constants,
 * convertible from Color4B through an out-of-line constructor.
 */
#pragma once

#include <cstdint>

namespace lark {

// Declared only; the converting constructor is defined in the source file, where Color4B's full
// type is visible.
class Color4B;

/// A colour with 8-bit red, green and blue channels.
class Color3B {
public:
    uint8_t r;
    uint8_t g;
    uint8_t b;

    // The default is black; there is no alpha channel to default.
    constexpr Color3B() : r(0), g(0), b(0) {}
    constexpr Color3B(uint8_t rr, uint8_t gg, uint8_t bb) : r(rr), g(gg), b(bb) {}
    /// Red, green and blue of the colour; its alpha is dropped.
    explicit Color3B(const Color4B& color);

    constexpr bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    constexpr bool operator!=(const Color3B& o) const { return !(*this == o); }

    static const Color3B WHITE;
    static const Color3B YELLOW;
    static const Color3B GREEN;
    static const Color3B BLUE;
    static const Color3B RED;
    static const Color3B MAGENTA;
    static const Color3B BLACK;
    static const Color3B ORANGE;
    static const Color3B GRAY;
};

// Inline constexpr definitions give one object across all translation units and let the constants
// appear in constant expressions.
inline constexpr Color3B Color3B::WHITE{255, 255, 255};
inline constexpr Color3B Color3B::YELLOW{255, 255, 0};
inline constexpr Color3B Color3B::GREEN{0, 255, 0};
inline constexpr Color3B Color3B::BLUE{0, 0, 255};
inline constexpr Color3B Color3B::RED{255, 0, 0};
inline constexpr Color3B Color3B::MAGENTA{255, 0, 255};
inline constexpr Color3B Color3B::BLACK{0, 0, 0};
inline constexpr Color3B Color3B::ORANGE{255, 127, 0};
inline constexpr Color3B Color3B::GRAY{166, 166, 166};

} // namespace lark
