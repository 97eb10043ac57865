/*
 * Encodes tightly packed 8-bit pixel rows into PNG or JPEG bytes in memory with libpng and
 * libjpeg, and writes a byte vector to disk through writeFileAtomically. Each encoder clears the
 * output vector and checks its arguments. It then builds the library's write state with callbacks
 * that append encoded bytes to that vector, and runs the write under a setjmp guard. Library
 * errors, and out-of-memory in the append callbacks, longjmp back to that guard, and the encoder
 * returns false. The library state is destroyed on both paths, and the vector is cleared again on
 * failure, so a false result never leaves partial bytes.
 */
#include "rendering/ImageWriter.h"

#include "core/AtomicFile.h"

#include "core/Log.h"
#include "rendering/libraries/JPEGLibrary.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>

namespace lark {
namespace ImageWriter {

namespace {

// ---- PNG ----

struct PngWrite {
    // The vector that pngWriteData appends to; encodePNG points it at the caller's output before
    // writing.
    std::vector<unsigned char>* out = nullptr;
};

// libpng requires its error handler not to return; this jumps back to the setjmp in writePng and
// drops the message.
void pngWriteError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void pngWriteWarning(png_structp, png_const_charp) {}

// libpng's output callback. bad_alloc is caught here so no C++ exception unwinds through libpng's
// C frames; png_error turns it into the ordinary error longjmp.
void pngWriteData(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngWrite*>(png_get_io_ptr(png));
    try {
        state->out->insert(state->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

// Bytes land directly in memory, so there is nothing to flush.
void pngFlush(png_structp) {}

bool writePng(png_structp png, png_infop info, PngWrite* state, const unsigned char* pixels, int width,
              int height, int channels) {
    // Armed before the first libpng call that can fail. A later error returns here nonzero, and
    // encodePNG still frees both structs.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, state, pngWriteData, pngFlush);
    // Bit depth is 8. Four channels selects RGBA and anything else selects RGB; encodePNG admits
    // only 3 or 4.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Row y starts at y * stride, computed in size_t. Example: width 100 with 4 channels gives a
    // 400-byte stride, so row 3 starts at byte 1200.
    const size_t stride = size_t(width) * size_t(channels);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, const_cast<png_bytep>(pixels + stride * size_t(y)));
    }
    png_write_end(png, nullptr);
    return true;
}

// ---- JPEG ----

constexpr size_t kJpegChunk = 16384;

// All libjpeg state for one encode in one heap block, including a 16 KiB staging chunk.
// info.client_data points back here so the callbacks can find it.
struct JpegWrite {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    jmp_buf jump;
    jpeg_destination_mgr destination;
    unsigned char chunk[kJpegChunk];
    std::vector<unsigned char>* out;
};

JpegWrite* jpegState(j_compress_ptr info) {
    return static_cast<JpegWrite*>(info->client_data);
}

// Replaces libjpeg's default error_exit, which ends the process, with a jump back to the setjmp in
// writeJpeg.
void jpegWriteErrorExit(j_common_ptr info) {
    longjmp(static_cast<JpegWrite*>(info->client_data)->jump, 1);
}

void jpegWriteOutputMessage(j_common_ptr) {}

// Returns false instead of throwing, so the callers can route a failed append into libjpeg's
// error_exit.
bool jpegAppend(JpegWrite* state, size_t count) {
    try {
        state->out->insert(state->out->end(), state->chunk, state->chunk + count);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Called by jpeg_start_compress; it hands libjpeg the whole empty chunk.
void jpegInitDestination(j_compress_ptr info) {
    JpegWrite* state = jpegState(info);
    state->destination.next_output_byte = state->chunk;
    state->destination.free_in_buffer = kJpegChunk;
}

// libjpeg calls this only when the chunk is full, so all kJpegChunk bytes are appended before the
// chunk is handed back. TRUE tells libjpeg the buffer was emptied rather than suspended.
boolean jpegEmptyOutput(j_compress_ptr info) {
    JpegWrite* state = jpegState(info);
    if (!jpegAppend(state, kJpegChunk)) {
        info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    }
    state->destination.next_output_byte = state->chunk;
    state->destination.free_in_buffer = kJpegChunk;
    return TRUE;
}

// Called by jpeg_finish_compress; it appends only the filled part. Example: 4000 bytes still free
// means 16384 - 4000 = 12384 bytes are appended.
void jpegTermDestination(j_compress_ptr info) {
    JpegWrite* state = jpegState(info);
    if (!jpegAppend(state, kJpegChunk - state->destination.free_in_buffer)) {
        info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    }
}

bool writeJpeg(JpegWrite* state, const unsigned char* rgb, int width, int height, int quality) {
    // Set before jpeg_create_compress, so an error at any later step returns false.
    if (setjmp(state->jump)) {
        return false;
    }
    jpeg_create_compress(&state->info);
    // Assigned after jpeg_create_compress, which resets the struct apart from err and client_data.
    state->info.dest = &state->destination;
    state->info.image_width = JDIMENSION(width);
    state->info.image_height = JDIMENSION(height);
    state->info.input_components = 3;
    state->info.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space must be set first.
    jpeg_set_defaults(&state->info);
    // TRUE limits the quantization tables to baseline values.
    jpeg_set_quality(&state->info, quality, TRUE);
    // A 1x1 sampling factor on every component turns off chroma subsampling.
    for (int c = 0; c < state->info.num_components; ++c) {
        state->info.comp_info[c].h_samp_factor = 1;
        state->info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&state->info, TRUE);
    const size_t stride = size_t(width) * 3;
    // jpeg_write_scanlines advances next_scanline by one per call here, which ends the loop after
    // the last row.
    while (state->info.next_scanline < state->info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + stride * state->info.next_scanline);
        jpeg_write_scanlines(&state->info, &row, 1);
    }
    jpeg_finish_compress(&state->info);
    return true;
}

} // namespace

bool encodePNG(const unsigned char* pixels, int width, int height, int channels,
               std::vector<unsigned char>& out) {
    out.clear();
    // out is cleared first, so every rejected call returns with an empty vector.
    if (!pixels || width <= 0 || height <= 0 || (channels != 3 && channels != 4)) {
        return false;
    }
    // The error and warning handlers are installed at creation, so failures inside
    // png_create_info_struct's successors longjmp too.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngWriteError, pngWriteWarning);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    PngWrite state;
    state.out = &out;
    const bool ok = writePng(png, info, &state, pixels, width, height, channels);
    png_destroy_write_struct(&png, &info);
    // A failed write may have appended part of a file.
    if (!ok) {
        out.clear();
    }
    return ok;
}

bool encodeJPEG(const unsigned char* rgb, int width, int height, int quality,
                std::vector<unsigned char>& out) {
    out.clear();
    // Dimensions above 65500 are refused before libjpeg sees them.
    if (!rgb || width <= 0 || height <= 0 || width > 65500 || height > 65500) {
        return false;
    }
    // The JPEG library must be open before any jpeg_ call is made.
    if (!JPEGLibrary::shared().open()) {
        return false;
    }
    // Value-initialised, so every field starts zeroed. nothrow turns an allocation failure into a
    // false result.
    auto* state = new (std::nothrow) JpegWrite();
    if (!state) {
        return false;
    }
    state->out = &out;
    // err and client_data must be set before jpeg_create_compress in writeJpeg, which keeps them.
    state->info.err = jpeg_std_error(&state->error);
    state->error.error_exit = jpegWriteErrorExit;
    state->error.output_message = jpegWriteOutputMessage;
    state->info.client_data = state;
    state->destination.init_destination = jpegInitDestination;
    state->destination.empty_output_buffer = jpegEmptyOutput;
    state->destination.term_destination = jpegTermDestination;
    const bool ok = writeJpeg(state, rgb, width, height, quality);
    // Runs after a failure as well, releasing whatever the compressor allocated.
    jpeg_destroy_compress(&state->info);
    delete state;
    if (!ok) {
        out.clear();
    }
    return ok;
}

// A new file gets mode 0644.
bool writeFileWhole(const std::string& path, const std::vector<unsigned char>& bytes) {
    return writeFileAtomically(path, bytes.data(), bytes.size(), 0644);
}

} // namespace ImageWriter
} // namespace lark
