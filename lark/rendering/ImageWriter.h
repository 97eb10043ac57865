#pragma once

#include <string>
#include <vector>

namespace lark {

/// Encoders behind Image::writeToFile. Pixels are 8-bit channels, rows top
/// first and tightly packed.
namespace ImageWriter {

/// A PNG of 3 (RGB) or 4 (RGBA, straight alpha) channels per pixel.
bool encodePNG(const unsigned char* pixels, int width, int height, int channels,
               std::vector<unsigned char>& out);

/// A baseline JPEG of RGB pixels; quality 1 to 100, chroma at full resolution.
bool encodeJPEG(const unsigned char* rgb, int width, int height, int quality,
                std::vector<unsigned char>& out);

/// Writes the bytes to a temporary file beside the path and renames it over
/// the path, so that the file appears whole or not at all
/// (writeFileAtomically: a link is followed to the file it names, and a
/// folder, a device, a FIFO or a socket is refused, never replaced).
bool writeFileWhole(const std::string& path, const std::vector<unsigned char>& bytes);

} // namespace ImageWriter

} // namespace lark
