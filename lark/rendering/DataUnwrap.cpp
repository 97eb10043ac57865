/*
 * Turns gzip or zlib streams and LKZ-wrapped image data into malloc'd buffers. inflateGzip passes
 * through inflateWithSizeHint to inflateToBuffer, which starts with a given size and doubles its
 * output buffer up to kMaxInflatedBytes. unwrapLkz checks the 16-byte header, deciphers a private
 * copy of "LKZp" data with decipherLkz, then inflates with a single uncompress call into a buffer
 * of exactly the declared length. The key and its derived key stream are process-wide state behind
 * one mutex: setLkzKey replaces the key and empties the stream, and the next decipherLkz rebuilds
 * it.
 */
#include "rendering/DataUnwrap.h"

#include "core/Log.h"
#include "rendering/ImageLimits.h"

#include <zlib.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace lark {
namespace DataUnwrap {

namespace {

// First output size for gzip. inflateToBuffer doubles from here, so 256 KiB becomes 512 KiB, then
// 1 MiB and so on, until the data fits or the ceiling is reached.
constexpr int64_t kGzipFirstBufferSize = 262144;
// Bytes before the zlib stream: 4 magic, 2 type, 2 version, 4 reserved and 4 uncompressed length.
constexpr int64_t kLkzHeaderSize = 16;
// Words in the key stream. Body words past this count reuse it from the start (word % 1024).
constexpr size_t kKeyStreamWords = 1024;

// Big-endian readers for header fields; p must have 2 or 4 readable bytes.
uint32_t readBigEndian16(const unsigned char* p) {
    return (uint32_t(p[0]) << 8) | p[1];
}

uint32_t readBigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The key of enciphered LKZ bodies and the key stream derived from it on first use.
struct LkzKey {
    // Guards every field below. setLkzKey and decipherLkz each hold it for their whole run.
    std::mutex mutex;
    // Set only by setLkzKey. decipherLkz refuses to run while it is false.
    bool registered = false;
    std::array<uint32_t, 4> key{};
    // Empty until the first decipherLkz after a key is set. setLkzKey clears it, so a new key
    // never reuses an old stream.
    std::vector<uint32_t> stream;
};

// A function-local static, so the key exists from the first call on and its construction is
// thread-safe under C++11.
LkzKey& lkzKey() {
    static LkzKey instance;
    return instance;
}

// XXTEA encryption of n words in place.
void xxteaEncrypt(uint32_t* v, size_t n, const std::array<uint32_t, 4>& key) {
    // XXTEA's round constant; sum grows by it once per round.
    constexpr uint32_t kDelta = 0x9E3779B9u;
    // XXTEA needs at least two words, so shorter input is left unchanged.
    if (n < 2) {
        return;
    }
    // Round count: for the 1024-word key stream, 52 / 1024 is 0, which gives 6 rounds.
    unsigned rounds = 6 + 52 / unsigned(n);
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    do {
        sum += kDelta;
        // e, together with the low two bits of p, picks which key word each position mixes in.
        unsigned e = (sum >> 2) & 3;
        size_t p = 0;
        uint32_t y;
        for (; p < n - 1; ++p) {
            y = v[p + 1];
            z = v[p] +=
                (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
        }
        // The last word wraps around to mix with the first word, which has already been updated
        // this round.
        y = v[0];
        z = v[n - 1] +=
            (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
    } while (--rounds);
}

// Deciphers an LKZp body in place. False when no key is registered.
bool decipherLkz(unsigned char* bytes, int64_t length) {
    LkzKey& k = lkzKey();
    // The lock covers both building the stream and applying it, so a concurrent setLkzKey cannot
    // swap the stream in the middle of a body.
    std::lock_guard<std::mutex> lock(k.mutex);
    if (!k.registered) {
        return false;
    }
    // Built lazily once per registered key: the words 0..1023 encrypted together as one XXTEA
    // block.
    if (k.stream.empty()) {
        k.stream.resize(kKeyStreamWords);
        for (size_t i = 0; i < kKeyStreamWords; ++i) {
            k.stream[i] = uint32_t(i);
        }
        xxteaEncrypt(k.stream.data(), k.stream.size(), k.key);
    }
    size_t word = 0;
    // Starts at byte 12, so it covers the length field and the zlib stream. Only whole words are
    // XOR-ed, and a trailing 1 to 3 bytes stay as they are. Example: length 22 deciphers bytes
    // 12-15 and 16-19 and leaves bytes 20-21.
    for (int64_t at = 12; at + 4 <= length; at += 4, ++word) {
        uint32_t s = k.stream[word % kKeyStreamWords];
        for (int b = 0; b < 4; ++b) {
            // Each stream word is applied little-endian: its low byte goes to bytes[at].
            bytes[at + b] ^= static_cast<unsigned char>(s >> (8 * b));
        }
    }
    return true;
}

} // namespace

bool isGzipData(const unsigned char* bytes, int64_t length) {
    return bytes && length >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

// The 16-byte minimum is checked here, so the header reads in unwrapLkz stay in bounds.
bool isLkzData(const unsigned char* bytes, int64_t length) {
    return bytes && length >= kLkzHeaderSize && bytes[0] == 'L' && bytes[1] == 'K' && bytes[2] == 'Z' &&
           (bytes[3] == '!' || bytes[3] == 'p');
}

int inflateToBuffer(const unsigned char* bytes, int64_t length, unsigned char** out, int64_t* outLength,
                    int64_t bufferSize) {
    *out = nullptr;
    *outLength = 0;
    // Rejects non-positive sizes and input too large for zlib's 32-bit avail_in; *out stays null.
    if (!bytes || length <= 0 || length > int64_t(UINT_MAX) || bufferSize <= 0) {
        return Z_DATA_ERROR;
    }
    // A first size above the ceiling is cut down to it, so the buffer never grows past
    // kMaxInflatedBytes.
    if (bufferSize > kMaxInflatedBytes) {
        bufferSize = kMaxInflatedBytes;
    }
    *out = static_cast<unsigned char*>(malloc(size_t(bufferSize)));
    if (!*out) {
        return Z_MEM_ERROR;
    }

    z_stream stream;
    memset(&stream, 0, sizeof stream);
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = uInt(length);
    stream.next_out = *out;
    stream.avail_out = uInt(bufferSize);
    // 15 window bits, plus 32 to accept a zlib or a gzip header.
    int err = inflateInit2(&stream, 15 + 32);
    if (err != Z_OK) {
        return err;
    }

    for (;;) {
        err = inflate(&stream, Z_NO_FLUSH);
        // Only Z_STREAM_END counts as success; callers receive it as Z_OK.
        if (err == Z_STREAM_END) {
            err = Z_OK;
            break;
        }
        // Preset dictionaries are not supported, so such a stream counts as bad data.
        if (err == Z_NEED_DICT) {
            err = Z_DATA_ERROR;
        }
        if (err == Z_DATA_ERROR || err == Z_MEM_ERROR || err == Z_STREAM_ERROR) {
            break;
        }
        // The output buffer is full: it grows unless it is already at the ceiling, which is
        // reported as Z_MEM_ERROR.
        if (stream.avail_out == 0) {
            if (bufferSize >= kMaxInflatedBytes) {
                log("lark::DataUnwrap: inflated data exceeds %lld bytes", (long long)kMaxInflatedBytes);
                err = Z_MEM_ERROR;
                break;
            }
            // Doubles, clamped to the ceiling, so the last step may grow by less than double.
            int64_t newSize = bufferSize * 2 > kMaxInflatedBytes ? kMaxInflatedBytes : bufferSize * 2;
            auto* grown = static_cast<unsigned char*>(realloc(*out, size_t(newSize)));
            if (!grown) {
                err = Z_MEM_ERROR;
                break;
            }
            *out = grown;
            // Output resumes after the bytes already written, which realloc preserved; bufferSize
            // still holds the old size at this point.
            stream.next_out = grown + bufferSize;
            stream.avail_out = uInt(newSize - bufferSize);
            bufferSize = newSize;
        } else if (stream.avail_in == 0 || err == Z_BUF_ERROR) {
            // The input ended before the stream did.
            err = Z_DATA_ERROR;
            break;
        }
    }
    *outLength = int64_t(stream.total_out);
    // Runs on every path after a successful init, errors included, so zlib's state is freed. The
    // output buffer is left to the caller.
    inflateEnd(&stream);
    return err;
}

int64_t inflateWithSizeHint(const unsigned char* bytes, int64_t length, unsigned char** out,
                            int64_t firstSize) {
    int64_t outLength = 0;
    int err = inflateToBuffer(bytes, length, out, &outLength, firstSize);
    // An empty result also counts as failure, but only a real zlib error is logged.
    if (err != Z_OK || outLength <= 0) {
        if (err != Z_OK) {
            log("lark::DataUnwrap: could not inflate data (zlib error %d)", err);
        }
        // free(nullptr) does nothing, which covers the case where inflateToBuffer failed before
        // allocating.
        free(*out);
        *out = nullptr;
        return 0;
    }
    return outLength;
}

int64_t inflateGzip(const unsigned char* bytes, int64_t length, unsigned char** out) {
    return inflateWithSizeHint(bytes, length, out, kGzipFirstBufferSize);
}

int64_t unwrapLkz(const unsigned char* bytes, int64_t length, unsigned char** out) {
    *out = nullptr;
    // Magic and minimum length are checked before any header field is read.
    if (!isLkzData(bytes, length)) {
        log("lark::DataUnwrap: not LKZ data");
        return -1;
    }
    const bool enciphered = bytes[3] == 'p';
    const uint32_t type = readBigEndian16(bytes + 4);
    const uint32_t version = readBigEndian16(bytes + 6);
    // Only compression type 0 is accepted. Plain data allows versions up to 2; enciphered data
    // allows only version 0.
    if (type != 0 || version > (enciphered ? 0u : 2u)) {
        log("lark::DataUnwrap: LKZ data of compression type %u, version %u is not supported", type, version);
        return -1;
    }

    // The caller's bytes are const, so an enciphered body is deciphered in a private copy, and
    // body then points at that copy.
    std::vector<unsigned char> deciphered;
    const unsigned char* body = bytes;
    if (enciphered) {
        deciphered.assign(bytes, bytes + length);
        if (!decipherLkz(deciphered.data(), length)) {
            log("lark::DataUnwrap: enciphered LKZ data but no key is registered");
            return -1;
        }
        body = deciphered.data();
    }

    // Read after deciphering, because in LKZp data everything from byte 12 on is enciphered.
    const uint32_t expected = readBigEndian32(body + 12);
    if (expected == 0 || int64_t(expected) > kMaxInflatedBytes) {
        log("lark::DataUnwrap: LKZ length %u is not acceptable", expected);
        return -1;
    }
    // Rejects a length the body could not reach even at deflate's best ratio, before anything is
    // allocated. A 100-byte body may claim at most 100 x kDeflateMaxRatio bytes.
    if (int64_t(expected) > (length - kLkzHeaderSize) * kDeflateMaxRatio) {
        log("lark::DataUnwrap: LKZ body of %lld bytes cannot inflate to %u",
            (long long)(length - kLkzHeaderSize), expected);
        return -1;
    }
    auto* buffer = static_cast<unsigned char*>(malloc(expected));
    if (!buffer) {
        log("lark::DataUnwrap: no memory for %u bytes of LKZ data", expected);
        return -1;
    }
    // uncompress takes the buffer size and returns the size produced. Anything other than the
    // exact declared length is rejected, so a short stream also fails.
    uLongf produced = expected;
    int err = uncompress(buffer, &produced, body + kLkzHeaderSize, uLong(length - kLkzHeaderSize));
    if (err != Z_OK || produced != expected) {
        log("lark::DataUnwrap: LKZ data does not inflate to its %u bytes", expected);
        free(buffer);
        return -1;
    }
    *out = buffer;
    return expected;
}

// Replaces any earlier key. Clearing the stream makes the next decipherLkz rebuild it under the
// new key.
void setLkzKey(uint32_t part1, uint32_t part2, uint32_t part3, uint32_t part4) {
    LkzKey& k = lkzKey();
    std::lock_guard<std::mutex> lock(k.mutex);
    k.key = {part1, part2, part3, part4};
    k.registered = true;
    k.stream.clear();
}

} // namespace DataUnwrap
} // namespace lark
