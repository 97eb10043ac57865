// libFuzzer target: any bytes handed to Image::initFromEncodedData either
// decode into a whole image or fail leaving it empty; nothing is read or
// written outside its buffer and nothing leaks.
#include "rendering/DataUnwrap.h"
#include "rendering/Image.h"

#include <cstddef>
#include <cstdint>

namespace {

int channelsOf(lark::PixelFormat format) {
    switch (format) {
    case lark::PixelFormat::RGBA8888:
        return 4;
    case lark::PixelFormat::RGB888:
        return 3;
    case lark::PixelFormat::LA88:
        return 2;
    case lark::PixelFormat::L8:
        return 1;
    default:
        return 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The key of the enciphered LKZ seed, so that its path is explored too.
    lark::DataUnwrap::setLkzKey(0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lark::Image image;
    if (!image.initFromEncodedData(data, int64_t(size))) {
        if (image.getData() || image.getDataLength() || image.getWidth() || image.getHeight()) {
            __builtin_trap(); // a failure must leave the image empty
        }
        return 0;
    }
    const int channels = channelsOf(image.getRenderFormat());
    const int64_t expected = int64_t(image.getWidth()) * image.getHeight() * channels;
    if (channels == 0 || !image.getData() || image.getDataLength() != expected || image.getWidth() > 16384 ||
        image.getHeight() > 16384) {
        __builtin_trap();
    }
    // Touch every byte, so that a buffer shorter than its length is caught.
    volatile unsigned sum = 0;
    for (int64_t i = 0; i < image.getDataLength(); ++i) {
        sum = sum + image.getData()[i];
    }
    return 0;
}
