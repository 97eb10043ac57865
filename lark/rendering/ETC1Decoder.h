#pragma once

#include <cstdint>

namespace lark {

/// Decodes one 8-byte ETC1 block into 4 x 4 pixels of three bytes R, G, B
/// (48 bytes, rows of four pixels, top row first).
void etc1DecodeBlock(const uint8_t* block, uint8_t* pixels);

/// Writes one sub-block of a block: base colour `base` (R, G, B), codeword
/// table `table` (0-7), the block's pixel indices and the flip bit; the
/// second sub-block when `second` is set.
void etc1DecodeSubblock(uint8_t* pixels, const int base[3], int table, uint32_t indices, bool flip,
                        bool second);

/// Decodes ETC1 blocks covering a width x height image padded to multiples
/// of 4, writing only the pixels inside it: `pixelSize` 3 (R, G, B) or 2
/// (RGB565, low byte first), rows `stride` bytes apart. 0, or -1 for another
/// pixel size. `blocks` must hold ((width + 3) / 4) x ((height + 3) / 4)
/// blocks of 8 bytes.
int etc1DecodeImage(const uint8_t* blocks, uint8_t* output, int width, int height, int pixelSize, int stride);

/// The 16-byte PKM header of an ETC1 file: "PKM 10", format 0, and padded
/// sizes that round the image sizes up by less than a block. `length` is how
/// many bytes may be read.
bool pkmIsValid(const uint8_t* header, int64_t length);
int pkmWidth(const uint8_t* header);
int pkmHeight(const uint8_t* header);

} // namespace lark
