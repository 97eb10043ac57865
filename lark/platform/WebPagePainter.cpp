#include "platform/WebPagePainter.h"

#include "core/Color3B.h"
#include "core/Data.h"
#include "core/Log.h"
#include "platform/Device.h"
#include "platform/SystemFont.h"
#include "platform/TextStyle.h"
#include "platform/WebPageLineCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

using Layout = WebPagePainter::Layout;

// An area of the view's picture, painted where it lies in memory: its
// pixels from (left, top) to (right, bottom) of the picture.
class Canvas {
public:
    Canvas(uint8_t* pixels, size_t stride, int left, int top, int width, int height)
        : _pixels(pixels), _stride(stride), _left(left), _top(top), _right(left + width),
          _bottom(top + height) {}

    int top() const { return _top; }
    int bottom() const { return _bottom; }

    // The page's white in the columns [x, x + width) of the rows [y, y + height), clipped.
    void fillWhite(int x, int y, int width, int height) {
        const int left = std::max(_left, x);
        const int right = std::min(_right, x + width);
        if (left >= right) {
            return;
        }
        for (int row = std::max(_top, y); row < std::min(_bottom, y + height); ++row) {
            std::memset(at(left, row), 255, size_t(right - left) * 4);
        }
    }

    // Rows of a bitmap on the page's white, its top left at (x, y) of the
    // picture, clipped; the rest of the area's width in those rows white.
    void copyRows(const uint8_t* bitmap, int bitmapWidth, int bitmapHeight, int x, int y) {
        fillWhite(_left, y, x - _left, bitmapHeight);
        fillWhite(x + bitmapWidth, y, _right - (x + bitmapWidth), bitmapHeight);
        const int firstColumn = std::max(0, _left - x);
        const int endColumn = std::min(bitmapWidth, _right - x);
        if (firstColumn >= endColumn) {
            return;
        }
        for (int row = std::max(0, _top - y); row < std::min(bitmapHeight, _bottom - y); ++row) {
            std::memcpy(at(x + firstColumn, y + row),
                        bitmap + (size_t(row) * size_t(bitmapWidth) + size_t(firstColumn)) * 4,
                        size_t(endColumn - firstColumn) * 4);
        }
    }

    void rule(int x, int y, int width, int thickness, uint8_t grey) {
        for (int row = std::max(_top, y); row < std::min(_bottom, y + thickness); ++row) {
            for (int column = std::max(_left, x); column < std::min(_right, x + width); ++column) {
                uint8_t* target = at(column, row);
                target[0] = target[1] = target[2] = grey;
            }
        }
    }

private:
    uint8_t* at(int x, int y) { return _pixels + size_t(y - _top) * _stride + size_t(x - _left) * 4; }

    uint8_t* _pixels;
    size_t _stride;
    int _left;
    int _top;
    int _right;
    int _bottom;
};

// Four premultiplied pixels over opaque white, in the compiler's vectors:
// each channel gains 255 less the pixel's alpha, clamped to 255.
void showOnWhite(uint8_t* pixels) {
    using Words = uint32_t __attribute__((vector_size(16)));
    using Bytes = uint8_t __attribute__((vector_size(16)));
    Words ink;
    std::memcpy(&ink, pixels, 16);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const Words alpha = ink >> 24;
#else
    const Words alpha = ink & 0xFFu;
#endif
    const Bytes white = reinterpret_cast<Bytes>((255u - alpha) * 0x01010101u);
    const Bytes sum = reinterpret_cast<Bytes>(ink) + white;
    // A byte that wrapped round is less than the ink it started from.
    const Bytes shown = sum | reinterpret_cast<Bytes>(sum < reinterpret_cast<Bytes>(ink));
    std::memcpy(pixels, &shown, 16);
}

// One line of a piece drawn alone on the page's white, at the width the
// page's text has; an empty bitmap when it draws nothing. A line is drawn
// on white once, and copied from then on.
WebPageLineCache::Bitmap drawLine(const Layout& layout, const Layout::Piece& piece,
                                  const Device::TextLine& line) {
    WebPageLineCache::Bitmap drawn;
    if (line.end <= line.begin || line.end > piece.text.size()) {
        return drawn;
    }
    const std::string text = piece.text.substr(line.begin, line.end - line.begin);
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
    Data bitmap = Device::renderTextToBitmap(text.c_str(), style, 0x11, width, height, premultiplied);
    if (bitmap.isEmpty() || int64_t(width) * height * 4 > bitmap.getSize()) {
        return drawn;
    }
    // Premultiplied ink over opaque white: each channel gains what the ink
    // leaves of the white (the alpha becomes 255); four pixels at a time.
    uint8_t* pixels = bitmap.getBytes();
    const size_t count = size_t(width) * size_t(height);
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        showOnWhite(pixels + i * 4);
    }
    for (; i < count; ++i) {
        uint8_t four[16] = {};
        std::memcpy(four, pixels + i * 4, 4);
        showOnWhite(four);
        std::memcpy(pixels + i * 4, four, 4);
    }
    drawn.width = width;
    drawn.height = height;
    drawn.rgba = std::move(bitmap);
    return drawn;
}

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

int WebPagePainter::windowTop(const Layout& layout, float scrollOffset) {
    // Whole pixels of the page, so that a line is drawn at the same rows however far the page is scrolled.
    return static_cast<int>(std::round(std::max(0.0f, scrollOffset) * layout.contentScale));
}

void WebPagePainter::paintArea(const Layout& layout, float scrollOffset, int left, int top, int width,
                               int height, uint8_t* pixels, size_t stride, WebPageLineCache* lines) {
    if (!pixels || left < 0 || top < 0 || width <= 0 || height <= 0 || left + width > layout.width ||
        top + height > layout.height) {
        return;
    }
    Canvas canvas(pixels, stride, left, top, width, height);
    const int shownTop = windowTop(layout, scrollOffset);
    // The area's rows of the page.
    const float areaTop = static_cast<float>(shownTop + top);
    const float areaBottom = areaTop + static_cast<float>(height);
    // Each pixel is written once: white down to the next line, the line's rows, and so on.
    int whiteFrom = canvas.top();
    auto piece =
        std::partition_point(layout.pieces.begin(), layout.pieces.end(),
                             [areaTop](const Layout::Piece& p) { return p.top + p.height <= areaTop; });
    WebPageLineCache::Bitmap alone;
    for (; piece != layout.pieces.end() && piece->top < areaBottom; ++piece) {
        const size_t pieceIndex = size_t(piece - layout.pieces.begin());
        auto line =
            std::partition_point(piece->lines.begin(), piece->lines.end(), [&](const Device::TextLine& l) {
                return piece->top + l.top + l.height <= areaTop;
            });
        for (; line != piece->lines.end() && piece->top + line->top < areaBottom; ++line) {
            const size_t lineIndex = size_t(line - piece->lines.begin());
            const WebPageLineCache::Bitmap* bitmap = lines ? lines->find(pieceIndex, lineIndex) : nullptr;
            if (!bitmap) {
                alone = drawLine(layout, *piece, *line);
                bitmap = lines ? lines->keep(pieceIndex, lineIndex, std::move(alone)) : &alone;
            }
            if (bitmap->width == 0) {
                continue;
            }
            // The line on its own rows: ink beyond them is not drawn.
            const int lineTop = static_cast<int>(std::lround(piece->top + line->top)) - shownTop;
            const int rows = std::min(bitmap->height, static_cast<int>(std::lround(line->height)));
            canvas.fillWhite(left, whiteFrom, width, lineTop - whiteFrom);
            canvas.copyRows(bitmap->rgba.getBytes(), bitmap->width, rows, layout.margin, lineTop);
            whiteFrom = std::max(whiteFrom, lineTop + rows);
        }
    }
    canvas.fillWhite(left, whiteFrom, width, canvas.bottom() - whiteFrom);
    // The rule lies between the title and the first block.
    if (layout.ruleTop >= 0) {
        canvas.rule(layout.margin, layout.ruleTop - shownTop, layout.textWidth, layout.ruleThickness,
                    kRuleGrey);
    }
}

std::vector<WebPagePainter::LinkArea> WebPagePainter::links(const Layout& layout, float scrollOffset) {
    std::vector<LinkArea> shown;
    if (layout.width <= 0 || layout.height <= 0) {
        return shown;
    }
    const float contentScale = layout.contentScale;
    const float windowTopRow = static_cast<float>(windowTop(layout, scrollOffset));
    const float windowBottom = windowTopRow + static_cast<float>(layout.height);
    auto piece = std::partition_point(
        layout.pieces.begin(), layout.pieces.end(),
        [windowTopRow](const Layout::Piece& p) { return p.top + p.height <= windowTopRow; });
    for (; piece != layout.pieces.end() && piece->top < windowBottom; ++piece) {
        if (!piece->isLink) {
            continue;
        }
        // In points, clipped to the view.
        const float top = std::max(0.0f, piece->top - windowTopRow);
        const float bottom =
            std::min(static_cast<float>(layout.height), piece->top + piece->height - windowTopRow);
        LinkArea link;
        link.area = Rect(layout.margin / contentScale, top / contentScale, layout.textWidth / contentScale,
                         (bottom - top) / contentScale);
        link.href = piece->href;
        shown.push_back(std::move(link));
    }
    return shown;
}

WebPagePainter::Picture WebPagePainter::paint(const Layout& layout, float scrollOffset) {
    Picture picture;
    if (layout.width <= 0 || layout.height <= 0) {
        return picture;
    }
    picture.width = layout.width;
    picture.height = layout.height;
    picture.pageScale = layout.pageScale;
    picture.rgba.resize(size_t(picture.width) * size_t(picture.height) * 4);
    paintArea(layout, scrollOffset, 0, 0, picture.width, picture.height, picture.rgba.data(),
              size_t(picture.width) * 4);
    picture.links = links(layout, scrollOffset);
    return picture;
}

WebPagePainter::Picture WebPagePainter::paint(const HtmlPage& page, const Size& size, float contentScale,
                                              bool scalesPageToFit) {
    return paint(layOut(page, size, contentScale, scalesPageToFit), 0.0f);
}

} // namespace lark
