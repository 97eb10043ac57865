#pragma once

// The reference corpus of the data readers (tests/data/corpus/<format>/),
// made by scripts/make-data-corpus.py with writers that share nothing with
// the engine. Beside each file, NAME.expected says what its reader must make
// of it; the script's comment says how that text is written.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lark::test {

struct CorpusFile {
    std::string name;
    std::string path;
    std::string bytes;
    /// The reader must refuse the whole file.
    bool refused = false;
    /// "complete N": the first N bytes hold all of the content (blanks follow).
    size_t complete = 0;
    /// The other lines of NAME.expected, comments left out.
    std::vector<std::string> lines;
};

/// Every file of tests/data/corpus/<format>/ with what it must read as, by name.
std::vector<CorpusFile> corpusFiles(const std::string& format);

/// Text as the corpus writes it: its bytes, each byte below 0x20, "\", "/"
/// and 0x7F as \xHH.
std::string corpusText(const std::string& bytes);

/// One value of a reading: "PATH<TAB>KIND<TAB>VALUE".
std::string readingLine(const std::string& path, const char* kind, const std::string& value);

/// Compares a reading with the expected one, whatever their orders; the
/// doubles within `relative` of each other (0: exactly).
::testing::AssertionResult sameReading(std::vector<std::string> expected, std::vector<std::string> actual,
                                       double relative);

/// Plays the seeds (LARK_SEEDS, or `count` seeds from 1) over every file:
/// `check` gets the file with one to three of its bits flipped, chosen by the
/// seed, and answers what is wrong with its reading (empty: nothing). The test
/// fails with each fault, its file and the command that replays its seed.
void playFlippedBits(
    const std::vector<CorpusFile>& files, uint64_t count,
    const std::function<std::string(const CorpusFile& file, const std::string& flipped)>& check);

/// What `read` wrote to standard output (the engine's log) while it ran.
std::string loggedBy(const std::function<void()>& read);

} // namespace lark::test
