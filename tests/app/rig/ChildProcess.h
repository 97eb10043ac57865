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
    int signal = 0;      ///< the signal that ended it, 0 when none did
    std::string output;  ///< standard output and standard error, together
};

using ChildEnvironment = std::vector<std::pair<std::string, std::string>>;

/// The entries of a list of NAME=VALUE entries separated by "|", as the build
/// hands a test program the environment of the programs run as tests, and
/// then those of `more` (a test's own settings).
ChildEnvironment environmentList(const std::string& entries, const ChildEnvironment& more = {});

/// Runs this test program again with only `test` selected (a gtest filter)
/// and the extra environment, and waits for it at most `seconds` (at first:
/// the hang limit).
ChildResult runChildTest(const std::string& test, const ChildEnvironment& env,
                         int seconds = int(lark::test::hangLimit().count()));

/// Makes every regular file this process writes stop at `bytes` (RLIMIT_FSIZE,
/// as `ulimit -f` does). A write past it raises SIGXFSZ, which ends the
/// process unless it is ignored; the signal's disposition is left as it is:
/// the platform's start ignores it (lark::FileSizeLimitSignal), and a rig
/// that does not go through that start does what it does. For a child run:
/// it cannot be undone. False when the limit cannot be set.
bool limitWrittenFileSize(long bytes);

/// The lines of a child's output that hold `text`, in order, without their
/// line ends.
std::vector<std::string> linesWith(const std::string& output, const std::string& text);

/// Runs a program (`command`: its path, then its arguments) with the extra
/// environment, and waits for it at most `seconds`. The program starts with
/// its signals as a shell leaves them, whatever this process chose: SIGXFSZ
/// at its default action, none blocked.
ChildResult runProgram(const std::vector<std::string>& command, const ChildEnvironment& env,
                       int seconds = int(lark::test::hangLimit().count()));
/// The same, with the program's standard output, or its standard error,
/// written to the file at that path instead of into the result ("/dev/full":
/// a disk that is full); an empty path keeps the stream in the result.
ChildResult runProgramWithStreams(const std::vector<std::string>& command, const ChildEnvironment& env,
                                  const std::string& standardOutput, const std::string& standardError,
                                  int seconds = int(lark::test::hangLimit().count()));
/// The same, with every regular file the program writes stopped at
/// `fileSizeLimit` bytes from its start (limitWrittenFileSize).
ChildResult runProgramWithFileSizeLimit(const std::vector<std::string>& command, const ChildEnvironment& env,
                                        long fileSizeLimit,
                                        int seconds = int(lark::test::hangLimit().count()));

} // namespace vallorin::test
