/*
 * Loads the data readers' corpus and checks readings against it. corpusFiles lists a format's
 * folder, sorts the names and parses each file's .expected companion into a refused flag, a
 * complete byte count and the remaining reading lines. sameReading sorts both readings and walks
 * them together like a merge, pairing lines by their path field. playFlippedBits corrupts each
 * file's bytes with a seeded generator and hands the result to the caller's check, and loggedBy
 * captures standard output around a call.
 */
#include "support/Corpus.h"

#include "support/Seeds.h"
#include "support/TempFolder.h"

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>

namespace lark::test {

namespace {

// Checking the sizes first keeps the unsigned offset given to compare from wrapping below zero.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// The line's fields between tabs.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    // Each tab closes one field and one more field follows the last tab, so "a\tb" gives {a, b},
    // "a\t" gives {a, ""} and a line without tabs gives just itself.
    for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
        out.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    out.push_back(line.substr(start));
    return out;
}

// Both texts must parse completely, so trailing characters or an empty text count as unequal.
// Equal values pass even with relative 0; otherwise the gap is scaled by the larger magnitude: 100
// and 100.5 with 0.01 differ by 0.5, within 1. NaN never matches.
bool sameDouble(const std::string& a, const std::string& b, double relative) {
    char* endA = nullptr;
    char* endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA);
    const double y = std::strtod(b.c_str(), &endB);
    if (*endA != '\0' || *endB != '\0' || endA == a.c_str() || endB == b.c_str()) {
        return false;
    }
    return x == y || std::fabs(x - y) <= relative * std::max(std::fabs(x), std::fabs(y));
}

} // namespace

std::vector<CorpusFile> corpusFiles(const std::string& format) {
    const std::string folder = std::string(LARK_TEST_DATA_DIR) + "/corpus/" + format + "/";
    std::vector<std::string> names;
    // A folder that cannot be opened leaves the name list empty, so the result is empty rather
    // than an error.
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // Skips hidden entries, including "." and "..", and the .expected companions
            // themselves.
            if (name[0] != '.' && !endsWith(name, ".expected")) {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    // Sorting makes the result independent of the order readdir returns.
    std::sort(names.begin(), names.end());
    std::vector<CorpusFile> files;
    for (const std::string& name : names) {
        CorpusFile file;
        file.name = name;
        file.path = folder + name;
        file.bytes = readFile(file.path);
        for (const std::string& line : splitLines(readFile(file.path + ".expected"))) {
            if (line.empty() || line[0] == '#') {
                continue;
            }
            if (line == "refused") {
                file.refused = true;
            } else if (line.compare(0, 9, "complete ") == 0) {
                // Reads the digits after the nine-character prefix "complete ", so "complete 128"
                // gives 128 and a line without digits gives 0.
                file.complete = std::strtoull(line.c_str() + 9, nullptr, 10);
            } else {
                file.lines.push_back(line);
            }
        }
        files.push_back(std::move(file));
    }
    return files;
}

std::string corpusText(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes, backslash, slash and DEL become \x and two lowercase hex digits: a tab
        // gives \x09 and "/" gives \x2f. Bytes above 0x7F pass unchanged.
        if (byte < 0x20 || byte == '\\' || byte == '/' || byte == 0x7F) {
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string readingLine(const std::string& path, const char* kind, const std::string& value) {
    return path + "\t" + kind + "\t" + value;
}

::testing::AssertionResult sameReading(std::vector<std::string> expected, std::vector<std::string> actual,
                                       double relative) {
    // Sorting both copies by whole line groups them by path, so the loop below can pair them in a
    // single pass whatever order either side came in.
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    std::ostringstream faults;
    size_t i = 0;
    size_t j = 0;
    int shown = 0;
    // Every difference is counted, but only the first 12 are written into the message.
    auto note = [&](const std::string& what, const std::string& line) {
        if (++shown <= 12) {
            faults << "\n  " << what << ": " << line;
        }
    };
    while (i < expected.size() || j < actual.size()) {
        const std::vector<std::string> e =
            i < expected.size() ? fields(expected[i]) : std::vector<std::string>();
        const std::vector<std::string> a = j < actual.size() ? fields(actual[j]) : std::vector<std::string>();
        // A shared path matches only with exactly three fields on both sides, the same kind and
        // equal values. Duplicate paths pair up in their sorted order.
        if (!e.empty() && !a.empty() && e[0] == a[0]) {
            const bool same = e.size() == 3 && a.size() == 3 && e[1] == a[1] &&
                              (e[1] == "double" ? sameDouble(e[2], a[2], relative) : e[2] == a[2]);
            if (!same) {
                note("expected", expected[i]);
                note("     got", actual[j]);
            }
            ++i;
            ++j;
        } else if (a.empty() || (!e.empty() && e[0] < a[0])) {
            note("missing", expected[i++]);
        } else {
            note("not expected", actual[j++]);
        }
    }
    if (shown == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << shown << " difference(s):" << faults.str();
}

void playFlippedBits(
    const std::vector<CorpusFile>& files, uint64_t count,
    const std::function<std::string(const CorpusFile& file, const std::string& flipped)>& check) {
    const Seeds seeds = Seeds::toPlay(1, count);
    ASSERT_EQ(seeds.error, "");
    for (uint64_t seed = seeds.first; seed < seeds.end(); ++seed) {
        for (size_t i = 0; i < files.size(); ++i) {
            std::string flipped = files[i].bytes;
            // An empty file has no bit to flip, and skipping it keeps the modulo below from
            // dividing by zero.
            if (flipped.empty()) {
                continue;
            }
            // The generator depends on both the seed and the file index, so each file gets its own
            // flips and replaying a seed repeats them.
            std::mt19937_64 random(seed * 1000 + i);
            // The count is 1 + seed % 3: seed 1 flips two bits, seed 2 three and seed 3 one. Two
            // flips can hit the same bit and cancel out.
            for (uint64_t flip = 0; flip < 1 + seed % 3; ++flip) {
                // The bit index covers the whole file: bit 19 toggles mask 0x08 in byte 2.
                const uint64_t bit = random() % (uint64_t(flipped.size()) * 8);
                flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
            }
            const std::string fault = check(files[i], flipped);
            if (!fault.empty()) {
                ADD_FAILURE() << files[i].name << ": " << fault << "; replay: " << Seeds::replay(seed);
            }
        }
    }
}

std::string loggedBy(const std::function<void()>& read) {
    ::testing::internal::CaptureStdout();
    read();
    return ::testing::internal::GetCapturedStdout();
}

} // namespace lark::test
