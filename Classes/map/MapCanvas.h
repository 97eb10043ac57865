#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// A software canvas over a rectangle of someone else's pixels, where the map
/// paints any part of itself: R, G, B, A bytes (straight alpha), origin top
/// left. Primitives take coordinates in the whole picture's pixels and touch
/// only the canvas's rectangle; a pixel comes out the same whichever
/// rectangle painted it, so a picture painted in parts equals one painted
/// whole. Edges are soft (anti-aliased): a pixel is covered by how far its
/// centre lies inside the shape's edge, half a pixel either way.
class MapCanvas {
public:
    /// Straight-alpha colour, channels 0 to 1.
    struct Color {
        float r = 0, g = 0, b = 0, a = 1;
    };
    static Color rgb(int r, int g, int b, float a = 1) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

    /// A rectangle of pixels: [x, x + width) × [y, y + height).
    struct Area {
        int x = 0, y = 0, width = 0, height = 0;
        bool empty() const { return width <= 0 || height <= 0; }
        /// The part inside `other`; empty when they do not meet.
        Area intersection(const Area& other) const;
        /// The smallest area holding both (an empty one adds nothing).
        Area unite(const Area& other) const;
        bool operator==(const Area& other) const {
            return x == other.x && y == other.y && width == other.width && height == other.height;
        }
    };

    /// An RGBA bitmap, top row first.
    struct Bitmap {
        std::vector<uint8_t> rgba;
        int width = 0;
        int height = 0;
        bool premultiplied = true;
    };

    /// `pixels` is the top-left pixel of `area` (the picture's pixels), rows
    /// `stride` bytes apart.
    MapCanvas(uint8_t* pixels, size_t stride, const Area& area);

    const Area& area() const { return _area; }

    /// Replaces every pixel of the canvas.
    void clear(const Color& color);
    /// Pixel rectangle [x0, x1) × [y0, y1).
    void fillRect(int x0, int y0, int x1, int y1, const Color& color);
    void fillCircle(float cx, float cy, float radius, const Color& color);
    void fillEllipse(float cx, float cy, float rx, float ry, const Color& color);
    void fillRoundedRect(float x, float y, float w, float h, float radius, const Color& color);
    void fillTriangle(float ax, float ay, float bx, float by, float cx, float cy, const Color& color);
    /// A thick straight line with square ends that end at a and b.
    void fillLine(float ax, float ay, float bx, float by, float width, const Color& color);
    /// The bitmap with its top-left corner at (x, y).
    void drawBitmap(const Bitmap& bitmap, int x, int y);

    /// The pixels each primitive may touch, wherever the canvas lies.
    static Area ellipseBounds(float cx, float cy, float rx, float ry);
    static Area roundedRectBounds(float x, float y, float w, float h);
    static Area triangleBounds(float ax, float ay, float bx, float by, float cx, float cy);
    static Area lineBounds(float ax, float ay, float bx, float by, float width);

private:
    uint8_t* pixel(int x, int y) const {
        return _pixels + static_cast<size_t>(y - _area.y) * _stride + static_cast<size_t>(x - _area.x) * 4;
    }
    /// Lays a premultiplied colour (0 to 255) of alpha `alpha` (0 to 1) over the pixel.
    static void blendPremultiplied(uint8_t* p, float r, float g, float b, float alpha);
    /// Coverage given by a signed distance from the edge inside, in pixels,
    /// for each pixel of `bounds` that the canvas holds.
    template <typename Depth> void fillByDepth(const Area& bounds, const Color& color, Depth depth);

    uint8_t* _pixels;
    size_t _stride;
    Area _area;
};
