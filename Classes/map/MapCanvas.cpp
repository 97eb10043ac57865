#include "map/MapCanvas.h"

#include <algorithm>
#include <cmath>

namespace {

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Signed edge test of p against the edge a→b.
float edge(float ax, float ay, float bx, float by, float px, float py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

} // namespace

MapCanvas::MapCanvas(int width, int height)
    : _width(std::max(0, width)), _height(std::max(0, height)),
      _pixels(static_cast<size_t>(_width) * _height * 4, 0.0f) {}

void MapCanvas::clear(const Color& color) {
    for (size_t i = 0; i < _pixels.size(); i += 4) {
        _pixels[i + 0] = color.r * color.a;
        _pixels[i + 1] = color.g * color.a;
        _pixels[i + 2] = color.b * color.a;
        _pixels[i + 3] = color.a;
    }
}

void MapCanvas::blend(int x, int y, const Color& color, float coverage) {
    if (x < 0 || y < 0 || x >= _width || y >= _height || coverage <= 0) {
        return;
    }
    const float a = color.a * clamp01(coverage);
    float* p = &_pixels[(static_cast<size_t>(y) * _width + x) * 4];
    p[0] = color.r * a + p[0] * (1 - a);
    p[1] = color.g * a + p[1] * (1 - a);
    p[2] = color.b * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
}

void MapCanvas::fillRect(int x0, int y0, int x1, int y1, const Color& color) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, _width);
    y1 = std::min(y1, _height);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            blend(x, y, color, 1);
        }
    }
}

void MapCanvas::fillCircle(float cx, float cy, float radius, const Color& color) {
    fillEllipse(cx, cy, radius, radius, color);
}

void MapCanvas::fillEllipse(float cx, float cy, float rx, float ry, const Color& color) {
    if (rx <= 0 || ry <= 0) {
        return;
    }
    const int x0 = int(std::floor(cx - rx - 1)), x1 = int(std::ceil(cx + rx + 1));
    const int y0 = int(std::floor(cy - ry - 1)), y1 = int(std::ceil(cy + ry + 1));
    const float r = std::min(rx, ry);
    for (int y = std::max(y0, 0); y <= std::min(y1, _height - 1); ++y) {
        for (int x = std::max(x0, 0); x <= std::min(x1, _width - 1); ++x) {
            const float dx = (x + 0.5f - cx) / rx;
            const float dy = (y + 0.5f - cy) / ry;
            // Distance to the edge, in pixels of the shorter radius.
            const float depth = (1 - std::sqrt(dx * dx + dy * dy)) * r;
            blend(x, y, color, depth + 0.5f);
        }
    }
}

void MapCanvas::fillRoundedRect(float x, float y, float w, float h, float radius, const Color& color) {
    if (w <= 0 || h <= 0) {
        return;
    }
    radius = std::clamp(radius, 0.0f, std::min(w, h) / 2);
    for (int py = std::max(int(std::floor(y)), 0); py < std::min(int(std::ceil(y + h)), _height); ++py) {
        for (int px = std::max(int(std::floor(x)), 0); px < std::min(int(std::ceil(x + w)), _width); ++px) {
            const float qx = std::abs(px + 0.5f - (x + w / 2)) - (w / 2 - radius);
            const float qy = std::abs(py + 0.5f - (y + h / 2)) - (h / 2 - radius);
            const float outside =
                std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f);
            blend(px, py, color, radius - outside + 0.5f);
        }
    }
}

void MapCanvas::fillTriangle(float ax, float ay, float bx, float by, float cx, float cy, const Color& color) {
    const float area = edge(ax, ay, bx, by, cx, cy);
    if (area == 0) {
        return;
    }
    const int x0 = std::max(int(std::floor(std::min({ax, bx, cx}))), 0);
    const int x1 = std::min(int(std::ceil(std::max({ax, bx, cx}))), _width - 1);
    const int y0 = std::max(int(std::floor(std::min({ay, by, cy}))), 0);
    const int y1 = std::min(int(std::ceil(std::max({ay, by, cy}))), _height - 1);
    const float sign = area > 0 ? 1.0f : -1.0f;
    // 4 × 4 samples per pixel.
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    const float px = x + (sx + 0.5f) / 4, py = y + (sy + 0.5f) / 4;
                    if (sign * edge(ax, ay, bx, by, px, py) >= 0 &&
                        sign * edge(bx, by, cx, cy, px, py) >= 0 &&
                        sign * edge(cx, cy, ax, ay, px, py) >= 0) {
                        ++inside;
                    }
                }
            }
            blend(x, y, color, inside / 16.0f);
        }
    }
}

void MapCanvas::fillLine(float ax, float ay, float bx, float by, float width, const Color& color) {
    const float dx = bx - ax, dy = by - ay;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length <= 0 || width <= 0) {
        return;
    }
    const float nx = -dy / length * width / 2, ny = dx / length * width / 2;
    fillTriangle(ax + nx, ay + ny, bx + nx, by + ny, bx - nx, by - ny, color);
    fillTriangle(ax + nx, ay + ny, bx - nx, by - ny, ax - nx, ay - ny, color);
}

void MapCanvas::drawBitmap(const uint8_t* rgba, int width, int height, bool premultiplied, int x, int y) {
    if (!rgba) {
        return;
    }
    for (int row = 0; row < height; ++row) {
        const int py = y + row;
        if (py < 0 || py >= _height) {
            continue;
        }
        for (int col = 0; col < width; ++col) {
            const int px = x + col;
            if (px < 0 || px >= _width) {
                continue;
            }
            const uint8_t* in = rgba + (static_cast<size_t>(row) * width + col) * 4;
            const float a = in[3] / 255.0f;
            if (a <= 0) {
                continue;
            }
            const float divide = premultiplied ? a : 1.0f;
            blend(px, py, {in[0] / 255.0f / divide, in[1] / 255.0f / divide, in[2] / 255.0f / divide, a}, 1);
        }
    }
}

void MapCanvas::pixelAt(int x, int y, uint8_t out[4]) const {
    const float* p = &_pixels[(static_cast<size_t>(y) * _width + x) * 4];
    const float a = p[3];
    for (int c = 0; c < 3; ++c) {
        out[c] = static_cast<uint8_t>(std::lround(clamp01(a > 0 ? p[c] / a : 0) * 255));
    }
    out[3] = static_cast<uint8_t>(std::lround(clamp01(a) * 255));
}

std::vector<uint8_t> MapCanvas::toRGBA() const {
    std::vector<uint8_t> out(static_cast<size_t>(_width) * _height * 4);
    for (int y = 0; y < _height; ++y) {
        for (int x = 0; x < _width; ++x) {
            pixelAt(x, y, &out[(static_cast<size_t>(y) * _width + x) * 4]);
        }
    }
    return out;
}
