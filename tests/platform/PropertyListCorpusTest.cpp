/*
 * Checks the property-list reader against a corpus of files written by plistlib. Each file carries
 * its expected reading as text lines, and flatten turns a parsed Value into the same kind of lines
 * so that lark::test::sameReading can compare the two. The first test reads every file whole
 * through FileUtils and expects nothing to be logged. The second cuts each file to every shorter
 * length and expects a one-line refusal before file.complete and a whole, silent reading after it.
 * The third replays bit-flipped copies of the files. topIsVector picks readVector or readMap from
 * the first expected line, so the corpus lines and flatten's output must use the same format.
 */
#include "core/FileUtils.h"
#include "platform/PropertyList.h"
#include "support/Corpus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using lark::Value;
using lark::ValueMap;
using lark::ValueVector;
using lark::test::CorpusFile;
using lark::test::loggedBy;
using lark::test::readingLine;

// Property lists written by Python's plistlib, XML and binary (tests/data/corpus/plist).
const std::vector<CorpusFile>& corpus() {
    // The static local loads the corpus once, on the first call, and all three tests share it.
    static const std::vector<CorpusFile> files = lark::test::corpusFiles("plist");
    return files;
}

// Walks depth-first and writes a node's own line before its children's lines. Each child's path is
// the parent path plus "/" and the map key or vector index, so {"a": [1]} gives "$" map 1, "$/a"
// vector 1 and "$/a/0" int 1.
void flatten(const Value& value, const std::string& path, std::vector<std::string>& out) {
    switch (value.getType()) {
    case Value::Type::MAP:
        out.push_back(readingLine(path, "map", std::to_string(value.getMap().size())));
        for (const auto& entry : value.getMap()) {
            flatten(entry.second, path + "/" + lark::test::corpusText(entry.first), out);
        }
        break;
    case Value::Type::VECTOR:
        out.push_back(readingLine(path, "vector", std::to_string(value.getVector().size())));
        for (size_t i = 0; i < value.getVector().size(); ++i) {
            flatten(value.getVector()[i], path + "/" + std::to_string(i), out);
        }
        break;
    case Value::Type::STRING:
        out.push_back(readingLine(path, "string", lark::test::corpusText(value.toString())));
        break;
    case Value::Type::INTEGER:
        out.push_back(readingLine(path, "int", std::to_string(value.toInt())));
        break;
    case Value::Type::DOUBLE: {
        char text[40];
        // With 17 significant digits every double prints back to the same value, so readings
        // compare exactly; the longest such output fits easily in 40 bytes.
        std::snprintf(text, sizeof(text), "%.17g", value.toDouble());
        out.push_back(readingLine(path, "double", text));
        break;
    }
    case Value::Type::BOOLEAN:
        out.push_back(readingLine(path, "bool", value.toBool() ? "true" : "false"));
        break;
    default:
        // Any kind without a case is written with its numeric type, so it shows up as a mismatch
        // instead of being silently dropped.
        out.push_back(readingLine(path, "other", std::to_string(static_cast<int>(value.getType()))));
        break;
    }
}

std::vector<std::string> reading(const Value& value) {
    std::vector<std::string> out;
    flatten(value, "$", out);
    return out;
}

bool topIsVector(const CorpusFile& file) {
    // Only the first 8 characters are compared, the root path, a tab and the kind; a file with no
    // expected lines is treated as a map.
    return !file.lines.empty() && file.lines[0].compare(0, 8, "$\tvector") == 0;
}

// Reads the bytes through the list's kind; the reading, or none when refused.
bool read(const CorpusFile& file, const std::string& bytes, std::vector<std::string>& out) {
    if (topIsVector(file)) {
        ValueVector vector;
        const bool taken = lark::PropertyList::readVector(bytes.data(), bytes.size(), vector);
        // On refusal out is emptied, so a caller never sees a reading left from an earlier call.
        out = taken ? reading(Value(vector)) : std::vector<std::string>();
        return taken;
    }
    ValueMap map;
    const bool taken = lark::PropertyList::readMap(bytes.data(), bytes.size(), map);
    out = taken ? reading(Value(map)) : std::vector<std::string>();
    return taken;
}

// One line, the reader's, that says why.
bool oneRefusalLine(const std::string& logged) {
    // The prefix check fails on an empty log before the newline check runs; the newline test
    // passes only when the first newline is also the last character, which means exactly one line.
    return logged.compare(0, 14, "PropertyList: ") == 0 && logged.find('\n') == logged.size() - 1;
}

// Integers keep their low 32 bits; dates, data and identifiers are left out.
TEST(PropertyListCorpus, EveryFileReadsAsPlistlibWroteIt) {
    // Requires at least 10 files, so a missing or misplaced corpus cannot pass without checking
    // anything.
    ASSERT_GE(corpus().size(), 10u);
    lark::FileUtils* files = lark::FileUtils::getInstance();
    for (const CorpusFile& file : corpus()) {
        SCOPED_TRACE(file.name);
        std::string logged = loggedBy([&] {
            if (topIsVector(file)) {
                EXPECT_TRUE(lark::test::sameReading(
                    file.lines, reading(Value(files->getValueVectorFromFile(file.path))), 0));
                return;
            }
            EXPECT_TRUE(lark::test::sameReading(file.lines,
                                                reading(Value(files->getValueMapFromFile(file.path))), 0));
            // Map files are also read from memory, which checks that the data path gives the same
            // reading as the file path.
            EXPECT_TRUE(lark::test::sameReading(file.lines,
                                                reading(Value(files->getValueMapFromData(
                                                    file.bytes.data(), static_cast<int>(file.bytes.size())))),
                                                0));
        });
        // A successful read must log nothing at all.
        EXPECT_EQ(logged, "");
        if (topIsVector(file)) {
            // Asked for a dictionary, a list of another kind is refused with a line.
            ValueMap map;
            // A vector file asked for as a map must come back empty, with one refusal line that
            // names the file's path.
            logged = loggedBy([&] { map = files->getValueMapFromFile(file.path); });
            EXPECT_TRUE(map.empty());
            EXPECT_TRUE(oneRefusalLine(logged)) << logged;
            EXPECT_NE(logged.find(file.path), std::string::npos) << logged;
        }
    }
}

// Cut anywhere before the end of its content, a list is refused with a line;
// cut in the blanks after it, it is read whole.
TEST(PropertyListCorpus, EveryTruncationIsRefusedWithALine) {
    for (const CorpusFile& file : corpus()) {
        SCOPED_TRACE(file.name);
        int faults = 0;
        // Stops after five faults per file to keep the failure output bounded; the full length is
        // not tried here because the first test already covers it.
        for (size_t length = 0; length < file.bytes.size() && faults < 5; ++length) {
            const std::string cut = file.bytes.substr(0, length);
            std::vector<std::string> got;
            bool taken = false;
            const std::string logged = loggedBy([&] { taken = read(file, cut, got); });
            // file.complete is where the content ends, so cuts at or past it lose only trailing
            // blanks and must read whole and silently.
            if (length >= file.complete) {
                const auto same = lark::test::sameReading(file.lines, got, 0);
                if (!taken || !same || !logged.empty()) {
                    ++faults;
                    ADD_FAILURE() << "cut to " << length << " bytes of " << file.bytes.size()
                                  << ", after the whole content: " << same.message() << logged;
                }
            } else if (taken || !oneRefusalLine(logged)) {
                ++faults;
                ADD_FAILURE() << "cut to " << length << " bytes of " << file.bytes.size() << ": "
                              << (taken ? "taken" : "refused") << ", logged \"" << logged << "\"";
            }
        }
    }
}

// Flipped bits give a list that is read, or refused with one line; never a
// sanitizer's report.
TEST(PropertyListCorpus, FlippedBitsAreReadOrRefusedWithALine) {
    lark::test::playFlippedBits(corpus(), 48, [](const CorpusFile& file, const std::string& flipped) {
        std::vector<std::string> got;
        bool taken = false;
        const std::string logged = loggedBy([&] { taken = read(file, flipped, got); });
        // An accepted list must log nothing and a refused one exactly one reader line; an empty
        // returned string means the outcome is acceptable.
        if (taken ? logged.empty() : oneRefusalLine(logged)) {
            return std::string();
        }
        return std::string(taken ? "taken" : "refused") + ", logged \"" + logged + "\"";
    });
}

} // namespace
