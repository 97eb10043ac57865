#include "core/AtomicFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

namespace {

using lark::test::TempFolder;

// The names in a folder, "." and ".." left out.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.insert(name);
            }
        }
        closedir(dir);
    }
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Names up to the file system's limit of 255 bytes are written, new or over
// an old file, with the mode asked for; no temporary file stays behind.
TEST(AtomicFile, WritesNamesOfEveryLength) {
    const mode_t oldMask = umask(022);
    for (size_t length : {size_t(1), size_t(200), size_t(249), size_t(255)}) {
        for (mode_t mode : {mode_t(0600), mode_t(0644)}) {
            SCOPED_TRACE(std::to_string(length) + " bytes, mode " + std::to_string(mode));
            TempFolder folder;
            const std::string name(length, 'p');
            const std::string path = folder / name;
            const std::string first = "first " + std::to_string(length);
            ASSERT_TRUE(lark::writeFileAtomically(path, first.data(), first.size(), mode));
            EXPECT_EQ(lark::test::readFile(path), first);
            const std::string second = "second";
            ASSERT_TRUE(lark::writeFileAtomically(path, second.data(), second.size(), mode));
            EXPECT_EQ(lark::test::readFile(path), second);
            EXPECT_EQ(modeOf(path), mode);
            EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{name});
        }
    }
    umask(oldMask);
}

// A write that cannot finish leaves the old content and no temporary file.
TEST(AtomicFile, AFailedWriteLeavesNothingBehind) {
    TempFolder folder;
    folder.makeFolder("taken");
    const std::string bytes = "x";
    // A folder stands where the file would go: the rename fails.
    EXPECT_FALSE(lark::writeFileAtomically(folder / "taken", bytes.data(), bytes.size(), 0600));
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"taken"});
    EXPECT_FALSE(lark::writeFileAtomically(folder / "missing/file", bytes.data(), bytes.size(), 0600));
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"taken"});
}

// Only the writer's own temporary files go: regular files named .lark-tmp-
// and six letters or digits, in the folder itself. Names that only look
// alike, folders, links (and what they point at) and files in the folders
// within stay.
TEST(AtomicFile, RemovesOnlyTheWritersLeftovers) {
    TempFolder folder;
    TempFolder elsewhere;
    const std::set<std::string> leftovers = {".lark-tmp-Ab3xY9", ".lark-tmp-000000", ".lark-tmp-zzzzzz"};
    for (const std::string& name : leftovers) {
        folder.write(name, "Password: secret");
    }
    const std::set<std::string> kept = {
        ".lark-tmp-abc",     ".lark-tmp-abcdefg", ".lark-tmp-ab_cd!",
        ".lark-tmp-",        "lark-tmp-abcdef",   ".Lark-tmp-abcdef",
        "x.lark-tmp-abcdef", "settings.json",     "settings.json.Ab3xY9",
    };
    for (const std::string& name : kept) {
        folder.write(name, "keep");
    }
    folder.makeFolder(".lark-tmp-folder");
    folder.write("pictures/.lark-tmp-Zz9999", "in a folder within");
    elsewhere.write("target", "pointed at");
    ASSERT_EQ(symlink((elsewhere / "target").c_str(), (folder / ".lark-tmp-link01").c_str()), 0);

    EXPECT_EQ(lark::removeAtomicWriteLeftovers(folder.path()), int(leftovers.size()));

    std::set<std::string> expected = kept;
    expected.insert({".lark-tmp-folder", "pictures", ".lark-tmp-link01"});
    EXPECT_EQ(namesIn(folder.path()), expected);
    EXPECT_EQ(lark::test::readFile(folder / "pictures/.lark-tmp-Zz9999"), "in a folder within");
    EXPECT_EQ(lark::test::readFile(elsewhere / "target"), "pointed at");
    // Nothing is left to remove; a missing folder removes nothing.
    EXPECT_EQ(lark::removeAtomicWriteLeftovers(folder.path()), 0);
    EXPECT_EQ(lark::removeAtomicWriteLeftovers(folder / "missing"), 0);
}

} // namespace
