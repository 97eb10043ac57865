// Software conversion of plain pixel data between texture formats.

#include "core/Log.h"
#include "rendering/Texture2D.h"

#include <cstdlib>
#include <cstring>

namespace lark {

namespace {

using PF = PixelFormat;

// Channels are widened to unsigned so the packing shifts in writePixel work on ints; each value
// read from a byte stays within 0 to 255.
struct Rgba {
    unsigned r, g, b, a;
};

/// Bytes per pixel of the plain formats that conversions read or write; 0
/// for every other format.
int plainBytesPerPixel(PF format) {
    switch (format) {
    case PF::RGBA8888:
        return 4;
    case PF::RGB888:
        return 3;
    case PF::RGB565:
    case PF::LA88:
    case PF::RGBA4444:
    case PF::RGBA5551:
        return 2;
    case PF::A8:
    case PF::L8:
        return 1;
    default:
        return 0;
    }
}

// The default case serves RGBA8888, since convertToFormat calls this only for the four sources
// that sourceHasConverter accepts. Grey sources are copied into all three colour channels.
Rgba readPixel(PF source, const unsigned char* p) {
    switch (source) {
    case PF::L8:
        return {p[0], p[0], p[0], 255};
    case PF::LA88:
        return {p[0], p[0], p[0], p[1]};
    case PF::RGB888:
        return {p[0], p[1], p[2], 255};
    default: // RGBA8888
        return {p[0], p[1], p[2], p[3]};
    }
}

/// Luminance of a colour, rounded: (R·299 + G·587 + B·114 + 500) / 1000.
unsigned char intensity(const Rgba& c) {
    // Gives 76 for pure red, because (255·299 + 500) / 1000 = 76. White gives 255, so the result
    // always fits a byte.
    return static_cast<unsigned char>((c.r * 299 + c.g * 587 + c.b * 114 + 500) / 1000);
}

void writeWord(unsigned char* out, unsigned value) {
    // The word is copied in host byte order, which is why 16-bit outputs are native-order.
    const uint16_t word = static_cast<uint16_t>(value);
    std::memcpy(out, &word, sizeof word);
}

void writePixel(PF target, const Rgba& c, unsigned char* out) {
    switch (target) {
    case PF::RGBA8888:
        out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
        break;
    case PF::RGB888:
        out[0] = c.r, out[1] = c.g, out[2] = c.b;
        break;
    case PF::RGB565:
        // Keeps the top 5, 6 and 5 bits of each channel. For example, (255, 128, 0) packs to
        // 0xF800 | 0x0400 | 0 = 0xFC00.
        writeWord(out, (c.r & 0xF8) << 8 | (c.g & 0xFC) << 3 | c.b >> 3);
        break;
    case PF::A8:
        out[0] = c.a;
        break;
    case PF::L8:
        out[0] = intensity(c);
        break;
    case PF::LA88:
        out[0] = intensity(c), out[1] = c.a;
        break;
    case PF::RGBA4444:
        writeWord(out, (c.r & 0xF0) << 8 | (c.g & 0xF0) << 4 | (c.b & 0xF0) | c.a >> 4);
        break;
    case PF::RGBA5551:
        writeWord(out, (c.r & 0xF8) << 8 | (c.g & 0xF8) << 3 | (c.b & 0xF8) >> 2 | c.a >> 7);
        break;
    default:
        break;
    }
}

bool sourceHasConverter(PF source) {
    return source == PF::L8 || source == PF::LA88 || source == PF::RGB888 || source == PF::RGBA8888;
}

/// Whether the converter of `source` produces `target`. A8 needs an alpha
/// channel in the source; BGRA8888 and the compressed formats are never produced.
bool converterHandles(PF source, PF target) {
    // Rejects AUTOMATIC, BGRA8888 and compressed targets, since all of them have zero plain bytes
    // per pixel.
    if (plainBytesPerPixel(target) == 0) {
        return false;
    }
    if (target == PF::A8) {
        return source == PF::LA88 || source == PF::RGBA8888;
    }
    return true;
}

template <PF Source> void convertAll(const unsigned char* in, int64_t pixels, PF target, unsigned char* out) {
    // Reads exactly pixels × inStep bytes and writes pixels × outStep bytes, which matches the
    // sizes convertToFormat computed.
    const int inStep = plainBytesPerPixel(Source);
    const int outStep = plainBytesPerPixel(target);
    for (int64_t i = 0; i < pixels; ++i) {
        writePixel(target, readPixel(Source, in), out);
        in += inStep;
        out += outStep;
    }
}

} // namespace

PixelFormat Texture2D::convertToFormat(const unsigned char* data, int64_t length, PixelFormat source,
                                       PixelFormat target, unsigned char** outData, int64_t* outLength) {
    *outData = const_cast<unsigned char*>(data);
    *outLength = length;
    // On every early return, *outData aliases the input, so the caller must free it only when it
    // differs from data.
    if (target == source || target == PF::AUTOMATIC || !sourceHasConverter(source) ||
        !converterHandles(source, target) || !data || length <= 0) {
        return source;
    }

    // Trailing bytes of an incomplete pixel are dropped. For example, RGB888 of length 10 is 3
    // pixels, which become 12 bytes of RGBA8888.
    const int64_t pixels = length / plainBytesPerPixel(source);
    const int64_t converted = pixels * plainBytesPerPixel(target);
    // Allocating at least one byte keeps the result non-null when the input is shorter than one
    // pixel and converted is 0.
    auto* buffer = static_cast<unsigned char*>(std::malloc(converted > 0 ? converted : 1));
    if (!buffer) {
        // Keep the source pixels: the texture then holds them in their own format.
        log("Texture2D: no memory to convert %lld pixels", static_cast<long long>(pixels));
        return source;
    }

    switch (source) {
    case PF::L8:
        convertAll<PF::L8>(data, pixels, target, buffer);
        break;
    case PF::LA88:
        convertAll<PF::LA88>(data, pixels, target, buffer);
        break;
    case PF::RGB888:
        convertAll<PF::RGB888>(data, pixels, target, buffer);
        break;
    default:
        convertAll<PF::RGBA8888>(data, pixels, target, buffer);
        break;
    }
    *outData = buffer;
    *outLength = converted;
    return target;
}

} // namespace lark
