// WebP decoding through libwebp.
#include "core/Log.h"
#include "rendering/Image.h"
#include "rendering/ImageLimits.h"
#include "rendering/libraries/WebPLibrary.h"

#include <webp/decode.h>

#include <cstdlib>

namespace lark {

// Reads the features first to learn the size and checks it. libwebp then decodes straight into a
// buffer allocated here as packed RGBA rows.
bool Image::decodeWebP(const unsigned char* bytes, int64_t length) {
    if (!WebPLibrary::shared().open()) {
        return false;
    }
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfigInternal(&config, WEBP_DECODER_ABI_VERSION)) {
        return false;
    }
    // Only the header is parsed here, so the size is known before any pixel memory is allocated.
    if (WebPGetFeaturesInternal(bytes, size_t(length), &config.input, WEBP_DECODER_ABI_VERSION) !=
        VP8_STATUS_OK) {
        log("lark::Image: WebP data could not be read");
        return false;
    }
    const int width = config.input.width, height = config.input.height;
    if (!imageSizeAllowed(width, height, "WebP")) {
        return false;
    }

    // Four bytes per pixel with rows width * 4 apart, so 100 x 50 needs 20000 bytes.
    const int64_t dataLength = int64_t(width) * 4 * height;
    auto* pixels = static_cast<unsigned char*>(malloc(size_t(dataLength)));
    if (!pixels) {
        log("lark::Image: no memory for a WebP image of %d x %d pixels", width, height);
        return false;
    }
    config.output.colorspace = MODE_RGBA;
    // With external memory, libwebp writes into pixels. WebPFreeDecBuffer then releases only what
    // libwebp allocated itself, leaving pixels to the image or to free below.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels;
    config.output.u.RGBA.stride = width * 4;
    config.output.u.RGBA.size = size_t(dataLength);
    const VP8StatusCode status = WebPDecode(bytes, size_t(length), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        log("lark::Image: WebP data could not be decoded");
        free(pixels);
        return false;
    }

    _data = pixels;
    _dataLength = dataLength;
    _width = width;
    _height = height;
    _renderFormat = PixelFormat::RGBA8888;
    // MODE_RGBA output carries straight alpha; libwebp's premultiplied modes are separate.
    _premultipliedAlpha = false;
    return true;
}

} // namespace lark
