#include "platform/WebPagePainter.h"

#include "core/Color3B.h"
#include "core/Data.h"
#include "core/Log.h"
#include "platform/Device.h"
#include "platform/SystemFont.h"
#include "platform/TextStyle.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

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

WebPagePainter::Layout WebPagePainter::layOut(const HtmlPage& page, const Size& size, float contentScale,
                                              bool scalesPageToFit) {
    Layout layout;
    if (!(size.width >= 1.0f) || !(size.height >= 1.0f) || !(contentScale > 0.0f)) {
        return layout;
    }
    layout.width = std::min(kMaxSide, static_cast<int>(std::ceil(size.width * contentScale)));
    layout.height = std::min(kMaxSide, static_cast<int>(std::ceil(size.height * contentScale)));
    layout.contentScale = contentScale;
    layout.pageScale = scalesPageToFit ? size.width / kFitWidth : 1.0f;
    const float pixelsPerPagePixel = layout.pageScale * contentScale;
    layout.margin = static_cast<int>(std::lround(kMargin * pixelsPerPagePixel));
    layout.textWidth = layout.width - 2 * layout.margin;
    layout.ruleThickness = std::max(1, static_cast<int>(pixelsPerPagePixel));
    float y = kMargin * pixelsPerPagePixel;

    // One font for each size the page uses (null when it cannot be opened).
    std::map<int, std::unique_ptr<SystemFont>> fonts;
    // One wrapped text at the current height; answers its height in pixels (0: nothing laid out).
    auto addPiece = [&](const std::string& text, float pageSize, const Color3B& color,
                        const HtmlBlock* link) -> float {
        const float fontPixels = pageSize * pixelsPerPagePixel;
        if (layout.textWidth <= 0 || fontPixels < 1.0f) {
            return 0;
        }
        Layout::Piece piece;
        piece.fontPixels = std::max(1, static_cast<int>(std::lround(fontPixels)));
        std::unique_ptr<SystemFont>& font = fonts[piece.fontPixels];
        if (!font) {
            font = std::make_unique<SystemFont>();
            if (!font->initWithName(kFontName, piece.fontPixels)) {
                font.reset();
            }
        }
        if (!font) {
            return 0;
        }
        piece.lines = Device::measureLines(text, *font, layout.textWidth);
        if (piece.lines.empty()) {
            return 0;
        }
        piece.height = std::ceil(piece.lines.back().top + piece.lines.back().height);
        // Whole pixels, so that a piece is drawn at the same rows however far the page is scrolled.
        piece.top = std::round(y);
        piece.text = text;
        piece.color = color;
        if (link) {
            piece.isLink = true;
            piece.href = link->href;
        }
        layout.pieces.push_back(std::move(piece));
        return layout.pieces.back().height;
    };

    if (!page.title.empty()) {
        const float height = addPiece(page.title, kTitleSize, kTitleColor, nullptr);
        y += height + 0.4f * kTitleSize * pixelsPerPagePixel;
        layout.ruleTop = static_cast<int>(y);
        y += 0.6f * kTitleSize * pixelsPerPagePixel;
    }
    float bottom = y;
    const float lastTop = kMaxPageHeight * contentScale;
    for (const HtmlBlock& block : page.blocks) {
        if (y >= lastTop) {
            layout.truncated = true;
            log("WebView: the page is longer than %.0f points; the rest is not shown", kMaxPageHeight);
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
        const float height =
            addPiece(block.text, pageSize, color, block.kind == HtmlBlock::Kind::Link ? &block : nullptr);
        if (height == 0) {
            continue;
        }
        bottom = layout.pieces.back().top + height;
        y = bottom + 0.5f * pageSize * pixelsPerPagePixel;
    }
    // The page ends a margin below its last line.
    layout.pageHeight = std::ceil(bottom + kMargin * pixelsPerPagePixel);
    return layout;
}

WebPagePainter::Picture WebPagePainter::paint(const Layout& layout, float scrollOffset) {
    Picture picture;
    if (layout.width <= 0 || layout.height <= 0) {
        return picture;
    }
    picture.width = layout.width;
    picture.height = layout.height;
    picture.pageScale = layout.pageScale;
    const float contentScale = layout.contentScale;
    // The window's top in whole pixels of the page.
    const float windowTop = std::round(std::max(0.0f, scrollOffset) * contentScale);
    const float windowBottom = windowTop + static_cast<float>(layout.height);

    Canvas canvas(picture.width, picture.height);
    if (layout.ruleTop >= 0) {
        canvas.rule(layout.margin, layout.ruleTop - static_cast<int>(windowTop), layout.textWidth,
                    layout.ruleThickness, kRuleGrey);
    }
    for (const Layout::Piece& piece : layout.pieces) {
        if (piece.top + piece.height <= windowTop) {
            continue;
        }
        if (piece.top >= windowBottom) {
            break;
        }
        // The run of lines that shows.
        size_t first = 0;
        while (first < piece.lines.size() &&
               piece.top + piece.lines[first].top + piece.lines[first].height <= windowTop) {
            ++first;
        }
        size_t last = first;
        while (last < piece.lines.size() && piece.top + piece.lines[last].top < windowBottom) {
            ++last;
        }
        if (first < last) {
            const size_t begin = piece.lines[first].begin;
            const size_t end = piece.lines[last - 1].end;
            const std::string shown = piece.text.substr(begin, end - begin);
            TextStyle style;
            style.fontName = kFontName;
            style.fontSize = piece.fontPixels;
            style.hAlignment = TextHAlignment::LEFT;
            style.vAlignment = TextVAlignment::TOP;
            style.dimensions = Size(static_cast<float>(layout.textWidth), 0);
            style.fillColor = piece.color;
            int width = 0;
            int height = 0;
            bool premultiplied = false;
            const Data bitmap =
                Device::renderTextToBitmap(shown.c_str(), style, 0x11, width, height, premultiplied);
            if (!bitmap.isEmpty() && int64_t(width) * height * 4 <= bitmap.getSize()) {
                const float runTop = piece.top + std::round(piece.lines[first].top) - windowTop;
                canvas.blend(bitmap.getBytes(), width, height, layout.margin, static_cast<int>(runTop));
            }
        }
        if (piece.isLink) {
            // In points, clipped to the view.
            const float top = std::max(0.0f, piece.top - windowTop);
            const float bottom =
                std::min(static_cast<float>(layout.height), piece.top + piece.height - windowTop);
            LinkArea link;
            link.area = Rect(layout.margin / contentScale, top / contentScale,
                             layout.textWidth / contentScale, (bottom - top) / contentScale);
            link.href = piece.href;
            picture.links.push_back(std::move(link));
        }
    }
    picture.rgba = canvas.take();
    return picture;
}

WebPagePainter::Picture WebPagePainter::paint(const HtmlPage& page, const Size& size, float contentScale,
                                              bool scalesPageToFit) {
    return paint(layOut(page, size, contentScale, scalesPageToFit), 0.0f);
}

} // namespace lark
