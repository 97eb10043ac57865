#include "platform/FileSizeLimitSignal.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

namespace {

enum class Before { Default, Ignored, Handled };

std::atomic<int> s_handled{0};

void countSignal(int) {
    ++s_handled;
}

// Run in a child: SIGXFSZ as `before` says, files limited to 1 KiB, the
// engine's choice, then a write of 4 KiB. Its exit status: 1 unless the write
// stopped at the limit with EFBIG, plus 2 when the program's handler ran.
[[noreturn]] void writePastTheLimit(Before before, const std::string& path) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = before == Before::Handled   ? countSignal
                        : before == Before::Ignored ? SIG_IGN
                                                    : SIG_DFL;
    sigaction(SIGXFSZ, &action, nullptr);
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);

    lark::FileSizeLimitSignal::ignoreIfDefault();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::vector<char> bytes(4096, 'x');
    size_t written = 0;
    ssize_t n = 0;
    while (written < bytes.size() && (n = write(fd, bytes.data() + written, bytes.size() - written)) > 0) {
        written += size_t(n);
    }
    const bool stoppedAtTheLimit = n < 0 && errno == EFBIG && written == 1024;
    _exit((stoppedAtTheLimit ? 0 : 1) + (s_handled > 0 ? 2 : 0));
}

// A write past the file-size limit fails with EFBIG instead of ending the
// process; a handler the program set for the signal stays and is called.
TEST(FileSizeLimitSignal, AWritePastTheLimitFailsAndTheProgramsOwnHandlerStays) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const lark::test::TempFolder folder;
    struct Case {
        const char* name;
        Before before;
        int status;
    };
    const Case cases[] = {
        {"default", Before::Default, 0},
        {"ignored by the parent", Before::Ignored, 0},
        {"the program's handler", Before::Handled, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(writePastTheLimit(c.before, folder / "limited"), testing::ExitedWithCode(c.status), "");
    }
}

} // namespace
