// JPEG decoding through libjpeg, from memory.
#include "core/Log.h"
#include "rendering/Image.h"
#include "rendering/ImageLimits.h"
#include "rendering/libraries/JPEGLibrary.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
// jerror.h after jpeglib.h: the message codes.
#include <jerror.h>

namespace lark {

namespace {

// Progressive JPEGs of real pictures have about ten scans. Each scan passes
// over every block of its components, a few bytes of data can describe a scan
// of the largest image, and a pass costs up to a tenth of a baseline decode:
// the scans of a file may visit at most 32 times the blocks of the largest
// image's grey channel (a usual progression of the largest colour picture
// takes 14). The decode then stays within about twice the time of the largest
// baseline picture.
constexpr int kMaxJpegScans = 500;
constexpr int64_t kMaxJpegScanBlocks = 32 * (kMaxImagePixels / 64);

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    bool reported = false; // the reason was logged already
};

void jpegErrorExit(j_common_ptr info) {
    // The message is formatted and dropped; the decoder reports the failure.
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

void jpegEmitMessage(j_common_ptr info, int level) {
    if (level >= 0) {
        return; // trace messages
    }
    // libjpeg warns about damaged data and goes on, padding what is missing with grey
    // or skipping what it cannot read. Only notes about unknown header versions and
    // colour transforms leave the pixels sound.
    const int code = info->err->msg_code;
    if (code == JWRN_ADOBE_XFORM || code == JWRN_JFIF_MAJOR) {
        return;
    }
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    log("lark::Image: JPEG data is damaged: %s", message);
    reinterpret_cast<JpegErrorManager*>(info->err)->reported = true;
    info->err->error_exit(info);
}

void jpegOutputMessage(j_common_ptr) {}

[[noreturn]] void jpegFail(j_decompress_ptr info) {
    reinterpret_cast<JpegErrorManager*>(info->err)->reported = true;
    info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    abort(); // error_exit does not return
}

// Follows the scans as libjpeg reaches them; called before each scan's data is read.
struct JpegProgress {
    jpeg_progress_mgr pub;
    int scan = 0;
    unsigned componentsSeen = 0; // bit i: component i was in some scan
    int64_t blocks = 0;          // blocks visited by the scans so far
};

void jpegProgress(j_common_ptr common) {
    if (!common->is_decompressor) {
        return;
    }
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    auto* progress = reinterpret_cast<JpegProgress*>(info->progress);
    if (info->input_scan_number == progress->scan) {
        return;
    }
    progress->scan = info->input_scan_number;
    if (progress->scan > kMaxJpegScans) {
        log("lark::Image: JPEG data has more than %d scans", kMaxJpegScans);
        jpegFail(info);
    }
    for (int i = 0; i < info->comps_in_scan; ++i) {
        progress->componentsSeen |= 1u << info->cur_comp_info[i]->component_index;
    }
    progress->blocks += int64_t(info->MCUs_per_row) * info->MCU_rows_in_scan * info->blocks_in_MCU;
    if (progress->blocks > kMaxJpegScanBlocks) {
        log("lark::Image: JPEG scans would visit more than %lld blocks", (long long)kMaxJpegScanBlocks);
        jpegFail(info);
    }
}

// An end marker met before every component was scanned in full: libjpeg leaves what was
// not sent at zero, which is grey, without a warning.
bool jpegScansComplete(j_decompress_ptr info, const JpegProgress& progress) {
    if (progress.componentsSeen != (1u << info->num_components) - 1) {
        log("lark::Image: JPEG data ends before every colour component was sent");
        return false;
    }
    if (info->progressive_mode && info->coef_bits) {
        for (int c = 0; c < info->num_components; ++c) {
            for (int k = 0; k < DCTSIZE2; ++k) {
                if (info->coef_bits[c][k] != 0) {
                    log("lark::Image: progressive JPEG data ends before its last scan");
                    return false;
                }
            }
        }
    }
    return true;
}

struct JpegDecode {
    jpeg_decompress_struct info;
    JpegErrorManager error;
    JpegProgress progress;
    unsigned char* pixels = nullptr;
    unsigned char* inkRow = nullptr; // one row of CMYK samples
    int64_t length = 0;
    int width = 0;
    int height = 0;
    bool gray = false;
    bool cmyk = false;
    bool reported = false;
};

// One row of CMYK samples to RGB: each colour is what its ink and the black
// leave of the light, (255 - ink) x (255 - black) / 255, rounded. Files with
// Adobe's marker store every sample inverted (255 - ink), as Adobe writes them.
void cmykRowToRgb(const unsigned char* ink, unsigned char* rgb, int64_t width, bool inverted) {
    auto light = [inverted](unsigned sample) { return inverted ? sample : 255 - sample; };
    for (int64_t x = 0; x < width; ++x, ink += 4, rgb += 3) {
        const unsigned black = light(ink[3]);
        for (int c = 0; c < 3; ++c) {
            const unsigned product = light(ink[c]) * black + 128;
            rgb[c] = static_cast<unsigned char>((product + (product >> 8)) >> 8);
        }
    }
}

// Everything between setjmp and the last libjpeg call; allocations go into
// the state, which the caller releases whether this returns or jumps back.
bool readJpeg(JpegDecode* d, const unsigned char* bytes, int64_t length) {
    if (setjmp(d->error.jump)) {
        return false;
    }
    jpeg_create_decompress(&d->info);
    d->progress.pub.progress_monitor = jpegProgress;
    d->info.progress = &d->progress.pub;
    jpeg_mem_src(&d->info, bytes, static_cast<unsigned long>(length));
    jpeg_read_header(&d->info, TRUE);

    if (!imageSizeAllowed(d->info.image_width, d->info.image_height, "JPEG")) {
        d->reported = true;
        return false;
    }
    // Huffman-coded scans spend at least one bit on every block of every
    // component (its DC value), so the data after the header bounds the
    // picture: a header that declares more blocks than the rest of the file
    // has bits lies, and is refused before libjpeg allocates for it.
    if (!d->info.arith_code) {
        int64_t blocks = 0;
        for (int c = 0; c < d->info.num_components; ++c) {
            blocks += int64_t(d->info.comp_info[c].width_in_blocks) * d->info.comp_info[c].height_in_blocks;
        }
        const int64_t remaining = int64_t(d->info.src->bytes_in_buffer);
        if (blocks > remaining * 8) {
            log("lark::Image: JPEG data of %lld bytes too short for %u x %u pixels", (long long)remaining,
                d->info.image_width, d->info.image_height);
            d->reported = true;
            return false;
        }
    }
    d->gray = d->info.jpeg_color_space == JCS_GRAYSCALE;
    // libjpeg turns CMYK (and Adobe's YCCK) into nothing but CMYK: those
    // rows are read as CMYK and turned into RGB here.
    d->cmyk = d->info.jpeg_color_space == JCS_CMYK || d->info.jpeg_color_space == JCS_YCCK;
    if (d->cmyk) {
        d->info.out_color_space = JCS_CMYK;
    } else if (!d->gray) {
        d->info.out_color_space = JCS_RGB;
    }
    jpeg_start_decompress(&d->info);

    const int64_t width = d->info.output_width, height = d->info.output_height;
    const int components = d->info.output_components;
    if (!imageSizeAllowed(width, height, "JPEG") || components != (d->gray ? 1 : d->cmyk ? 4 : 3)) {
        d->reported = true;
        return false;
    }
    const int64_t stride = width * (d->gray ? 1 : 3);
    d->pixels = static_cast<unsigned char*>(malloc(size_t(stride * height)));
    if (d->cmyk) {
        d->inkRow = static_cast<unsigned char*>(malloc(size_t(width * 4)));
    }
    if (!d->pixels || (d->cmyk && !d->inkRow)) {
        log("lark::Image: no memory for a JPEG image of %lld x %lld pixels", (long long)width,
            (long long)height);
        d->reported = true;
        return false;
    }
    while (d->info.output_scanline < d->info.output_height) {
        unsigned char* out = d->pixels + int64_t(d->info.output_scanline) * stride;
        JSAMPROW row = d->cmyk ? d->inkRow : out;
        if (jpeg_read_scanlines(&d->info, &row, 1) != 1) {
            return false;
        }
        if (d->cmyk) {
            cmykRowToRgb(d->inkRow, out, width, d->info.saw_Adobe_marker);
        }
    }
    if (!jpegScansComplete(&d->info, d->progress)) {
        d->reported = true;
        return false;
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
    if (!JPEGLibrary::shared().open()) {
        return false;
    }
    JpegDecode d{};
    d.info.err = jpeg_std_error(&d.error.pub);
    d.error.pub.error_exit = jpegErrorExit;
    d.error.pub.emit_message = jpegEmitMessage;
    d.error.pub.output_message = jpegOutputMessage;

    const bool ok = readJpeg(&d, bytes, length);
    jpeg_destroy_decompress(&d.info);
    free(d.inkRow);
    if (!ok) {
        free(d.pixels);
        if (!d.reported && !d.error.reported) {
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
