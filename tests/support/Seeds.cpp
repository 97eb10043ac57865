/*
 * Turns LARK_SEEDS into a seed range, builds the shell commands that replay one seed or a prefix
 * of a batch, and plays a batch with each seed under a SeedInProgress so that a crash names its
 * seed. Commands hold the running program's path and, inside a gtest test, a filter naming that
 * test alone.
 */
#include "support/Seeds.h"

#include "support/SeedInProgress.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace lark::test {

namespace {

// A decimal number of digits alone, all of the text; false otherwise.
bool readNumber(const std::string& text, uint64_t& value) {
    // More than 19 digits is refused, so strtoull cannot overflow: 19 nines, about 10^19, are
    // below 2^64, about 1.8·10^19.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

std::string programName() {
    char path[PATH_MAX];
    // readlink writes no terminating zero; the length it answers bounds the string.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return "<test program>";
    }
    return std::string(path, static_cast<size_t>(length));
}

std::string command(const std::string& seeds) {
    std::string line = "LARK_SEEDS=" + seeds + " " + programName();
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
        line += std::string(" --gtest_filter=") + test->test_suite_name() + "." + test->name();
    }
    return line;
}

} // namespace

Seeds Seeds::toPlay(uint64_t first, uint64_t count) {
    Seeds seeds;
    seeds.first = first;
    seeds.count = count;
    const char* set = std::getenv("LARK_SEEDS");
    if (!set) {
        return seeds;
    }
    const std::string text = set;
    const size_t colon = text.find(':');
    uint64_t from = 0;
    uint64_t howMany = 1;
    const bool read = colon == std::string::npos ? readNumber(text, from)
                                                 : readNumber(text.substr(0, colon), from) &&
                                                       readNumber(text.substr(colon + 1), howMany);
    // The last test keeps end() = from + howMany within 64 bits: from = UINT64_MAX - 1 with K = 2
    // is refused, with K = 1 it passes.
    if (!read || howMany == 0 || from > UINT64_MAX - howMany) {
        seeds.count = 0;
        seeds.error = "LARK_SEEDS=\"" + text + "\" is neither N nor N:K (K above 0)";
        return seeds;
    }
    seeds.first = from;
    seeds.count = howMany;
    seeds.replaying = true;
    return seeds;
}

std::string Seeds::replay(uint64_t seed) {
    return command(std::to_string(seed));
}

std::string Seeds::replayFromBatch(uint64_t seed) const {
    // The count runs from first through seed inclusive: first 5 and seed 7 give "LARK_SEEDS=5:3",
    // which plays 5, 6 and 7 so the rig holds what it held in the batch.
    return command(std::to_string(first) + ":" + std::to_string(seed - first + 1));
}

void Seeds::playBatch(const char* test, const std::function<std::string(uint64_t seed)>& play) const {
    std::vector<std::string> failures;
    uint64_t broken = 0;
    for (uint64_t seed = first; seed < end(); ++seed) {
        // Made before play runs and gone after it, so a crash inside play names this seed and the
        // batch prefix that replays it.
        const SeedInProgress playing(test, seed, replayFromBatch(seed));
        const std::string violation = play(seed);
        if (!violation.empty()) {
            ++broken;
            if (failures.size() < 10) {
                failures.push_back("seed " + std::to_string(seed) + ": " + violation +
                                   "\n    replay: " + replayFromBatch(seed));
            }
        }
    }
    std::string report;
    for (const std::string& f : failures) {
        report += "\n  " + f;
    }
    EXPECT_EQ(broken, 0u) << broken << " of " << count << " runs broken" << report;
}

} // namespace lark::test
