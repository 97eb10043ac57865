/*
 * Checks lark::base64Decode on inline cases, on every input length up to 63, on one very long
 * input and on a reference table read from the test data folder. Each call captures stdout and
 * stderr so the printed diagnostics can be compared. Each returned buffer is released with free. A
 * refused input is expected to give length 0, a null buffer, its reason on stderr and kFailed on
 * stdout.
 */
#include "core/Base64.h"

#include <gtest/gtest.h>

#include "support/TempFolder.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// Exact reasons expected on stderr; kFailed is the text expected on stdout for every refused input
// in this file.
const char kIncomplete[] = "base64Decode: encoding incomplete: at least 2 bits missing";
const char kAfterPadding[] = "base64Decode: data after the padding";
const char kFailed[] = "Base64Utils: error decoding";

TEST(Base64, DecodesAndReportsIncompleteInput) {
    struct Case {
        const char* name;
        std::string input;
        const char* fails; // the reason printed, or null
        std::string bytes;
    };
    // Each refused case lists empty bytes, so the length check below also demands 0 for it.
    const Case cases[] = {
        {"full group", "QUJD", nullptr, "ABC"},
        {"two digits and padding", "QQ==", nullptr, "A"},
        {"two digits and one =", "QQ=", nullptr, "A"},
        {"three digits and padding", "QUI=", nullptr, "AB"},
        {"two digits without padding", "QQ", nullptr, "A"},
        {"three digits without padding", "QUJDQUI", nullptr, "ABCAB"},
        {"line feeds and blanks skipped", "QU\nJD\r\n QU\tI=", nullptr, "ABCAB"},
        {"zero byte skipped", std::string("QU\0JD", 5), nullptr, "ABC"},
        {"blanks after the padding", "QQ==\r\n", nullptr, "A"},
        {"empty", "", nullptr, ""},
        {"all byte values", "AP8Af/+A", nullptr, std::string("\x00\xff\x00\x7f\xff\x80", 6)},
        {"url alphabet is not ours", "-_-_", nullptr, ""},
        {"one digit then =", "Q=", kIncomplete, ""},
        {"one digit without padding", "QUJDQ", kIncomplete, ""},
        {"one digit after a group then =", "QUJDQ==", kIncomplete, ""},
        {"data after the padding", "QQ==QUJD", kAfterPadding, ""},
        {"= at once", "=QUJD", kAfterPadding, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char* out = nullptr;
        // Capture starts before the call and is read right after it, so text from one case never
        // leaks into the next.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int length = lark::base64Decode(reinterpret_cast<const unsigned char*>(c.input.data()),
                                        static_cast<unsigned>(c.input.size()), &out);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(length, static_cast<int>(c.bytes.size()));
        if (c.fails) {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(err, c.fails);
            EXPECT_EQ(printed, kFailed);
        } else {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), length), c.bytes);
            EXPECT_EQ(err, "");
            EXPECT_EQ(printed, "");
        }
        // Also runs on refused cases, where out is null and free does nothing.
        free(out);
    }
}

// Every length of input fits the buffer, including the worst case of digits
// with nothing to skip (AddressSanitizer guards the writes).
TEST(Base64, NeverWritesPastItsBuffer) {
    const std::string group = "/+/+";
    // Lengths 0 to 63 cover every remainder mod 4 many times over, each tried bare and with a
    // trailing "=".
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
            // Only the group characters count as digits; the added "=" must not change the decoded
            // size.
            const size_t digits = length;
            const bool lone = digits % 4 == 1;
            // Leftover digits after whole groups give one byte fewer than their count: 2 give 1
            // byte, 3 give 2. For length 7: 7/4*3 = 3, tail 2, so 5 bytes; for length 5 the lone
            // digit makes the call refuse with 0.
            const size_t tail = digits % 4 > 1 ? digits % 4 - 1 : 0;
            EXPECT_EQ(written, lone ? 0 : static_cast<int>(digits / 4 * 3 + tail));
            free(out);
        }
    }
}

// Sized in single precision, the buffer for this many digits would be one
// byte short of the 16777221 bytes they decode to.
TEST(Base64, LongInputFitsItsBuffer) {
    // 22369628 digits are exactly 5592407 groups, and 5592407 * 3 = 16777221 bytes.
    const std::string input(22369628, 'A');
    unsigned char* out = nullptr;
    int written =
        lark::base64Decode(reinterpret_cast<const unsigned char*>(input.data()), input.size(), &out);
    EXPECT_EQ(written, 16777221);
    ASSERT_NE(out, nullptr);
    // Digit 'A' carries only zero bits, so every decoded byte, the last included, must be 0.
    EXPECT_EQ(out[written - 1], 0);
    free(out);
}

// Turns each pair of hex digits into one byte; an odd trailing digit is ignored and a non-hex pair
// makes std::stoi throw.
std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// The table of tests/data/corpus/base64/cases.txt: the test vectors of RFC
// 4648, every length from 0 to 5 with and without padding, bad characters
// and misplaced "=", as Python's base64 decodes them (the script says the
// engine's rules it applies around it).
TEST(Base64, DecodesTheReferenceTableAsPythonDoes) {
    // Each table line is a name, a tab, the input in hex, a tab, and then "refused", "empty" or
    // the expected bytes in hex.
    const std::string table =
        lark::test::readFile(std::string(LARK_TEST_DATA_DIR) + "/corpus/base64/cases.txt");
    ASSERT_NE(table, "");
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t tab = line.find('\t');
        const size_t second = line.find('\t', tab + 1);
        // A line without its second tab stops the test here rather than being misread.
        ASSERT_NE(second, std::string::npos) << line;
        SCOPED_TRACE(line.substr(0, tab));
        const std::string input = fromHex(line.substr(tab + 1, second - tab - 1));
        const std::string expected = line.substr(second + 1);
        unsigned char* out = nullptr;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int length = lark::base64Decode(reinterpret_cast<const unsigned char*>(input.data()),
                                              static_cast<unsigned>(input.size()), &out);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string printed = testing::internal::GetCapturedStdout();
        if (expected == "refused") {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(length, 0);
            // Any non-empty reason is accepted; the table does not pin down its wording.
            EXPECT_NE(err, "");
            EXPECT_EQ(printed, kFailed);
        } else {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(length)),
                      expected == "empty" ? std::string() : fromHex(expected));
            // A successful decode must print nothing on either stream.
            EXPECT_EQ(err + printed, "");
        }
        free(out);
    }
}

} // namespace
