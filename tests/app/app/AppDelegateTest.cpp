#include "IntroRun.h"

#include "data/DataManager.h"
#include "share/ShareOutbox.h"
#include "support/Processes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using vallorin::test::AppRun;

bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// A process killed in the middle of a whole-file write leaves its temporary
// file (a copy of the settings with the password, a picture); the next launch
// removes such files from the writable folder and the share outbox, and
// nothing else: not what another running instance is writing there, which it
// holds locked (its name may carry any process id, this process's too when
// the other runs in a process namespace of its own).
TEST(AppStart, TheLaunchRemovesWhatCutWritesLeftBehind) {
    const std::string outbox = std::string(ShareOutbox::kFolder) + "/";
    const std::string ended = ".lark-tmp-" + std::to_string(lark::test::endedProcessId());
    const std::string running = ".lark-tmp-" + std::to_string(getpid()) + "-Run001";
    std::optional<lark::test::WaitingProcess> other;
    AppRun app([&](const lark::test::TempFolder& writable) {
        writable.write(ended + "-Ab12Cd", "{\"Password\":\"secret\"}");
        writable.write(ended + "-PIC001", "a picture cut short");
        writable.write(outbox + ended + "-Zz9900", "a shared picture cut short");
        writable.write(running, "another instance's save");
        writable.write(outbox + running, "another instance's share");
        writable.write(DataManager::kFileName, "{}");
        writable.write(outbox + "1-weibo.json", "{}");
        writable.write(".lark-tmp-short", "not the writer's");
        writable.write("Layer/" + ended + "-Qq1234", "not written by the application");
        other.emplace(std::vector<std::string>{writable / running, writable / (outbox + running)});
    });
    ASSERT_TRUE(other && other->id() > 0);
    ASSERT_TRUE(app.launched());
    const lark::test::TempFolder& writable = app.writable();
    for (const std::string& gone : {ended + "-Ab12Cd", ended + "-PIC001", outbox + ended + "-Zz9900"}) {
        EXPECT_FALSE(exists(writable / gone)) << gone;
    }
    for (const std::string& kept :
         {std::string(DataManager::kFileName), outbox + "1-weibo.json", std::string(".lark-tmp-short"),
          "Layer/" + ended + "-Qq1234", running, outbox + running}) {
        EXPECT_TRUE(exists(writable / kept)) << kept;
    }
}

} // namespace
