#include "platform/Device.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "core/Log.h"
#include "core/StringUtils.h"
#include "platform/LKAccelerometerDispatcher.h"
#include "platform/LKDevice.h"
#include "platform/LKScreen.h"
#include "platform/SystemFont.h"
#include "platform/TextLayout.h"
#include "platform/TextRasterizer.h"

namespace lark {

namespace {

// Fonts of different sizes share FreeType faces, so text is measured and
// drawn one call at a time.
std::mutex& textMutex() {
    static std::mutex mutex;
    return mutex;
}

// The code points of a UTF-8 text; false for anything that is not
// well-formed UTF-8.
bool decodeUtf8(const std::string& text, std::u32string& codePoints) {
    codePoints.assign(text.size() + 1, 0); // never more code points than bytes
    void* cursor = &codePoints[0];
    if (!utfConvert(4, text, &cursor, nullptr)) {
        codePoints.clear();
        return false;
    }
    codePoints.resize(size_t(static_cast<char32_t*>(cursor) - codePoints.data()));
    return true;
}

// A box side in whole pixels: truncated; 0 for anything not positive.
int boxSide(double side) {
    if (!(side > 0)) {
        return 0;
    }
    return side >= double(INT_MAX) ? INT_MAX : int(side);
}

// The line-breaking width in 26.6 pixels for a box side; 0 means unbounded
// (a side of 0 or less, or one so wide that no text reaches it).
int64_t lineLimit(double side) {
    if (!(side > 0) || side >= double(INT_MAX)) {
        return 0;
    }
    return std::max<int64_t>(1, int64_t(std::floor(side * 64.0)));
}

int64_t ceilPixels(int64_t length26) {
    return int64_t(std::ceil(float(length26) / 64.0f));
}

struct Measured {
    int64_t width = 0;
    int64_t height = 0;
};

Measured measure(const std::u32string& text, SystemFont& font, double boxWidth, TextLayout& layout) {
    layout.layOut(text, font, lineLimit(boxWidth));
    return {ceilPixels(layout.getWidth()), ceilPixels(layout.getHeight())};
}

TextRasterizer::Align horizontalAlign(int nibble) {
    switch (nibble) {
    case 2:
        return TextRasterizer::Align::RIGHT;
    case 3:
        return TextRasterizer::Align::CENTER;
    default:
        return TextRasterizer::Align::LEFT;
    }
}

} // namespace

Size Device::measureText(const std::string& text, SystemFont& font, double boxWidth, double boxHeight) {
    std::lock_guard<std::mutex> lock(textMutex());
    std::u32string codePoints;
    if (!decodeUtf8(text, codePoints)) {
        log("Device: the text to measure is not valid UTF-8");
        return Size::ZERO;
    }
    // The box's height never cuts lines off: every line is measured.
    TextLayout layout;
    Measured size = measure(codePoints, font, boxWidth, layout);
    return Size(float(size.width), float(size.height));
}

std::vector<Device::TextLine> Device::measureLines(const std::string& text, SystemFont& font,
                                                   double boxWidth) {
    std::lock_guard<std::mutex> lock(textMutex());
    std::vector<TextLine> lines;
    std::u32string codePoints;
    if (!decodeUtf8(text, codePoints)) {
        log("Device: the text to measure is not valid UTF-8");
        return lines;
    }
    // Where each character starts in the text, and the text's end.
    std::vector<size_t> starts;
    starts.reserve(codePoints.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    starts.push_back(text.size());
    if (starts.size() != codePoints.size() + 1) {
        return lines;
    }
    TextLayout layout;
    measure(codePoints, font, boxWidth, layout);
    int64_t top = 0;
    lines.reserve(layout.getLines().size());
    for (const TextLayout::Line& line : layout.getLines()) {
        TextLine measured;
        measured.begin = starts[std::min(line.begin, codePoints.size())];
        measured.end = starts[std::min(line.end, codePoints.size())];
        measured.top = float(top) / 64.0f;
        measured.height = float(line.height) / 64.0f;
        lines.push_back(measured);
        top += line.height;
    }
    return lines;
}

Data Device::renderTextToBitmap(const char* text, const TextStyle& style, uint8_t alignment, int& width,
                                int& height, bool& premultiplied) {
    if (!text) {
        return Data();
    }
    std::lock_guard<std::mutex> lock(textMutex());

    const int boxWidth = boxSide(style.dimensions.width);
    const int boxHeight = boxSide(style.dimensions.height);
    const TextRasterizer::Paint fill{style.fillColor.r / 255.0f, style.fillColor.g / 255.0f,
                                     style.fillColor.b / 255.0f, style.fillAlpha / 255.0f, 0};

    std::u32string codePoints;
    if (!decodeUtf8(text, codePoints)) {
        log("Device: the text to render is not valid UTF-8");
        return Data();
    }
    if (style.fontSize > kMaxTextBitmapSide) {
        log("Device: a font of %d pixels is larger than a texture can be", int(style.fontSize));
        return Data();
    }
    SystemFont font;
    if (!font.initWithName(style.fontName, style.fontSize)) {
        return Data();
    }

    TextLayout layout;
    const Measured measured = measure(codePoints, font, boxWidth, layout);
    int64_t w = measured.width;
    int64_t h = measured.height;

    const int vertical = alignment >> 4;
    int64_t startY = 0;
    if (boxHeight > h && vertical != 1) {
        startY = boxHeight - h;
        if (vertical == 3) {
            startY /= 2;
        }
    }
    // A box smaller than the text never shrinks the bitmap.
    if (boxWidth != 0 && boxWidth > w) {
        w = boxWidth;
    }
    if (boxHeight != 0 && boxHeight > h) {
        h = boxHeight;
    }

    // The stroke's margin on every side; a stroke of no width has none.
    int64_t pad = 0;
    if (style.stroke.enabled && style.stroke.size > 0) {
        pad = int64_t(std::ceil(std::min(style.stroke.size, float(kMaxTextBitmapSide))));
    }
    const int64_t bitmapWidth = w + 2 * pad;
    const int64_t bitmapHeight = h + 2 * pad;
    if (bitmapWidth <= 0 || bitmapHeight <= 0) {
        return Data();
    }
    if (bitmapWidth > kMaxTextBitmapSide || bitmapHeight > kMaxTextBitmapSide ||
        bitmapWidth * bitmapHeight > kMaxTextBitmapPixels) {
        log("Device: a text bitmap of %lld x %lld pixels is larger than a texture can be",
            static_cast<long long>(bitmapWidth), static_cast<long long>(bitmapHeight));
        return Data();
    }
    const int64_t byteCount = bitmapWidth * bitmapHeight * 4;
    auto* pixels = static_cast<unsigned char*>(std::calloc(size_t(byteCount), 1));
    if (!pixels) {
        log("Device: no memory for a text bitmap of %lld bytes", static_cast<long long>(byteCount));
        return Data();
    }

    // The text's rectangle spans the bitmap's width and starts pad + startY
    // rows below its top; each line is aligned within that width.
    TextRasterizer rasterizer(pixels, int(bitmapWidth), int(bitmapHeight));
    const TextRasterizer::Align align = horizontalAlign(alignment & 0x0F);
    const int top = int(pad + startY);
    if (style.stroke.enabled) {
        // The line width is set as a percentage of the font size, and the
        // stroke colour goes in with alpha 0: this pass leaves no ink, and
        // only the stroke's margin shows in the bitmap.
        const float percent = style.stroke.size / float(style.fontSize) * 100.0f;
        const TextRasterizer::Paint stroke{style.stroke.color.r / 255.0f, style.stroke.color.g / 255.0f,
                                           style.stroke.color.b / 255.0f, 0.0f,
                                           percent * float(style.fontSize) / 100.0f};
        rasterizer.draw(layout, font, top, align, stroke);
    }
    rasterizer.draw(layout, font, top, align, fill);

    width = int(bitmapWidth);
    height = int(bitmapHeight);
    premultiplied = true;
    Data data;
    data.fastSet(pixels, byteCount);
    return data;
}

int Device::screenDpiFor(float scale, int idiom) {
    int base = 163;
    if (idiom == LKDevice::IdiomPad) {
        base = 132;
    } else if (idiom != LKDevice::IdiomPhone) {
        base = 160;
    }
    return static_cast<int>(scale * static_cast<float>(base));
}

int Device::getScreenDpi() {
    static int dpi = -1;
    if (dpi == -1) {
        dpi = screenDpiFor(LKScreen::mainScreen()->getScale(),
                           LKDevice::currentDevice()->getUserInterfaceIdiom());
    }
    return dpi;
}

void Device::setAccelerometerEnabled(bool enabled) {
    LKAccelerometerDispatcher::sharedAccelerometerDispather()->setAccelerometerEnabled(enabled);
}

void Device::setAccelerometerInterval(float interval) {
    LKAccelerometerDispatcher::sharedAccelerometerDispather()->setAccelerometerInterval(interval);
}

} // namespace lark
