/*
 * Exercises the Linux file layer against real temporary folders. It covers where the bundle and
 * writable folders come from (environment, setters, defaults), how a folder setting that names no
 * folder is logged, and how property lists are written and read back. Each case destroys the
 * singleton before asking for it, so the new instance picks up the environment that Environment
 * has just set; Environment's destructor then puts the variables back. Values read back are
 * compared by sameValue, which walks vectors and maps and reports the path of the first
 * difference. PropertyListFiles points both folders at one temporary folder so relative names
 * resolve into it.
 */
#include "platform/FileUtilsLinux.h"
#include "core/Console.h"
#include "core/Log.h"
#include "support/DirectorHarness.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using lark::FileUtils;
using lark::FileUtilsLinux;
using lark::Value;
using lark::ValueMap;
using lark::ValueMapIntKey;
using lark::ValueVector;
using lark::test::readFile;
using lark::test::TempFolder;
using Type = Value::Type;

// True only when the path exists and is a directory; stat follows symbolic links, and a failed
// stat counts as no folder.
bool isFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Sets or clears environment variables for one scope and puts them back.
class Environment {
public:
    // Restores in reverse order of saving, so a variable set twice in one scope ends with the
    // value it had before the first set, not the one the second set saved.
    ~Environment() {
        for (auto it = _saved.rbegin(); it != _saved.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }
    // An empty optional clears the variable. The old value is copied into a std::string before
    // setenv or unsetenv, because those may invalidate the pointer getenv returned; an absent
    // variable is saved as nullopt so the destructor unsets it again.
    void set(const std::string& name, const std::optional<std::string>& value) {
        const char* old = getenv(name.c_str());
        _saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }

private:
    // Name and previous value pairs, in the order they were set; nullopt means the variable was
    // absent.
    std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

// Folder of the running executable with its trailing slash, e.g. /opt/game/bin/run gives
// /opt/game/bin/. readlink does not terminate the buffer, hence the explicit length; on failure
// the string is empty, rfind gives npos, npos + 1 wraps to 0 and the result is empty.
std::string executableFolder() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string exe(path, length > 0 ? static_cast<size_t>(length) : 0);
    return exe.substr(0, exe.rfind('/') + 1);
}

// Resolution order of the bundle folder: LARK_RESOURCES_DIR overrides the Resources folder beside
// the executable, a missing trailing slash is added back, and setBundleFolder overrides both, with
// a relative argument taken from the current directory.
TEST(FileUtilsLinux, FindsTheBundleFolder) {
    TempFolder resources;
    resources.write("sub/x.png", "x");
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);

    struct Case {
        const char* name;
        std::optional<std::string> variable;
        std::string setter; // empty: not called
        std::string expected;
    };
    // resources.path() ends with a slash: the third case strips its last character to show that
    // the slash is added back.
    const Case cases[] = {
        {"beside the executable", std::nullopt, "", executableFolder() + "Resources/"},
        {"from the environment", resources / "", "", resources.path()},
        {"environment without slash", resources.path().substr(0, resources.path().size() - 1), "",
         resources.path()},
        {"setter wins", "/elsewhere", resources.path(), resources.path()},
        {"relative setter", std::nullopt, "rel", std::string(cwd) + "/rel/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Environment env;
        env.set("LARK_RESOURCES_DIR", c.variable);
        // A fresh instance per case, made after the variable is set, so it picks up this case's
        // environment and not the previous one's.
        FileUtils::destroyInstance();
        auto* files = dynamic_cast<FileUtilsLinux*>(FileUtils::getInstance());
        ASSERT_NE(files, nullptr);
        if (!c.setter.empty()) {
            files->setBundleFolder(c.setter);
        }
        EXPECT_EQ(files->getBundleFolder(), c.expected);
    }

    // Relative names are looked up in the bundle and come back absolute; a
    // new bundle empties the cache.
    FileUtils::destroyInstance();
    auto* files = dynamic_cast<FileUtilsLinux*>(FileUtils::getInstance());
    files->setBundleFolder(resources.path());
    EXPECT_EQ(files->fullPathForFilename("sub/x.png"), resources / "sub/x.png");
    EXPECT_TRUE(files->isFileExist("sub/x.png"));
    // isFileExist is false for a directory; isDirectoryExist is the test that accepts it.
    EXPECT_FALSE(files->isFileExist("sub"));
    EXPECT_TRUE(files->isDirectoryExist("sub"));
    TempFolder other;
    files->setBundleFolder(other.path());
    // After the bundle moves to an empty folder the same name no longer resolves, so the earlier
    // lookup was not answered from a cache of the old bundle; an unfound name gives an empty
    // string.
    EXPECT_EQ(files->fullPathForFilename("sub/x.png"), "");
    // Destroyed so no later test inherits this bundle folder.
    FileUtils::destroyInstance();
}

// Precedence of the writable folder: LARK_WRITABLE_DIR, then an absolute XDG_DATA_HOME plus
// vallorin/, then HOME plus .local/share/vallorin/, with setDocumentsFolder above all. Whichever
// wins must exist afterwards, even when several levels had to be made, as with set/deeper.
TEST(FileUtilsLinux, FindsAndMakesTheWritableFolder) {
    TempFolder root;
    struct Case {
        const char* name;
        std::optional<std::string> writable;
        std::optional<std::string> dataHome;
        std::optional<std::string> home;
        std::string setter;
        std::string expected;
    };
    const Case cases[] = {
        {"from the environment", root / "w", root / "x", root / "h", "", root / "w/"},
        {"data home", std::nullopt, root / "x", root / "h", "", root / "x/vallorin/"},
        {"relative data home ignored", std::nullopt, "rel", root / "h", "",
         root / "h/.local/share/vallorin/"},
        {"home", std::nullopt, std::nullopt, root / "h2", "", root / "h2/.local/share/vallorin/"},
        {"setter wins", root / "w", root / "x", root / "h", root / "set/deeper", root / "set/deeper/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Environment env;
        env.set("LARK_WRITABLE_DIR", c.writable);
        env.set("XDG_DATA_HOME", c.dataHome);
        // All three variables are set in every case, even to nullopt, so neither an earlier case
        // nor the machine's own HOME decides the result.
        env.set("HOME", c.home);
        FileUtils::destroyInstance();
        auto* files = dynamic_cast<FileUtilsLinux*>(FileUtils::getInstance());
        ASSERT_NE(files, nullptr);
        if (!c.setter.empty()) {
            files->setDocumentsFolder(c.setter);
        }
        EXPECT_EQ(files->getWritablePath(), c.expected);
        // The folder is made, not just named.
        EXPECT_TRUE(isFolder(c.expected));
    }
    FileUtils::destroyInstance();
}

// The log lines that name a folder setting, taken from the console.
std::vector<std::string> folderLines(lark::test::DirectorHarness& harness) {
    return harness.consoleLinesWith({"LARK_RESOURCES_DIR", "LARK_WRITABLE_DIR"});
}

// A folder setting that names no folder (nothing there, a file, a path
// through a file; for the writable folder: one that cannot be made) is said
// in one line, which names the setting, says what is wrong and what is used
// instead, and the default is used: the pictures beside the program, the
// user's data folder. The writable folder is asked for again and again; its
// line comes once.
TEST(FileUtilsLinux, AFolderSettingThatNamesNoFolderIsSaidOnceAndTheDefaultUsed) {
    // The harness supplies a director whose console collects log lines; debug messages are
    // switched on so that those lines are sent to it too.
    lark::test::DirectorHarness harness;
    harness.director()->getConsole()->setSendDebugMessages(true);
    TempFolder root;
    root.write("file", "not a folder");
    // Left writable for now; it is made read-only before the writable cases so that making
    // locked/sub fails for a normal user.
    root.makeFolder("locked");
    // The default bundle folder, expected whenever the setting names no folder.
    const std::string beside = executableFolder() + "Resources/";
    struct Case {
        const char* name;
        std::string value;
        const char* why; ///< empty: the folder is taken
    };
    const Case resources[] = {
        {"nothing there", root / "missing", "No such file or directory"},
        {"a file", root / "file", "a file is there"},
        {"a path through a file", root / "file/sub", "Not a directory"},
        {"a folder", root.path(), ""},
        // Shown as a log line shows outside text: on one line, shortened.
        {"a long name with a line break", root / ("missing\n" + std::string(300, 'x')), "File name too long"},
    };
    for (const Case& c : resources) {
        SCOPED_TRACE(std::string("resources: ") + c.name);
        Environment env;
        env.set("LARK_RESOURCES_DIR", c.value);
        FileUtils::destroyInstance();
        auto* files = dynamic_cast<FileUtilsLinux*>(FileUtils::getInstance());
        ASSERT_NE(files, nullptr);
        const std::vector<std::string> lines = folderLines(harness);
        if (*c.why == '\0') {
            EXPECT_EQ(files->getBundleFolder(), c.value);
            // The message after << is evaluated only when the expectation fails, that is when the
            // list is not empty, so front() then has an element to show.
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        EXPECT_EQ(files->getBundleFolder(), beside);
        // shownInLog gives the form the log uses for outside text, so the 300-character name with
        // a line break is compared as shown, on one line and shortened.
        EXPECT_EQ(lines, std::vector<std::string>{"LARK_RESOURCES_DIR \"" + lark::shownInLog(c.value) +
                                                  "\" is not a folder (" + c.why + "); using " + beside});
    }

    // Root may create folders inside a 0500 folder, so for root the locked case expects the folder
    // to be made.
    const bool root_user = geteuid() == 0;
    // 0500 leaves read and search but no write, so mkdir inside it is refused for other users.
    ASSERT_EQ(chmod((root / "locked").c_str(), 0500), 0);
    const Case writable[] = {
        {"a file", root / "file", "a file is there"},
        {"a path through a file", root / "file/sub", "Not a directory"},
        {"a folder that cannot be made", root / "locked/sub", root_user ? "" : "Permission denied"},
        {"a folder made", root / "made/deeper", ""},
        {"a long name with a line break", root / ("file/\n" + std::string(300, 'x')), "Not a directory"},
    };
    for (const Case& c : writable) {
        SCOPED_TRACE(std::string("writable: ") + c.name);
        Environment env;
        env.set("LARK_WRITABLE_DIR", c.value);
        // The fallback is pinned to an absolute XDG_DATA_HOME under root, so every refused case
        // lands in root/data/vallorin/, which must then exist.
        env.set("XDG_DATA_HOME", root / "data");
        FileUtils::destroyInstance();
        auto* files = dynamic_cast<FileUtilsLinux*>(FileUtils::getInstance());
        ASSERT_NE(files, nullptr);
        // A taken folder comes back with a slash added, e.g. root/made/deeper becomes
        // root/made/deeper/.
        const std::string expected = *c.why == '\0' ? c.value + "/" : root / "data/vallorin/";
        EXPECT_EQ(files->getWritablePath(), expected);
        // Asked a second time: the result must not change, and the single-line check below shows
        // the repeated call logged nothing more.
        EXPECT_EQ(files->getWritablePath(), expected);
        EXPECT_TRUE(isFolder(expected));
        const std::vector<std::string> lines = folderLines(harness);
        if (*c.why == '\0') {
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        EXPECT_EQ(lines, std::vector<std::string>{"LARK_WRITABLE_DIR \"" + lark::shownInLog(c.value) +
                                                  "\" is not a folder and cannot be made one (" + c.why +
                                                  "); using " + expected});
    }
    // Gives write permission back so the temporary folder and everything in it can be removed.
    chmod((root / "locked").c_str(), 0700);
    FileUtils::destroyInstance();
}

// Compares two values all the way down, types included.
testing::AssertionResult sameValue(const Value& a, const Value& b, const std::string& where = "top") {
    if (a.getType() != b.getType()) {
        return testing::AssertionFailure() << where << ": type " << static_cast<int>(a.getType()) << " vs "
                                           << static_cast<int>(b.getType());
    }
    switch (a.getType()) {
    case Type::VECTOR: {
        const auto& va = a.getVector();
        const auto& vb = b.getVector();
        if (va.size() != vb.size()) {
            return testing::AssertionFailure()
                   << where << ": " << va.size() << " vs " << vb.size() << " elements";
        }
        for (size_t i = 0; i < va.size(); ++i) {
            auto r = sameValue(va[i], vb[i], where + "[" + std::to_string(i) + "]");
            if (!r) {
                return r;
            }
        }
        return testing::AssertionSuccess();
    }
    case Type::MAP: {
        const auto& ma = a.getMap();
        const auto& mb = b.getMap();
        if (ma.size() != mb.size()) {
            return testing::AssertionFailure()
                   << where << ": " << ma.size() << " vs " << mb.size() << " keys";
        }
        for (const auto& entry : ma) {
            auto found = mb.find(entry.first);
            if (found == mb.end()) {
                return testing::AssertionFailure() << where << ": no key " << entry.first;
            }
            auto r = sameValue(entry.second, found->second, where + "." + entry.first);
            if (!r) {
                return r;
            }
        }
        return testing::AssertionSuccess();
    }
    // Exact comparison: a float written out must come back as the double of that very float, e.g.
    // 0.1f and not 0.1.
    case Type::DOUBLE:
        if (a.toDouble() != b.toDouble()) {
            return testing::AssertionFailure() << where << ": " << a.toDouble() << " vs " << b.toDouble();
        }
        return testing::AssertionSuccess();
    // Every other type, including int and bool, compares through its text form; the types were
    // already checked equal above.
    default:
        if (a.toString() != b.toString()) {
            return testing::AssertionFailure() << where << ": " << a.toString() << " vs " << b.toString();
        }
        return testing::AssertionSuccess();
    }
}

// Each test gets a fresh FileUtilsLinux whose bundle folder is the temporary folder, so relative
// names such as out.plist resolve into it, and whose documents folder is its docs subfolder;
// TearDown destroys the instance so no later test sees these folders.
class PropertyListFiles : public ::testing::Test {
protected:
    void SetUp() override {
        FileUtils::destroyInstance();
        _files = dynamic_cast<FileUtilsLinux*>(FileUtils::getInstance());
        ASSERT_NE(_files, nullptr);
        _files->setBundleFolder(folder.path());
        _files->setDocumentsFolder(folder / "docs");
    }
    void TearDown() override { FileUtils::destroyInstance(); }
    FileUtils& files() { return *_files; }

    TempFolder folder;

private:
    FileUtilsLinux* _files = nullptr;
};

TEST_F(PropertyListFiles, RoundTripsEveryValueType) {
    // Covers both int limits, a float whose double is not 0.1, a double near the bottom of its
    // range, text with XML markup characters and multi-byte UTF-8, a key that needs escaping
    // itself, and nesting.
    const ValueMap written = {
        {"int", Value(42)},
        {"negative", Value(-7)},
        {"int max", Value(INT_MAX)},
        {"int min", Value(INT_MIN)},
        {"float", Value(1.5f)},
        {"float fraction", Value(0.1f)},
        {"double", Value(0.1)},
        {"tiny double", Value(1e-300)},
        {"true", Value(true)},
        {"false", Value(false)},
        {"string", Value("a<&>\"' \xc3\xbc \xe6\xbc\xa2")},
        {"empty string", Value("")},
        {"key <with> & markup", Value("x")},
        {"vector", Value(ValueVector{Value(1), Value("two"), Value(3.25), Value(false), Value(ValueVector{}),
                                     Value(ValueMap{{"k", Value("v")}}), Value(),
                                     Value(static_cast<unsigned char>(9))})},
        {"map", Value(ValueMap{{"inner", Value(ValueMap{{"deep", Value(1)}})}})},
        {"empty map", Value(ValueMap{})},
        {"none", Value()},
        {"byte", Value(static_cast<unsigned char>(7))},
        {"int keys", Value(ValueMapIntKey{{1, Value(1)}})},
    };
    // Floats come back as doubles of the same value; none, bytes and int-keyed
    // maps are not written.
    const ValueMap expected = {
        {"int", Value(42)},
        {"negative", Value(-7)},
        {"int max", Value(INT_MAX)},
        {"int min", Value(INT_MIN)},
        {"float", Value(1.5)},
        {"float fraction", Value(static_cast<double>(0.1f))},
        {"double", Value(0.1)},
        {"tiny double", Value(1e-300)},
        {"true", Value(true)},
        {"false", Value(false)},
        {"string", Value("a<&>\"' \xc3\xbc \xe6\xbc\xa2")},
        {"empty string", Value("")},
        {"key <with> & markup", Value("x")},
        {"vector", Value(ValueVector{Value(1), Value("two"), Value(3.25), Value(false), Value(ValueVector{}),
                                     Value(ValueMap{{"k", Value("v")}})})},
        {"map", Value(ValueMap{{"inner", Value(ValueMap{{"deep", Value(1)}})}})},
        {"empty map", Value(ValueMap{})},
    };
    const std::string path = folder / "out.plist";
    ASSERT_TRUE(files().writeToFile(written, path));
    EXPECT_TRUE(sameValue(Value(files().getValueMapFromFile(path)), Value(expected)));
    // The same file found by a relative name, through the bundle folder.
    EXPECT_TRUE(sameValue(Value(files().getValueMapFromFile("out.plist")), Value(expected)));
    const std::string bytes = readFile(path);
    // Written as XML, not binary; parsing those bytes from memory must give the same map.
    EXPECT_EQ(bytes.compare(0, 5, "<?xml"), 0);
    EXPECT_TRUE(sameValue(Value(files().getValueMapFromData(bytes.data(), static_cast<int>(bytes.size()))),
                          Value(expected)));

    // Writing again replaces the file and leaves nothing else behind.
    ASSERT_TRUE(files().writeToFile({{"only", Value(1)}}, path));
    EXPECT_TRUE(sameValue(Value(files().getValueMapFromFile(path)), Value(ValueMap{{"only", Value(1)}})));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Only the permission bits are compared: the replaced file ends up 0644.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(PropertyListFiles, ReadsBinaryListsAndLeavesOutKindsWithoutValues) {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "name", plist_new_string("camera"));
    // 2^32 + 5 comes back as 5 in the expected map: only the low 32 bits reach the int.
    plist_dict_set_item(dict, "wide", plist_new_uint((1ull << 32) + 5));
    // -3 stored as an unsigned 64-bit value comes back as -3.
    plist_dict_set_item(dict, "negative", plist_new_uint(static_cast<uint64_t>(-3ll)));
    plist_dict_set_item(dict, "ratio", plist_new_real(0.75));
    plist_dict_set_item(dict, "on", plist_new_bool(1));
    // Dates, data and UIDs have no Value kind and are absent from the result, also when they sit
    // inside the array.
    plist_dict_set_item(dict, "when", plist_new_date(1000, 0));
    plist_dict_set_item(dict, "blob", plist_new_data("ab", 2));
    plist_dict_set_item(dict, "uid", plist_new_uid(3));
    plist_t array = plist_new_array();
    plist_array_append_item(array, plist_new_uint(1));
    plist_array_append_item(array, plist_new_date(0, 0));
    plist_array_append_item(array, plist_new_string("b"));
    plist_dict_set_item(dict, "list", array);
    char* bytes = nullptr;
    uint32_t length = 0;
    // plist_to_bin allocates the bytes; they are copied into the file and then freed with
    // plist_to_bin_free.
    plist_to_bin(dict, &bytes, &length);
    folder.write("binary.plist", std::string(bytes, length));
    plist_to_bin_free(bytes);
    // A second list with an array at the top, read as a vector and also used below as the wrong
    // kind for a map.
    plist_t top = plist_new_array();
    plist_array_append_item(top, plist_new_uint(1));
    plist_array_append_item(top, plist_new_data("x", 1));
    plist_array_append_item(top, plist_new_string("b"));
    bytes = nullptr;
    plist_to_bin(top, &bytes, &length);
    ASSERT_NE(bytes, nullptr);
    folder.write("array.plist", std::string(bytes, length));
    plist_to_bin_free(bytes);
    plist_free(top);
    plist_free(dict);

    const ValueMap expected = {
        {"name", Value("camera")}, {"wide", Value(5)},  {"negative", Value(-3)},
        {"ratio", Value(0.75)},    {"on", Value(true)}, {"list", Value(ValueVector{Value(1), Value("b")})},
    };
    EXPECT_TRUE(sameValue(Value(files().getValueMapFromFile("binary.plist")), Value(expected)));
    EXPECT_TRUE(sameValue(Value(files().getValueVectorFromFile("array.plist")),
                          Value(ValueVector{Value(1), Value("b")})));
    // The wrong kind at the top gives an empty result.
    EXPECT_TRUE(files().getValueMapFromFile("array.plist").empty());
    EXPECT_TRUE(files().getValueVectorFromFile("binary.plist").empty());
    EXPECT_TRUE(files().getValueMapFromFile("missing.plist").empty());
    EXPECT_TRUE(files().getValueVectorFromFile("missing.plist").empty());
}

TEST_F(PropertyListFiles, ReportsAFailedWrite) {
    // The failure line goes to standard output; it is captured to check that it names the path.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(files().writeToFile({{"a", Value(1)}}, folder / "no/such/folder/out.plist"));
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_NE(logged.find("no/such/folder/out.plist"), std::string::npos) << logged;

    // A folder in the way of the file: nothing is left behind.
    folder.makeFolder("taken.plist/inside");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(files().writeToFile({{"a", Value(1)}}, folder / "taken.plist"));
    // Output discarded: only what is left on disk matters here.
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(isFolder(folder / "taken.plist/inside"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
    }
    // Only the folder remains: no temporary or partial file was left beside it.
    EXPECT_EQ(names, std::vector<std::string>{"taken.plist"});
}

// A property list cannot keep a text with a NUL byte in it (its writer cuts
// the text there): such a map is refused whole, with a line that says where,
// and no file is written. Texts without one go out and come back whole.
TEST_F(PropertyListFiles, TextsWithANulByteAreRefusedNotCut) {
    // Built with an explicit length, because a C string literal would end at the NUL.
    const std::string nul("a\0b", 3);
    struct Case {
        const char* name;
        ValueMap map;
        std::string where; // empty: written
    };
    // where joins keys and list indices with slashes, e.g. list/1/in for key in of the map at
    // index 1 of list; for the key case it is the key itself.
    const Case cases[] = {
        {"a value", {{"k", Value(nul)}}, "k"},
        {"a key", {{nul, Value(1)}}, nul},
        {"deep in a list",
         {{"list", Value(ValueVector{Value(1), Value(ValueMap{{"in", Value(nul)}})})}},
         "list/1/in"},
        {"none", {{"k", Value("a b")}, {"list", Value(ValueVector{Value("\x01")})}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / (std::string(c.name) + ".plist");
        testing::internal::CaptureStdout();
        const bool written = files().writeToFile(c.map, path);
        const std::string logged = testing::internal::GetCapturedStdout();
        if (c.where.empty()) {
            EXPECT_TRUE(written) << logged;
            // Text with a control byte but no NUL must come back unchanged.
            EXPECT_TRUE(sameValue(Value(files().getValueMapFromFile(path)), Value(c.map)));
            continue;
        }
        EXPECT_FALSE(written);
        // The whole line is compared, so its wording, the shown forms of path and place, and the
        // trailing newline all matter.
        EXPECT_EQ(logged, "PropertyList: cannot write " + lark::shownInLog(path) + ": the text at \"" +
                              lark::shownInLog(c.where) +
                              "\" holds a NUL byte, which a property list cannot keep\n");
        // The refusal comes before anything is created at the path.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

} // namespace
