#pragma once

#include "support/HangLimit.h"

#include <string>
#include <utility>
#include <vector>

namespace vallorin::test {

/// What a child run of this test program left: how it ended and what it wrote.
struct ChildResult {
    bool exited = false; ///< ended by exit (not by a signal or a timeout)
    int status = -1;     ///< its exit status when it exited
    std::string output;  ///< standard output and standard error, together
};

using ChildEnvironment = std::vector<std::pair<std::string, std::string>>;

/// Runs this test program again with only `test` selected (a gtest filter)
/// and the extra environment, and waits for it at most `seconds` (at first:
/// the hang limit).
ChildResult runChildTest(const std::string& test, const ChildEnvironment& env,
                         int seconds = int(lark::test::hangLimit().count()));

/// Makes every regular file this process writes stop at `bytes`, as on a full
/// disk: a write past it fails with EFBIG (SIGXFSZ is ignored). For a child
/// run: it cannot be undone. False when the limit cannot be set.
bool limitWrittenFileSize(long bytes);

/// Runs a program (`command`: its path, then its arguments) with the extra
/// environment, and waits for it at most `seconds`.
ChildResult runProgram(const std::vector<std::string>& command, const ChildEnvironment& env,
                       int seconds = int(lark::test::hangLimit().count()));

} // namespace vallorin::test
