#include "net/XReadJson.h"

#include "support/Corpus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using lark::test::CorpusFile;
using lark::test::readingLine;

// Replies written by Python's json, and replies that are not UTF-8
// (tests/data/corpus/json).
const std::vector<CorpusFile>& corpus() {
    static const std::vector<CorpusFile> files = lark::test::corpusFiles("json");
    return files;
}

XReadJson* json() {
    return XReadJson::getInstance();
}

void flatten(const rapidjson::Value& value, const std::string& path, std::vector<std::string>& out) {
    if (value.IsObject()) {
        out.push_back(readingLine(path, "map", std::to_string(value.MemberCount())));
        for (const auto& member : value.GetObject()) {
            flatten(member.value,
                    path + "/" +
                        lark::test::corpusText(
                            std::string(member.name.GetString(), member.name.GetStringLength())),
                    out);
        }
    } else if (value.IsArray()) {
        out.push_back(readingLine(path, "vector", std::to_string(value.Size())));
        for (rapidjson::SizeType i = 0; i < value.Size(); ++i) {
            flatten(value[i], path + "/" + std::to_string(i), out);
        }
    } else if (value.IsString()) {
        out.push_back(readingLine(
            path, "string", lark::test::corpusText(std::string(value.GetString(), value.GetStringLength()))));
    } else if (value.IsBool()) {
        out.push_back(readingLine(path, "bool", value.GetBool() ? "true" : "false"));
    } else if (value.IsNull()) {
        out.push_back(readingLine(path, "null", ""));
    } else if (value.IsInt64()) {
        out.push_back(readingLine(path, "int", std::to_string(value.GetInt64())));
    } else if (value.IsUint64()) {
        out.push_back(readingLine(path, "int", std::to_string(value.GetUint64())));
    } else {
        char text[40];
        std::snprintf(text, sizeof(text), "%.17g", value.GetDouble());
        out.push_back(readingLine(path, "double", text));
    }
}

// Well-formed UTF-8 by the table of RFC 3629, section 4.
bool isUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    auto tail = [&](int n, unsigned char low, unsigned char high) {
        if (end - p < n + 1 || p[1] < low || p[1] > high) {
            return false;
        }
        for (int i = 2; i <= n; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF) {
                return false;
            }
        }
        p += n + 1;
        return true;
    };
    while (p < end) {
        const unsigned char c = *p;
        bool ok = true;
        if (c < 0x80) {
            ++p;
        } else if (c >= 0xC2 && c <= 0xDF) {
            ok = tail(1, 0x80, 0xBF);
        } else if (c == 0xE0) {
            ok = tail(2, 0xA0, 0xBF);
        } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
            ok = tail(2, 0x80, 0xBF);
        } else if (c == 0xED) {
            ok = tail(2, 0x80, 0x9F);
        } else if (c == 0xF0) {
            ok = tail(3, 0x90, 0xBF);
        } else if (c >= 0xF1 && c <= 0xF3) {
            ok = tail(3, 0x80, 0xBF);
        } else if (c == 0xF4) {
            ok = tail(3, 0x80, 0x8F);
        } else {
            ok = false;
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool allTextIsUtf8(const std::vector<std::string>& reading) {
    for (const std::string& line : reading) {
        // The corpus writes the bytes as they are, but for the ones below 0x20.
        if (!isUtf8(line)) {
            return false;
        }
    }
    return true;
}

// Reads a reply as the application does; its reading, or none with the
// reason the caller logs.
bool read(const std::string& text, std::vector<std::string>& reading, std::string& why) {
    rapidjson::Document doc;
    const bool taken = json()->parseJson(text.c_str(), doc);
    why = json()->whyNotTaken(doc);
    reading.clear();
    if (taken) {
        flatten(doc, "$", reading);
    }
    return taken;
}

// Each reply reads as json wrote it, doubles within 2e-16 of their value
// (the reader's own rounding); a reply that is not UTF-8 is refused, and
// says why.
TEST(XReadJsonCorpus, EveryReplyReadsAsJsonWroteItAndTextsThatAreNotUtf8AreRefused) {
    ASSERT_GE(corpus().size(), 20u);
    for (const CorpusFile& file : corpus()) {
        SCOPED_TRACE(file.name);
        std::vector<std::string> got;
        std::string why;
        const bool taken = read(file.bytes, got, why);
        if (file.refused) {
            EXPECT_FALSE(taken);
            EXPECT_TRUE(why.find("encoding") != std::string::npos || why.find("UTF-8") != std::string::npos ||
                        why.find("surrogate") != std::string::npos)
                << why;
        } else {
            ASSERT_TRUE(taken) << why;
            EXPECT_EQ(why, "");
            EXPECT_TRUE(lark::test::sameReading(file.lines, got, 2e-16));
        }
    }
}

// Cut before the end of its content, a reply is refused with its reason; cut
// in the blanks after it, it is read whole.
TEST(XReadJsonCorpus, EveryTruncationIsRefusedWithItsReason) {
    for (const CorpusFile& file : corpus()) {
        SCOPED_TRACE(file.name);
        int faults = 0;
        for (size_t length = 0; length < file.bytes.size() && faults < 5; ++length) {
            std::vector<std::string> got;
            std::string why;
            const bool taken = read(file.bytes.substr(0, length), got, why);
            if (!file.refused && length >= file.complete) {
                const auto same = lark::test::sameReading(file.lines, got, 2e-16);
                if (!taken || !same) {
                    ++faults;
                    ADD_FAILURE() << "cut to " << length << " bytes: " << why << same.message();
                }
            } else if (taken || why.empty()) {
                ++faults;
                ADD_FAILURE() << "cut to " << length << " bytes: taken";
            }
        }
    }
}

// Flipped bits give a reply that is read, with every text UTF-8, or refused
// with its reason; never a sanitizer's report.
TEST(XReadJsonCorpus, FlippedBitsAreReadAsUtf8OrRefusedWithAReason) {
    lark::test::playFlippedBits(corpus(), 64, [](const CorpusFile&, const std::string& flipped) {
        std::vector<std::string> got;
        std::string why;
        if (read(flipped, got, why)) {
            return std::string(allTextIsUtf8(got) ? "" : "taken with a text that is not UTF-8");
        }
        return std::string(why.empty() ? "refused without a reason" : "");
    });
}

} // namespace
