#pragma once

#include "rendering/Image.h"
#include "rendering/Texture2D.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace lark::test {

/// A texture (autoreleased) of raw RGBA pixels, top row first, marked
/// premultiplied or straight.
inline Texture2D* textureOf(int width, int height, const std::vector<uint8_t>& rgba, bool premultiplied) {
    auto* image = new Image();
    Texture2D* texture = nullptr;
    if (image->initFromRawRGBA(rgba.data(), static_cast<int64_t>(rgba.size()), width, height, 8,
                               premultiplied)) {
        texture = new (std::nothrow) Texture2D();
        if (texture && texture->initFromImage(image)) {
            texture->autorelease();
        } else {
            delete texture;
            texture = nullptr;
        }
    }
    image->release();
    return texture;
}

/// A texture of one colour.
inline Texture2D* solidTextureOf(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                                 bool premultiplied = true) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
    return textureOf(width, height, rgba, premultiplied);
}

/// 4 x 4 pixels, top row first: red top left, green top right, blue bottom
/// left, white bottom right.
inline std::vector<uint8_t> quadrantPixels() {
    const uint8_t colours[4][4] = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    std::vector<uint8_t> rgba(4 * 4 * 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const uint8_t* colour = colours[(y < 2 ? 0 : 2) + (x < 2 ? 0 : 1)];
            std::copy(colour, colour + 4, &rgba[(y * 4 + x) * 4]);
        }
    }
    return rgba;
}

} // namespace lark::test
