#pragma once

#include <cstdint>

namespace lark {

/// Unwrapping of compressed image data: gzip streams and the engine's LKZ
/// wrapper. Every function that hands out a buffer allocates it with malloc;
/// the caller frees it. No function inflates more than 256 MiB.
///
/// LKZ layout (16-byte header, big-endian fields):
///   "LKZ!" or "LKZp" | compression type (16 bits, 0 = zlib) | version (16 bits)
///   | reserved (32 bits) | uncompressed length (32 bits) | zlib stream ...
/// "LKZp" bodies are enciphered: from byte 12 on, every whole little-endian
/// 32-bit word is XOR-ed with the next word of a 1024-word key stream (cyclic),
/// which is the sequence 0, 1, ..., 1023 encrypted as one block with XXTEA
/// under the registered 128-bit key.
namespace DataUnwrap {

/// At least 2 bytes beginning 0x1F 0x8B.
bool isGzipData(const unsigned char* bytes, int64_t length);

/// At least 16 bytes beginning "LKZ!" or "LKZp".
bool isLkzData(const unsigned char* bytes, int64_t length);

/// Inflates a gzip (or zlib) stream into a new buffer stored in *out.
/// Returns the inflated length; 0 with *out null on any failure.
int64_t inflateGzip(const unsigned char* bytes, int64_t length, unsigned char** out);

/// Unwraps LKZ data into a new buffer stored in *out. Returns the uncompressed
/// length; -1 with *out null when the header is not accepted, no key is
/// registered for an enciphered body, or the stream does not inflate to exactly
/// the length the header gives.
int64_t unwrapLkz(const unsigned char* bytes, int64_t length, unsigned char** out);

/// inflateToBuffer starting with a buffer of firstSize bytes. Returns the
/// inflated length; on any error frees the buffer, sets *out to null and
/// returns 0.
int64_t inflateWithSizeHint(const unsigned char* bytes, int64_t length, unsigned char** out,
                            int64_t firstSize);

/// Inflates a zlib or gzip stream (detected by its header) into a malloc'd
/// buffer of bufferSize bytes that doubles when full, up to 256 MiB. Stores the
/// buffer in *out (also on failure, when one was allocated) and the produced
/// length in *outLength. Returns Z_OK on success, else a zlib error code.
int inflateToBuffer(const unsigned char* bytes, int64_t length, unsigned char** out, int64_t* outLength,
                    int64_t bufferSize);

/// Registers the 128-bit key of enciphered LKZ bodies for the whole process.
void setLkzKey(uint32_t part1, uint32_t part2, uint32_t part3, uint32_t part4);

} // namespace DataUnwrap

} // namespace lark
