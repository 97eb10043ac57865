#include "core/Base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

const char kIncomplete[] = "base64Decode: encoding incomplete: at least 2 bits missing";
const char kFailed[] = "Base64Utils: error decoding";

TEST(Base64, DecodesAndReportsIncompleteInput) {
    struct Case {
        const char* name;
        std::string input;
        bool fails;
        std::string bytes;
    };
    const Case cases[] = {
        {"full group", "QUJD", false, "ABC"},
        {"two digits and padding", "QQ==", false, "A"},
        {"two digits and one =", "QQ=", false, "A"},
        {"three digits and padding", "QUI=", false, "AB"},
        {"two digits, no =, dropped", "QQ", false, ""},
        {"three digits, no =, dropped", "QUJDQUI", false, "ABC"},
        {"line feeds and blanks skipped", "QU\nJD\r\n QU\tI=", false, "ABCAB"},
        {"zero byte skipped", std::string("QU\0JD", 5), false, "ABC"},
        {"reading stops at the first =", "QQ==QUJD", false, "A"},
        {"= at once", "=QUJD", false, ""},
        {"empty", "", false, ""},
        {"all byte values", "AP8Af/+A", false, std::string("\x00\xff\x00\x7f\xff\x80", 6)},
        {"url alphabet is not ours", "-_-_", false, ""},
        {"one digit then =", "Q=", true, ""},
        {"one digit after a group then =", "QUJDQ==", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char* out = nullptr;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int length = lark::base64Decode(reinterpret_cast<const unsigned char*>(c.input.data()),
                                        static_cast<unsigned>(c.input.size()), &out);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(length, static_cast<int>(c.bytes.size()));
        if (c.fails) {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(err, kIncomplete);
            EXPECT_EQ(printed, kFailed);
        } else {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), length), c.bytes);
            EXPECT_EQ(err, "");
            EXPECT_EQ(printed, "");
        }
        free(out);
    }
}

// Every length of input fits the buffer, including the worst case of digits
// with nothing to skip (AddressSanitizer guards the writes).
TEST(Base64, NeverWritesPastItsBuffer) {
    const std::string group = "/+/+";
    for (size_t length = 0; length < 64; ++length) {
        SCOPED_TRACE(length);
        std::string input;
        while (input.size() < length) {
            input += group;
        }
        input.resize(length);
        for (const std::string& text : {input, input + "="}) {
            unsigned char* out = nullptr;
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            int written = lark::base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                             static_cast<unsigned>(text.size()), &out);
            testing::internal::GetCapturedStderr();
            testing::internal::GetCapturedStdout();
            const size_t digits = length;
            const bool padded = text.size() > length;
            const bool lone = padded && digits % 4 == 1;
            const size_t tail = padded && digits % 4 > 1 ? digits % 4 - 1 : 0;
            EXPECT_EQ(written, lone ? 0 : static_cast<int>(digits / 4 * 3 + tail));
            free(out);
        }
    }
}

// Sized in single precision, the buffer for this many digits would be one
// byte short of the 16777221 bytes they decode to.
TEST(Base64, LongInputFitsItsBuffer) {
    const std::string input(22369628, 'A');
    unsigned char* out = nullptr;
    int written =
        lark::base64Decode(reinterpret_cast<const unsigned char*>(input.data()), input.size(), &out);
    EXPECT_EQ(written, 16777221);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[written - 1], 0);
    free(out);
}

} // namespace
