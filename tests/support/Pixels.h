#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lark::test {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

inline std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

/// An RGBA picture read back from GL (rows bottom first, as GL gives them)
/// or built in a test.
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    /// The pixel at (x, y) in GL window coordinates (origin bottom left).
    Rgba at(int x, int y) const;
    /// Writes the picture as a PNG, top row first.
    bool savePng(const std::string& path) const;
};

/// glReadPixels of the given rectangle of the current framebuffer.
PixelImage readPixels(int x, int y, int width, int height);

/// Whether every channel of a and b differs by at most tolerance.
bool colorNear(const Rgba& a, const Rgba& b, int tolerance);

/// Checks one pixel against an expected colour; on failure saves the whole
/// picture as test-output/<name>.png and says where.
::testing::AssertionResult pixelNear(const PixelImage& image, int x, int y, const Rgba& expected,
                                     int tolerance, const std::string& name);

/// Checks every pixel of a rectangle (GL coordinates) against one colour.
::testing::AssertionResult regionNear(const PixelImage& image, int x, int y, int width, int height,
                                      const Rgba& expected, int tolerance, const std::string& name);

/// Checks a picture against `reference` as a window shows it scaled into the
/// rectangle (x, y, width, height) of GL coordinates, sampled linearly from
/// pixel centre to pixel centre with its edges clamped, and opaque black
/// everywhere else. A rectangle of the reference's size at (0, 0) compares
/// pixel for pixel.
::testing::AssertionResult scaledNear(const PixelImage& image, const PixelImage& reference, int x, int y,
                                      int width, int height, int tolerance, const std::string& name);
/// The same, with the rectangle as a window places a picture: in pixels from
/// the top left of `image`.
::testing::AssertionResult scaledNearFromTop(const PixelImage& image, const PixelImage& reference, int left,
                                             int top, int width, int height, int tolerance,
                                             const std::string& name);

/// The folder where failing tests leave their pictures (created on demand).
std::string testOutputDir();

} // namespace lark::test
