/*
 * Maps each uploadable pixel format to the GL internal format, format and type used to upload it,
 * with its bits per pixel and its compressed and alpha flags. The table is built on the first call
 * to pixelFormatDescriptors and never changes; findPixelFormatDescriptor looks formats up in it
 * and gives null for any format without an entry, such as ETC, S3TC or ATC.
 */
#include "rendering/PixelFormat.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace lark {

namespace {
// Used as the GL format and type of the four PVRTC entries, whose data is uploaded by internal
// format alone.
constexpr uint32_t kNotForGL = 0xFFFFFFFFu;

std::map<PixelFormat, PixelFormatDescriptor> buildTable() {
    using F = PixelFormat;
    return {
        {F::BGRA8888, {GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 32, false, true}},
        {F::RGBA8888, {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, true}},
        {F::RGB888, {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, false}},
        {F::RGB565, {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, false}},
        {F::A8, {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, false}},
        {F::L8, {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, false}},
        {F::LA88, {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, true}},
        {F::RGBA4444, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, true}},
        {F::RGBA5551, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, true}},
        {F::PVRTC4, {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, kNotForGL, kNotForGL, 4, true, false}},
        {F::PVRTC4A, {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, kNotForGL, kNotForGL, 4, true, true}},
        {F::PVRTC2, {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, kNotForGL, kNotForGL, 2, true, false}},
        {F::PVRTC2A, {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, kNotForGL, kNotForGL, 2, true, true}},
    };
}
} // namespace

const std::map<PixelFormat, PixelFormatDescriptor>& pixelFormatDescriptors() {
    // A function-local static, so the table is built once, on the first call, even under
    // concurrent first calls, and the returned reference lasts for the whole program.
    static const std::map<PixelFormat, PixelFormatDescriptor> table = buildTable();
    return table;
}

const PixelFormatDescriptor* findPixelFormatDescriptor(PixelFormat format) {
    const auto& table = pixelFormatDescriptors();
    auto it = table.find(format);
    return it == table.end() ? nullptr : &it->second;
}

} // namespace lark
