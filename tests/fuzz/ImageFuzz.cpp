// libFuzzer target: any bytes handed to Image::initFromEncodedData either
// decode into a whole image or fail leaving it empty; nothing is read or
// written outside its buffer and nothing leaks.
#include "rendering/DataUnwrap.h"
#include "rendering/Image.h"

#include <cstddef>
#include <cstdint>

namespace {

void touch(const unsigned char* bytes, int64_t length) {
    // Every byte is read, so that a buffer shorter than its length is caught.
    volatile unsigned sum = 0;
    for (int64_t i = 0; i < length; ++i) {
        sum = sum + bytes[i];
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
    if (image.getWidth() <= 0 || image.getHeight() <= 0 || image.getWidth() > 16384 ||
        image.getHeight() > 16384) {
        __builtin_trap();
    }
    if (image.getNumberOfMipmaps() > 0) {
        for (int i = 0; i < image.getNumberOfMipmaps(); ++i) {
            const lark::MipmapLevel& level = image.getMipmaps()[i];
            if (!level.data || level.length <= 0) {
                __builtin_trap();
            }
            touch(level.data, level.length);
        }
        return 0;
    }
    if (!image.getData()) {
        // Only a KTX file without levels decodes to nothing.
        if (image.getFileType() != lark::Image::FileType::ATITC) {
            __builtin_trap();
        }
        return 0;
    }
    const lark::PixelFormatDescriptor* descriptor = lark::findPixelFormatDescriptor(image.getRenderFormat());
    if (!descriptor || image.getDataLength() !=
                           int64_t(image.getWidth()) * image.getHeight() * descriptor->bitsPerPixel / 8) {
        __builtin_trap();
    }
    touch(image.getData(), image.getDataLength());
    return 0;
}
