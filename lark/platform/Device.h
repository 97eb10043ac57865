#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Data.h"
#include "core/Size.h"
#include "platform/TextStyle.h"

namespace lark {

class SystemFont;

/// Services of the device the engine runs on.
class Device {
public:
    /// The screen's dots per inch: the main screen's scale times 163 for a
    /// phone, 132 for a pad, 160 for any other device; worked out on the
    /// first call and kept for the life of the process.
    static int getScreenDpi();
    /// The rule behind getScreenDpi: scale × base, truncated.
    static int screenDpiFor(float scale, int idiom);

    /// Switches accelerometer sampling on or off. The desktop has no motion
    /// sensor: no sample arrives unless one is handed to the accelerometer
    /// dispatcher.
    static void setAccelerometerEnabled(bool enabled);
    /// The time between accelerometer samples, in seconds.
    static void setAccelerometerInterval(float interval);

    /// The size a text takes in a font: lines are broken to fit the box's
    /// width (a side of 0 or less is unbounded); the height is that of every
    /// line, whatever the box's height. Both are rounded up to whole pixels.
    /// Text that is not valid UTF-8 measures 0 × 0.
    static Size measureText(const std::string& text, SystemFont& font, double boxWidth, double boxHeight);

    /// One line of a text as measureLines breaks it.
    struct TextLine {
        size_t begin = 0; ///< its first byte in the text
        size_t end = 0;   ///< one past its last byte (hanging blanks included, a line feed not)
        float top = 0;    ///< pixels from the text's top
        float height = 0; ///< pixels
    };
    /// The lines a text breaks into in a font for a box width, as
    /// renderTextToBitmap breaks them (a width of 0 or less is unbounded).
    /// A text made of a run of whole lines breaks the same way again (an
    /// empty line at its very end aside: a final line feed adds no line).
    /// Empty for an empty text and for text that is not valid UTF-8.
    static std::vector<TextLine> measureLines(const std::string& text, SystemFont& font, double boxWidth);

    /// Renders a UTF-8 text into an RGBA bitmap (bytes R, G, B, A with
    /// premultiplied alpha, top row first) of at least the text's measured
    /// size and at least the style's box, plus the stroke's margin on every
    /// side. `alignment` is one byte: the high nibble places the text
    /// vertically in the box (1 top, 3 centre, 2 bottom), the low nibble
    /// places each line horizontally (1 left, 3 centre, 2 right).
    ///
    /// On success width and height give the bitmap's size and premultiplied
    /// is true. An empty result means failure: a null text (the outputs are
    /// then left alone), text that is not valid UTF-8, no usable font, a
    /// bitmap with no pixels, or one larger than a texture can be.
    static Data renderTextToBitmap(const char* text, const TextStyle& style, uint8_t alignment, int& width,
                                   int& height, bool& premultiplied);

    /// The largest side, in pixels, of a text bitmap.
    static constexpr int kMaxTextBitmapSide = 16384;
    /// The most pixels a text bitmap may have (64 Mi).
    static constexpr int64_t kMaxTextBitmapPixels = int64_t(64) << 20;
};

} // namespace lark
