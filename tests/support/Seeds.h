#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace lark::test {

/// The seeds a randomized test plays. Every randomized test reads the one
/// variable LARK_SEEDS: "N" plays seed N alone, "N:K" plays K seeds from N;
/// unset, the test plays its own range. A test that shares one rig across
/// its seeds prints the range that replays a failing seed as it ran in the
/// batch (replayFromBatch).
struct Seeds {
    uint64_t first = 1;
    uint64_t count = 0;
    /// The range came from LARK_SEEDS: a replay, which may show its steps.
    bool replaying = false;
    /// What was wrong with LARK_SEEDS; empty when it was unset or well formed.
    /// A test fails on it rather than play a range nobody asked for.
    std::string error;

    uint64_t end() const { return first + count; }

    /// LARK_SEEDS when set, else `count` seeds from `first`.
    static Seeds toPlay(uint64_t first, uint64_t count);

    /// The command that plays `seed` alone, for a test whose seeds share
    /// nothing: "LARK_SEEDS=<seed> <program> --gtest_filter=<this test>".
    static std::string replay(uint64_t seed);
    /// The command that plays the batch's seeds up to `seed`, as they ran,
    /// for a test whose seeds share one rig: "LARK_SEEDS=<first>:<n> ...".
    std::string replayFromBatch(uint64_t seed) const;

    /// Plays the seeds in turn, for a test whose seeds share one rig: `play`
    /// runs one and answers what went wrong in it (empty: nothing). Each runs
    /// inside a SeedInProgress named `test`. The test fails with the count of
    /// broken runs and the first ten faults, each with the command that
    /// replays it from the batch.
    void playBatch(const char* test, const std::function<std::string(uint64_t seed)>& play) const;
};

} // namespace lark::test
