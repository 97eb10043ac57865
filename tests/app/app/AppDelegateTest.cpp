#include "IntroRun.h"

#include "data/DataManager.h"
#include "share/ShareOutbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

using vallorin::test::AppRun;

bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// A process killed in the middle of a whole-file write leaves its temporary
// file (a copy of the settings with the password, a picture); the next launch
// removes such files from the writable folder and the share outbox, and
// nothing else.
TEST(AppStart, TheLaunchRemovesWhatCutWritesLeftBehind) {
    const std::string outbox = std::string(ShareOutbox::kFolder) + "/";
    AppRun app([&outbox](const lark::test::TempFolder& writable) {
        writable.write(".lark-tmp-Ab12Cd", "{\"Password\":\"secret\"}");
        writable.write(".lark-tmp-PIC001", "a picture cut short");
        writable.write(outbox + ".lark-tmp-Zz9900", "a shared picture cut short");
        writable.write(DataManager::kFileName, "{}");
        writable.write(outbox + "1-weibo.json", "{}");
        writable.write(".lark-tmp-short", "not the writer's");
        writable.write("Layer/.lark-tmp-Qq1234", "not written by the application");
    });
    ASSERT_TRUE(app.launched());
    const lark::test::TempFolder& writable = app.writable();
    for (const char* gone : {".lark-tmp-Ab12Cd", ".lark-tmp-PIC001"}) {
        EXPECT_FALSE(exists(writable / gone)) << gone;
    }
    EXPECT_FALSE(exists(writable / (outbox + ".lark-tmp-Zz9900")));
    for (const std::string& kept : {std::string(DataManager::kFileName), outbox + "1-weibo.json",
                                    std::string(".lark-tmp-short"), std::string("Layer/.lark-tmp-Qq1234")}) {
        EXPECT_TRUE(exists(writable / kept)) << kept;
    }
}

} // namespace
