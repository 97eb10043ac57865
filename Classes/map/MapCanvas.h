#pragma once

#include <cstdint>
#include <vector>

/// A small software canvas the map draws on: premultiplied colour, pixel
/// coordinates with the origin at the top left, soft (anti-aliased) edges.
class MapCanvas {
public:
    /// Straight-alpha colour, channels 0 to 1.
    struct Color {
        float r = 0, g = 0, b = 0, a = 1;
    };
    static Color rgb(int r, int g, int b, float a = 1) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

    MapCanvas(int width, int height);

    int width() const { return _width; }
    int height() const { return _height; }

    /// Replaces every pixel.
    void clear(const Color& color);
    /// Pixel rectangle [x0, x1) × [y0, y1), cut to the canvas.
    void fillRect(int x0, int y0, int x1, int y1, const Color& color);
    void fillCircle(float cx, float cy, float radius, const Color& color);
    void fillEllipse(float cx, float cy, float rx, float ry, const Color& color);
    void fillRoundedRect(float x, float y, float w, float h, float radius, const Color& color);
    void fillTriangle(float ax, float ay, float bx, float by, float cx, float cy, const Color& color);
    /// A thick straight line with round-free square ends.
    void fillLine(float ax, float ay, float bx, float by, float width, const Color& color);
    /// An RGBA bitmap (top row first) with its top-left corner at (x, y).
    void drawBitmap(const uint8_t* rgba, int width, int height, bool premultiplied, int x, int y);

    /// The picture as straight-alpha RGBA bytes, top row first.
    std::vector<uint8_t> toRGBA() const;
    /// One pixel as straight-alpha bytes (for checks).
    void pixelAt(int x, int y, uint8_t out[4]) const;

private:
    void blend(int x, int y, const Color& color, float coverage);

    int _width;
    int _height;
    std::vector<float> _pixels; // premultiplied RGBA
};
