#include "platform/WebPagePainter.h"

#include "core/Color3B.h"
#include "core/Data.h"
#include "platform/Device.h"
#include "platform/TextStyle.h"

#include <algorithm>
#include <cmath>

namespace lark {

namespace {

constexpr float kMargin = 8.0f;
constexpr float kTitleSize = 20.0f;
constexpr float kTextSize = 16.0f;
const float kHeadingSizes[] = {26.0f, 22.0f, 19.0f, 17.0f, 15.0f, 14.0f};
const Color3B kTitleColor(0, 0, 0);
const Color3B kHeadingColor(17, 17, 17);
const Color3B kTextColor(51, 51, 51);
const Color3B kLinkColor(0, 102, 204);
constexpr uint8_t kRuleGrey = 204;
const char* const kFontName = "Arial";

// The text cut to at most `bytes` bytes, at a character boundary.
std::string cutToBytes(const std::string& text, size_t bytes) {
    if (text.size() <= bytes) {
        return text;
    }
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

class Canvas {
public:
    Canvas(int width, int height) : _width(width), _height(height), _rgba(size_t(width) * height * 4, 255) {}

    // A premultiplied text bitmap laid over the page at (left, top), clipped.
    void blend(const uint8_t* bitmap, int bitmapWidth, int bitmapHeight, int left, int top) {
        for (int row = 0; row < bitmapHeight; ++row) {
            const int y = top + row;
            if (y < 0) {
                continue;
            }
            if (y >= _height) {
                break;
            }
            for (int column = 0; column < bitmapWidth; ++column) {
                const int x = left + column;
                if (x < 0 || x >= _width) {
                    continue;
                }
                const uint8_t* source = bitmap + (size_t(row) * bitmapWidth + column) * 4;
                uint8_t* target = &_rgba[(size_t(y) * _width + x) * 4];
                const int keep = 255 - source[3];
                for (int channel = 0; channel < 3; ++channel) {
                    target[channel] = static_cast<uint8_t>(
                        std::min(255, source[channel] + (target[channel] * keep + 127) / 255));
                }
            }
        }
    }

    void rule(int left, int top, int width, int thickness, uint8_t grey) {
        for (int y = std::max(0, top); y < std::min(_height, top + thickness); ++y) {
            for (int x = std::max(0, left); x < std::min(_width, left + width); ++x) {
                uint8_t* target = &_rgba[(size_t(y) * _width + x) * 4];
                target[0] = target[1] = target[2] = grey;
            }
        }
    }

    std::vector<uint8_t> take() { return std::move(_rgba); }

private:
    int _width;
    int _height;
    std::vector<uint8_t> _rgba;
};

} // namespace

WebPagePainter::Picture WebPagePainter::paint(const HtmlPage& page, const Size& size, float contentScale,
                                              bool scalesPageToFit) {
    Picture picture;
    if (!(size.width >= 1.0f) || !(size.height >= 1.0f) || !(contentScale > 0.0f)) {
        return picture;
    }
    picture.width = std::min(kMaxSide, static_cast<int>(std::ceil(size.width * contentScale)));
    picture.height = std::min(kMaxSide, static_cast<int>(std::ceil(size.height * contentScale)));
    picture.pageScale = scalesPageToFit ? size.width / kFitWidth : 1.0f;
    const float pixelsPerPagePixel = picture.pageScale * contentScale;

    Canvas canvas(picture.width, picture.height);
    const int margin = static_cast<int>(std::lround(kMargin * pixelsPerPagePixel));
    const int textWidth = picture.width - 2 * margin;
    float y = kMargin * pixelsPerPagePixel;

    // One wrapped text at the current height; answers its height in pixels (0: nothing drawn).
    auto drawText = [&](const std::string& text, float pageSize, const Color3B& color) -> int {
        const float fontPixels = pageSize * pixelsPerPagePixel;
        const float room = picture.height - y;
        if (room <= 0 || textWidth <= 0 || fontPixels < 1.0f) {
            return 0;
        }
        // Never more text than could fill the room left.
        const size_t lines = static_cast<size_t>(room / fontPixels) + 1;
        const size_t perLine = static_cast<size_t>(textWidth / (fontPixels * 0.4f)) + 1;
        const std::string shown = cutToBytes(text, lines * perLine * 4);
        TextStyle style;
        style.fontName = kFontName;
        style.fontSize = std::max(1, static_cast<int>(std::lround(fontPixels)));
        style.hAlignment = TextHAlignment::LEFT;
        style.vAlignment = TextVAlignment::TOP;
        style.dimensions = Size(static_cast<float>(textWidth), 0);
        style.fillColor = color;
        int width = 0;
        int height = 0;
        bool premultiplied = false;
        const Data bitmap =
            Device::renderTextToBitmap(shown.c_str(), style, 0x11, width, height, premultiplied);
        if (bitmap.isEmpty() || int64_t(width) * height * 4 > bitmap.getSize()) {
            return 0;
        }
        canvas.blend(bitmap.getBytes(), width, height, margin, static_cast<int>(y));
        return height;
    };

    if (!page.title.empty()) {
        const int height = drawText(page.title, kTitleSize, kTitleColor);
        y += height + 0.4f * kTitleSize * pixelsPerPagePixel;
        canvas.rule(margin, static_cast<int>(y), textWidth, std::max(1, static_cast<int>(pixelsPerPagePixel)),
                    kRuleGrey);
        y += 0.6f * kTitleSize * pixelsPerPagePixel;
    }
    for (const HtmlBlock& block : page.blocks) {
        if (y >= picture.height) {
            break;
        }
        float pageSize = kTextSize;
        Color3B color = kTextColor;
        if (block.kind == HtmlBlock::Kind::Heading) {
            pageSize = kHeadingSizes[std::clamp(block.level, 1, 6) - 1];
            color = kHeadingColor;
        } else if (block.kind == HtmlBlock::Kind::Link) {
            color = kLinkColor;
        }
        const float top = y;
        const int height = drawText(block.text, pageSize, color);
        if (height == 0) {
            continue;
        }
        if (block.kind == HtmlBlock::Kind::Link) {
            LinkArea link;
            link.area = Rect(margin / contentScale, top / contentScale, textWidth / contentScale,
                             height / contentScale);
            link.href = block.href;
            picture.links.push_back(std::move(link));
        }
        y += height + 0.5f * pageSize * pixelsPerPagePixel;
    }
    picture.rgba = canvas.take();
    return picture;
}

} // namespace lark
