// JPEG decoding through libjpeg, from memory.
#include "core/Log.h"
#include "rendering/Image.h"
#include "rendering/ImageLimits.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
// jerror.h after jpeglib.h: the message codes.
#include <jerror.h>

namespace lark {

namespace {

// Progressive JPEGs of real pictures have about ten scans; each scan passes
// over the whole image, so a file of thousands of tiny scans is a way to make
// decoding take minutes.
constexpr int kMaxJpegScans = 500;

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void jpegErrorExit(j_common_ptr info) {
    // The message is formatted and dropped; the decoder reports the failure.
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

void jpegEmitMessage(j_common_ptr info, int level) {
    // Data that ends early would be padded with grey; treat it as the error it is.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        info->err->error_exit(info);
    }
}

void jpegOutputMessage(j_common_ptr) {}

void jpegProgress(j_common_ptr info) {
    if (info->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans) {
        log("lark::Image: JPEG data has more than %d scans", kMaxJpegScans);
        info->err->error_exit(info);
    }
}

struct JpegDecode {
    jpeg_decompress_struct info;
    JpegErrorManager error;
    jpeg_progress_mgr progress;
    unsigned char* pixels = nullptr;
    int64_t length = 0;
    int width = 0;
    int height = 0;
    bool gray = false;
    bool reported = false;
};

// Everything between setjmp and the last libjpeg call; allocations go into
// the state, which the caller releases whether this returns or jumps back.
bool readJpeg(JpegDecode* d, const unsigned char* bytes, int64_t length) {
    if (setjmp(d->error.jump)) {
        return false;
    }
    jpeg_create_decompress(&d->info);
    d->progress.progress_monitor = jpegProgress;
    d->info.progress = &d->progress;
    jpeg_mem_src(&d->info, bytes, static_cast<unsigned long>(length));
    jpeg_read_header(&d->info, TRUE);

    if (!imageSizeAllowed(d->info.image_width, d->info.image_height, "JPEG")) {
        d->reported = true;
        return false;
    }
    d->gray = d->info.jpeg_color_space == JCS_GRAYSCALE;
    if (!d->gray) {
        d->info.out_color_space = JCS_RGB;
    }
    jpeg_start_decompress(&d->info);

    const int64_t width = d->info.output_width, height = d->info.output_height;
    const int components = d->info.output_components;
    if (!imageSizeAllowed(width, height, "JPEG") || components != (d->gray ? 1 : 3)) {
        d->reported = true;
        return false;
    }
    const int64_t stride = width * components;
    d->pixels = static_cast<unsigned char*>(malloc(size_t(stride * height)));
    if (!d->pixels) {
        log("lark::Image: no memory for a JPEG image of %lld x %lld pixels", (long long)width,
            (long long)height);
        d->reported = true;
        return false;
    }
    while (d->info.output_scanline < d->info.output_height) {
        JSAMPROW row = d->pixels + int64_t(d->info.output_scanline) * stride;
        if (jpeg_read_scanlines(&d->info, &row, 1) != 1) {
            return false;
        }
    }
    // Reads up to the end marker, so that data cut short is noticed.
    jpeg_finish_decompress(&d->info);

    d->width = int(width);
    d->height = int(height);
    d->length = stride * height;
    return true;
}

} // namespace

bool Image::decodeJPEG(const unsigned char* bytes, int64_t length) {
    JpegDecode d{};
    d.info.err = jpeg_std_error(&d.error.pub);
    d.error.pub.error_exit = jpegErrorExit;
    d.error.pub.emit_message = jpegEmitMessage;
    d.error.pub.output_message = jpegOutputMessage;

    const bool ok = readJpeg(&d, bytes, length);
    jpeg_destroy_decompress(&d.info);
    if (!ok) {
        free(d.pixels);
        if (!d.reported) {
            log("lark::Image: JPEG data could not be decoded");
        }
        return false;
    }
    _data = d.pixels;
    _dataLength = d.length;
    _width = d.width;
    _height = d.height;
    _renderFormat = d.gray ? PixelFormat::L8 : PixelFormat::RGB888;
    _premultipliedAlpha = false;
    return true;
}

} // namespace lark
