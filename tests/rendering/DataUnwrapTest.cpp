/*
 * Tests for lark::DataUnwrap: recognising gzip and LKZ wrappers by their first bytes, inflating
 * zlib and gzip streams into a malloc'd buffer that grows from a size hint, stopping at a 256 MiB
 * cap, and unwrapping LKZ files whose header fields decide whether the payload is accepted. The
 * inputs are built with zlib directly. compressText deflates a string in one call, deflateZeros
 * streams a long run of zeros in chunks, and lkz puts a 16-byte header before a zlib body. Every
 * failing call must leave the output pointer null, so the tests first seed it with a non-null
 * value to show that it gets written.
 */
#include "rendering/DataUnwrap.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace unwrap = lark::DataUnwrap;

// The cap in bytes, 268435456. The bomb stream and the "length over 256 MiB" header both use kCap
// + 1, one byte past it.
constexpr int64_t kCap = int64_t(256) * 1024 * 1024;

// A gzip (windowBits 31) or zlib (15) stream of `zeros` zero bytes, made
// without holding them all in memory.
std::vector<unsigned char> deflateZeros(int64_t zeros, int windowBits) {
    // Compression level 1 keeps this fast, since the bomb feeds it over 256 MiB of zeros.
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, 1, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<unsigned char> in(1 << 20, 0), out;
    unsigned char buffer[1 << 16];
    int64_t left = zeros;
    int flush = Z_NO_FLUSH;
    // The same 1 MiB block of zeros is fed again and again, so memory stays flat. Only the pass
    // that uses up `left` asks for Z_FINISH.
    do {
        const int64_t n = left < int64_t(in.size()) ? left : int64_t(in.size());
        left -= n;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        s.next_in = in.data();
        s.avail_in = uInt(n);
        // The output is drained while the 64 KiB buffer comes back completely full. A full buffer
        // can mean deflate still has output pending.
        do {
            s.next_out = buffer;
            s.avail_out = sizeof buffer;
            deflate(&s, flush);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - s.avail_out));
        } while (s.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&s);
    return out;
}

std::vector<unsigned char> compressText(const std::string& text, int windowBits) {
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound plus some slack leaves room for the whole stream, so one Z_FINISH call can
    // finish it. The vector is then cut to total_out.
    std::vector<unsigned char> out(deflateBound(&s, uLong(text.size())) + 32);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    s.avail_in = uInt(text.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// A fixed letter sequence, letter (7i + i / 13) mod 26. For example i = 0, 1 and 2 give 'a', 'h'
// and 'o'. The expected output can always be rebuilt from n alone.
std::string repeated(size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        text += char('a' + (i * 7 + i / 13) % 26);
    }
    return text;
}

TEST(DataUnwrap, RecognisesWrappersByTheirFirstBytes) {
    // An LKZ header is 16 bytes starting "LKZ". The fourth byte '!' or 'p' is recognised and 'x'
    // is not, and 15 bytes are too few. Gzip needs both bytes 0x1F 0x8B, and a null pointer is
    // refused.
    const std::vector<unsigned char> lkz16 = {'L', 'K', 'Z', '!', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<unsigned char> lkzp = lkz16;
    lkzp[3] = 'p';
    std::vector<unsigned char> lkzOther = lkz16;
    lkzOther[3] = 'x';
    const unsigned char gzip[] = {0x1F, 0x8B};
    EXPECT_TRUE(unwrap::isGzipData(gzip, 2));
    EXPECT_FALSE(unwrap::isGzipData(gzip, 1));
    EXPECT_TRUE(unwrap::isLkzData(lkz16.data(), 16));
    EXPECT_TRUE(unwrap::isLkzData(lkzp.data(), 16));
    EXPECT_FALSE(unwrap::isLkzData(lkz16.data(), 15));
    EXPECT_FALSE(unwrap::isLkzData(lkzOther.data(), 16));
    EXPECT_FALSE(unwrap::isGzipData(nullptr, 2));
}

TEST(DataUnwrap, InflatesGzipAndZlibStreamsGrowingTheBuffer) {
    const std::string text = repeated(100000);
    for (int windowBits : {15, 31}) {
        SCOPED_TRACE(windowBits);
        const auto packed = compressText(text, windowBits);
        unsigned char* out = nullptr;
        // A first buffer of 1000 bytes has to double seven times.
        const int64_t n = unwrap::inflateWithSizeHint(packed.data(), int64_t(packed.size()), &out, 1000);
        ASSERT_EQ(n, int64_t(text.size()));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(n)), text);
        free(out);

        // Any stream cut short fails and leaves no buffer.
        for (size_t cut : {size_t(1), packed.size() / 2, packed.size() - 1}) {
            // The seed is a non-null value, so the EXPECT below shows the failure path really
            // stores nullptr.
            unsigned char* partial = reinterpret_cast<unsigned char*>(1);
            EXPECT_EQ(unwrap::inflateGzip(packed.data(), int64_t(cut), &partial), 0) << cut;
            EXPECT_EQ(partial, nullptr);
        }
    }
}

TEST(DataUnwrap, InflationStopsAt256MiB) {
    // One byte more than the cap; a few hundred kilobytes on the wire.
    const auto bomb = deflateZeros(kCap + 1, 31);
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    // inflateGzip reports failure as 0 bytes, not as a partial buffer, once output would pass the
    // cap.
    EXPECT_EQ(unwrap::inflateGzip(bomb.data(), int64_t(bomb.size()), &out), 0);
    EXPECT_EQ(out, nullptr);
}

// An LKZ file: the header fields, then a zlib stream of the payload.
std::vector<unsigned char> lkz(char kind, int type, int version, uint32_t length,
                               const std::string& payload) {
    // Layout: "LKZ", the kind byte, a big-endian 16-bit type, a big-endian 16-bit version, four
    // zero bytes, then a big-endian 32-bit length. For example, length 5000 is written as 0, 0,
    // 0x13, 0x88.
    std::vector<unsigned char> out = {'L',
                                      'K',
                                      'Z',
                                      static_cast<unsigned char>(kind),
                                      static_cast<unsigned char>(type >> 8),
                                      static_cast<unsigned char>(type),
                                      static_cast<unsigned char>(version >> 8),
                                      static_cast<unsigned char>(version),
                                      0,
                                      0,
                                      0,
                                      0,
                                      static_cast<unsigned char>(length >> 24),
                                      static_cast<unsigned char>(length >> 16),
                                      static_cast<unsigned char>(length >> 8),
                                      static_cast<unsigned char>(length)};
    const auto body = compressText(payload, 15);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(DataUnwrap, LkzHeaderDecidesWhatIsUnwrapped) {
    const std::string payload = repeated(5000);
    const uint32_t size = uint32_t(payload.size());
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        bool ok;
    };
    auto cut = [](std::vector<unsigned char> v, size_t n) {
        v.resize(n);
        return v;
    };
    // Only kind '!' with versions 0 or 2, type 0 and a length equal to the inflated size passes. A
    // wrong length either way, zero, over the cap, a cut stream, a header with no body, kind 'p'
    // and other magic all fail.
    const std::vector<Case> cases = {
        {"version 0", lkz('!', 0, 0, size, payload), true},
        {"version 2", lkz('!', 0, 2, size, payload), true},
        {"version 3", lkz('!', 0, 3, size, payload), false},
        {"compression type 1", lkz('!', 1, 0, size, payload), false},
        {"length claims more", lkz('!', 0, 0, size + 1, payload), false},
        {"length claims less", lkz('!', 0, 0, size - 1, payload), false},
        {"length of zero", lkz('!', 0, 0, 0, payload), false},
        {"length over 256 MiB", lkz('!', 0, 0, uint32_t(kCap + 1), payload), false},
        {"stream cut short", cut(lkz('!', 0, 0, size, payload), 40), false},
        {"header alone", cut(lkz('!', 0, 0, size, payload), 16), false},
        {"enciphered, version 1", lkz('p', 0, 1, size, payload), false},
        {"other magic", lkz('?', 0, 0, size, payload), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        const int64_t n = unwrap::unwrapLkz(c.bytes.data(), int64_t(c.bytes.size()), &out);
        if (c.ok) {
            ASSERT_EQ(n, int64_t(size));
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(n)), payload);
        } else {
            // unwrapLkz signals failure with -1, unlike inflateGzip's 0.
            EXPECT_EQ(n, -1);
            EXPECT_EQ(out, nullptr);
        }
        // free does nothing with nullptr, so both branches release the buffer the same way.
        free(out);
    }
}

} // namespace
