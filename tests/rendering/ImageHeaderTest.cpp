// Hostile headers: a few bytes that declare an enormous picture are refused
// before the decoders allocate for it. The largest single allocation made
// while decoding is watched through the address sanitizer's allocation hooks.
#include "ImageFixtures.h"
#include "rendering/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <dirent.h>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define LARK_TEST_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LARK_TEST_ALLOCATION_HOOKS 1
#endif
#endif

#ifdef LARK_TEST_ALLOCATION_HOOKS
// The sanitizer runtime's allocation hooks (its header is not always installed).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

using lark::Image;

// The largest allocation made on the watching thread while it watches.
thread_local bool tWatching = false;
std::atomic<size_t> gLargest{0};

#ifdef LARK_TEST_ALLOCATION_HOOKS
void onMalloc(const volatile void*, size_t size) {
    if (tWatching && size > gLargest.load()) {
        gLargest = size;
    }
}
void onFree(const volatile void*) {}

bool installHooks() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    return installed;
}
#else
bool installHooks() {
    return false;
}
#endif

// Decodes the bytes and answers the largest allocation made meanwhile.
size_t largestAllocationDecoding(Image& image, const std::vector<unsigned char>& bytes, bool* ok) {
    gLargest = 0;
    tWatching = true;
    *ok = image.initFromEncodedData(bytes.data(), int64_t(bytes.size()));
    tWatching = false;
    return gLargest.load();
}

// Nothing the tables below hold may make a decoder ask for more than this.
constexpr size_t kSmallAllocation = size_t(8) << 20;

std::vector<unsigned char> tgaHeader(int type, int width, int height, int depth,
                                     std::vector<unsigned char> body = {}) {
    // The body's length is read once: read again after the allocation, the
    // optimiser (at -O2 and -O3) no longer ties it to the buffer's size and
    // warns of a copy out of bounds.
    const size_t length = body.size();
    std::vector<unsigned char> b(18 + length, 0);
    b[2] = uint8_t(type);
    b[12] = uint8_t(width), b[13] = uint8_t(width >> 8);
    b[14] = uint8_t(height), b[15] = uint8_t(height >> 8);
    b[16] = uint8_t(depth);
    std::copy_n(body.begin(), length, b.begin() + 18);
    return b;
}

std::vector<unsigned char> lkzHeader(uint32_t length, size_t bodyLength) {
    std::vector<unsigned char> b = {'L', 'K', 'Z', '!', 0, 0, 0, 0, 0, 0, 0, 0};
    for (int shift = 24; shift >= 0; shift -= 8) {
        b.push_back(uint8_t(length >> shift));
    }
    b.insert(b.end(), bodyLength, 0x78);
    return b;
}

TEST(ImageHeaders, HostileHeadersAreRefusedBeforeAllocating) {
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    const std::vector<Case> cases = {
        {"18 bytes of TGA: run-length 8192 x 8192 at 255 bits per pixel", tgaHeader(10, 8192, 8192, 255)},
        {"TGA at 255 bits with a body", tgaHeader(2, 4096, 4096, 255, std::vector<unsigned char>(64, 1))},
        {"run-length TGA of 8192 x 8192 from one packet", tgaHeader(10, 8192, 8192, 32, {0xFF, 1, 2, 3, 4})},
        {"TGA of 8192 x 8192 with six pixels",
         tgaHeader(2, 8192, 8192, 32, std::vector<unsigned char>(24, 1))},
        {"grey TGA of 16 bits", tgaHeader(3, 8192, 8192, 16, std::vector<unsigned char>(64, 1))},
        {"LKZ of 256 MiB from 20 bytes", lkzHeader(uint32_t(256) << 20, 20)},
        {"LKZ of 1 MiB from 100 bytes", lkzHeader(uint32_t(1) << 20, 100)},
        {"random bytes, tried as TGA",
         std::vector<unsigned char>{0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0x00, 0x42}},
    };
    const bool watching = installHooks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        bool ok = true;
        const size_t largest = largestAllocationDecoding(image, c.bytes, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(image.getData(), nullptr);
        EXPECT_EQ(image.getWidth(), 0);
        if (watching) {
            EXPECT_LE(largest, kSmallAllocation);
        }
    }
    if (!watching) {
        GTEST_SKIP() << "allocations are watched only under the address sanitizer";
    }
}

// Every file of the hostile fixtures (they lie about sizes, counts and
// offsets) is decoded without a large allocation, whatever the outcome.
TEST(ImageHeaders, HostileFixturesAllocateLittle) {
    if (!installHooks()) {
        GTEST_SKIP() << "allocations are watched only under the address sanitizer";
    }
    const std::string folder = lark::test::fixtures::imagePath("hostile");
    DIR* dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr) << folder;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            names.push_back(entry->d_name);
        }
    }
    closedir(dir);
    ASSERT_GE(names.size(), 20u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Image image;
        bool ok = false;
        const auto bytes = lark::test::fixtures::readFile(folder + "/" + name);
        ASSERT_FALSE(bytes.empty());
        EXPECT_LE(largestAllocationDecoding(image, bytes, &ok), kSmallAllocation);
    }
}

} // namespace
