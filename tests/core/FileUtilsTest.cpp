/*
 * Tests the Linux file utilities. Names are resolved through search paths and resolution folders,
 * and resolved paths are cached until a replacing call empties the cache. A lookup dictionary
 * renames files before the search. The tests also cover whole-file and zip-member reads, including
 * damaged archives and an archive swapped for a FIFO, along with directory creation and removal,
 * file renames, removal and sizes, and the singleton's lifecycle. Each test gets a new instance
 * whose bundle and documents folders are temporary folders. Zip fixtures are built with minizip
 * and damaged by overwriting header fields.
 */
#include "core/FileUtils.h"
#include "platform/FileUtilsLinux.h"
#include "support/Processes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <minizip/zip.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using lark::Data;
using lark::FileUtils;
using lark::FileUtilsLinux;
using lark::Value;
using lark::ValueMap;
using lark::test::readFile;
using lark::test::TempFolder;
using Strings = std::vector<std::string>;

// Uses lstat, so a symbolic link counts as present even when its target is gone. Removal checks
// therefore see the link itself.
bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Each test gets a fresh instance whose bundle and writable folder are its
// own temporary folders.
class FileUtilsTest : public ::testing::Test {
protected:
    // Destroying any earlier instance first means no search path, resolution order or cache entry
    // carries over from another test. A failed cast fails SetUp, and the test body is then
    // skipped.
    void SetUp() override {
        FileUtils::destroyInstance();
        _files = dynamic_cast<FileUtilsLinux*>(FileUtils::getInstance());
        ASSERT_NE(_files, nullptr);
        _files->setBundleFolder(bundle.path());
        _files->setDocumentsFolder(docs.path());
    }
    void TearDown() override { FileUtils::destroyInstance(); }

    FileUtilsLinux& files() { return *_files; }

    TempFolder bundle;
    TempFolder docs;
    // Neither bundle nor documents folder. Files here are reached only by absolute path or by a
    // search path set explicitly.
    TempFolder outside;

private:
    FileUtilsLinux* _files = nullptr;
};

TEST_F(FileUtilsTest, ResolvesThroughTheLaunchSearchPathsInOrder) {
    bundle.write("both.png", "bundle");
    bundle.write("Layer/layer.png", "x");
    bundle.write("img/a.png", "x");
    bundle.makeFolder("d.png");
    docs.write("both.png", "docs");
    docs.write("docs-only.png", "x");
    docs.write("Layer/wlayer.png", "x");
    docs.write("d.png", "x");

    const std::string writable = files().getWritablePath();
    ASSERT_EQ(writable, docs.path());
    files().addSearchPath(writable);
    files().addSearchPath(writable + "Layer");
    files().addSearchPath("Layer");
    // The root entry "" comes first and resolves against the bundle. Added entries gain a trailing
    // slash, and the relative "Layer" stays relative and also resolves against the bundle, as the
    // layer.png case shows.
    EXPECT_EQ(files().getSearchPaths(), (Strings{"", docs.path(), docs / "Layer/", "Layer/"}));

    struct Case {
        const char* name;
        std::string expected;
        bool exists;
    };
    // both.png is in both folders, but the root entry comes first, so the bundle's copy wins. The
    // empty name resolves to "". A missing absolute path comes back unchanged, yet isFileExist
    // still reports false for it.
    const Case cases[] = {
        {"both.png", bundle / "both.png", true},
        {"docs-only.png", docs / "docs-only.png", true},
        {"wlayer.png", docs / "Layer/wlayer.png", true},
        {"layer.png", bundle / "Layer/layer.png", true},
        {"img/a.png", bundle / "img/a.png", true},
        // A folder is not a file: the search goes on to the writable folder.
        {"d.png", docs / "d.png", true},
        {"missing.png", "", false},
        {"", "", false},
        {"/no/such/file.png", "/no/such/file.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files().fullPathForFilename(c.name), c.expected);
        EXPECT_EQ(files().isFileExist(c.name), c.exists);
    }
    // Reading goes through the same resolution, so the bundle's content is returned, not the
    // documents folder's.
    EXPECT_EQ(files().getStringFromFile("both.png"), "bundle");
}

TEST_F(FileUtilsTest, TriesEveryResolutionFolderOfASearchPathBeforeTheNext) {
    const std::string s1 = outside / "s1/";
    const std::string s2 = outside / "s2/";
    for (const char* file : {"s1/hd/a.png", "s1/a.png", "s2/hd/a.png", "s1/b.png", "s2/hd/b.png",
                             "s1/img/hd/c.png", "s1/img/c.png", "s2/only.png"}) {
        outside.write(file, file);
    }
    files().setSearchPaths({s1, s2});
    // Each resolution folder is added with a trailing slash, and the empty entry is searched after
    // hd.
    files().setSearchResolutionsOrder({"hd", ""});

    struct Case {
        const char* name;
        std::string expected;
    };
    // Within one search path, every resolution folder is tried before the next path. For b.png,
    // s1/hd is missing but s1/b.png exists, so it wins over s2/hd/b.png. The resolution folder
    // goes between the name's folder and its file name, which gives img/hd/c.png.
    const Case cases[] = {
        {"a.png", s1 + "hd/a.png"},
        {"b.png", s1 + "b.png"},
        {"img/c.png", s1 + "img/hd/c.png"},
        {"only.png", s2 + "only.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files().fullPathForFilename(c.name), c.expected);
    }
}

TEST_F(FileUtilsTest, KeepsItsListsInShape) {
    struct Case {
        const char* name;
        std::function<void(FileUtils&)> change;
        Strings searchPaths;
        Strings resolutions;
    };
    // After any change, the resolution list ends with "" unless it was given already. The search
    // list gets "" last when it is absent and becomes just "" when it is empty. Every entry except
    // "" gains a trailing slash, and an entry added twice appears twice.
    const Case cases[] = {
        {"after init", [](FileUtils&) {}, {""}, {""}},
        {"resolution without empty entry",
         [](FileUtils& f) { f.setSearchResolutionsOrder({"hd"}); },
         {""},
         {"hd/", ""}},
        {"resolution with empty entry first",
         [](FileUtils& f) {
             f.setSearchResolutionsOrder({"", "hd"});
         },
         {""},
         {"", "hd/"}},
        {"resolution added in front and behind",
         [](FileUtils& f) {
             f.addSearchResolutionsOrder("hd", true);
             f.addSearchResolutionsOrder("sd/");
         },
         {""},
         {"hd/", "", "sd/"}},
        {"no search paths", [](FileUtils& f) { f.setSearchPaths({}); }, {""}, {""}},
        {"search paths get slashes and the root last",
         [](FileUtils& f) {
             f.setSearchPaths({"a", "/abs", "b/"});
         },
         {"a/", "/abs/", "b/", ""},
         {""}},
        {"root already listed",
         [](FileUtils& f) {
             f.setSearchPaths({"", "x"});
         },
         {"", "x/"},
         {""}},
        {"search path added in front, duplicates kept",
         [](FileUtils& f) {
             f.addSearchPath("/p", true);
             f.addSearchPath("/p");
         },
         {"/p/", "", "/p/"},
         {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a new default instance rather than the fixture's configured one, so
        // the lists begin as just "".
        FileUtils::destroyInstance();
        FileUtils* instance = FileUtils::getInstance();
        c.change(*instance);
        EXPECT_EQ(instance->getSearchPaths(), c.searchPaths);
        EXPECT_EQ(instance->getSearchResolutionsOrder(), c.resolutions);
    }
}

// A name is resolved and its file then deleted: an operation that keeps the
// cache still answers the old path, one that empties it searches afresh.
TEST_F(FileUtilsTest, CacheSurvivesAddsAndIsEmptiedByReplacements) {
    const std::string s1 = outside / "s1/";
    const std::string s2 = outside / "s2/";
    struct Case {
        const char* name;
        std::function<void(FileUtils&)> change;
        std::string expected;
    };
    const Case cases[] = {
        {"addSearchPath keeps", [&](FileUtils& f) { f.addSearchPath(s1, true); }, s2 + "a.png"},
        {"addSearchResolutionsOrder keeps", [](FileUtils& f) { f.addSearchResolutionsOrder("hd", true); },
         s2 + "a.png"},
        {"setSearchPaths empties", [&](FileUtils& f) { f.setSearchPaths({s1}); }, s1 + "a.png"},
        {"setSearchResolutionsOrder empties", [](FileUtils& f) { f.setSearchResolutionsOrder({"hd"}); },
         s2 + "hd/a.png"},
        {"purgeCachedEntries empties", [](FileUtils& f) { f.purgeCachedEntries(); }, ""},
        {"setFilenameLookupDictionary empties", [](FileUtils& f) { f.setFilenameLookupDictionary({}); }, ""},
    };
    // Each row resolves a.png to s2, which fills the cache, then deletes that file before the
    // change is made. A kept cache still answers s2/a.png, even where s1 is now searched first. An
    // emptied cache searches again: with only the root left, a.png is found nowhere and gives "".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten on each pass because the previous row deleted s2/a.png.
        outside.write("s1/a.png", "1");
        outside.write("s2/a.png", "2");
        outside.write("s2/hd/a.png", "2hd");
        // An empty order comes back as just "", so the first lookup finds s2/a.png and not
        // s2/hd/a.png.
        files().setSearchResolutionsOrder({});
        files().setSearchPaths({s2});
        ASSERT_EQ(files().fullPathForFilename("a.png"), s2 + "a.png");
        ASSERT_EQ(unlink((s2 + "a.png").c_str()), 0);
        c.change(files());
        EXPECT_EQ(files().fullPathForFilename("a.png"), c.expected);
    }
}

TEST_F(FileUtilsTest, MissesAreSearchedAgain) {
    // A failed lookup is not remembered: once the file appears, the same name resolves.
    EXPECT_EQ(files().fullPathForFilename("late.png"), "");
    bundle.write("late.png", "x");
    EXPECT_EQ(files().fullPathForFilename("late.png"), bundle / "late.png");
}

TEST_F(FileUtilsTest, LookupDictionaryRenamesBeforeTheSearchAndCachesUnderTheAskedName) {
    bundle.write("b.png", "b");
    files().setFilenameLookupDictionary({{"a.png", Value("b.png")}});
    EXPECT_EQ(files().fullPathForFilename("a.png"), bundle / "b.png");
    EXPECT_EQ(files().getStringFromFile("a.png"), "b");

    ASSERT_EQ(unlink((bundle / "b.png").c_str()), 0);
    // The cache is keyed by the name that was asked for. a.png still returns the deleted b.png
    // path, while b.png, searched afresh, finds nothing.
    EXPECT_EQ(files().fullPathForFilename("a.png"), bundle / "b.png");
    EXPECT_EQ(files().fullPathForFilename("b.png"), "");

    // The renamed name is joined to the folder of the relative file. When the relative file has no
    // folder, the name comes back as given.
    EXPECT_EQ(files().fullPathFromRelativeFile("a.png", "/x/fonts/f.fnt"), "/x/fonts/b.png");
    EXPECT_EQ(files().fullPathFromRelativeFile("c.png", "f.fnt"), "c.png");
}

// Wraps the given key and value pairs in a top-level plist dictionary.
std::string lookupPlist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
           "</dict>\n</plist>\n";
}

// A loaded file replaces the dictionary only when its metadata version is 1 and its filenames
// entry is a dictionary. In every other row the earlier mapping of x.png to old.png stays in
// force.
TEST_F(FileUtilsTest, LoadsOnlyVersionOneLookupDictionaries) {
    const std::string filenames =
        "<key>filenames</key><dict><key>x.png</key><string>new.png</string></dict>\n";
    struct Case {
        const char* name;
        std::string content; // empty: no file at all
        std::string expected;
    };
    const Case cases[] = {
        {"version 1",
         lookupPlist("<key>metadata</key><dict><key>version</key><integer>1</integer></dict>\n" + filenames),
         "new.png"},
        {"version 2",
         lookupPlist("<key>metadata</key><dict><key>version</key><integer>2</integer></dict>\n" + filenames),
         "old.png"},
        {"no metadata", lookupPlist(filenames), "old.png"},
        {"version 1 without filenames",
         lookupPlist("<key>metadata</key><dict><key>version</key><integer>1</integer></dict>\n"), "old.png"},
        {"filenames not a dictionary",
         lookupPlist("<key>metadata</key><dict><key>version</key><integer>1</integer></dict>\n"
                     "<key>filenames</key><string>x</string>\n"),
         "old.png"},
        {"not a property list", "{\"filenames\": {}}", "old.png"},
        {"no file", "", "old.png"},
    };
    bundle.write("new.png", "n");
    bundle.write("old.png", "o");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous row's plist. The result is ignored because the first row has none
        // to remove.
        unlink((bundle / "lookup.plist").c_str());
        if (!c.content.empty()) {
            bundle.write("lookup.plist", c.content);
        }
        // Resets the mapping before each load, so a row that loads nothing still finds old.png.
        files().setFilenameLookupDictionary({{"x.png", Value("old.png")}});
        files().loadFilenameLookupDictionaryFromFile("lookup.plist");
        EXPECT_EQ(files().fullPathForFilename("x.png"), bundle / c.expected);
    }
}

TEST_F(FileUtilsTest, ReadsWholeFilesAndFailsEmpty) {
    bundle.write("zero.bin", std::string("ab\0cd", 5));
    bundle.write("text.txt", "hello\nworld");
    bundle.write("empty.txt", "");
    bundle.makeFolder("folder");
    struct Case {
        const char* name;
        std::string path;
        std::string text;
        std::string bytes;
    };
    // getStringFromFile stops at the zero byte and gives "ab", while getDataFromFile keeps all
    // five bytes. Folders, missing files and an empty name all read as empty.
    const Case cases[] = {
        {"zero byte inside", "zero.bin", "ab", std::string("ab\0cd", 5)},
        {"text", "text.txt", "hello\nworld", "hello\nworld"},
        {"absolute", bundle / "text.txt", "hello\nworld", "hello\nworld"},
        {"empty file", "empty.txt", "", ""},
        {"missing", "missing.txt", "", ""},
        {"empty name", "", "", ""},
        {"folder by name", "folder", "", ""},
        {"folder by absolute path", bundle / "folder", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files().getStringFromFile(c.path), c.text);
        Data data = files().getDataFromFile(c.path);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.getBytes()), data.getSize()), c.bytes);
        EXPECT_EQ(data.isEmpty(), c.bytes.empty());

        // Starts at 99 so that the test can see getFileData writing the size, including 0 on
        // failure.
        int64_t size = 99;
        unsigned char* buffer = files().getFileData(c.path, "rb", &size);
        // An empty file is the only case with no bytes that still yields a non-null buffer.
        // Missing files and folders give null.
        const bool readable = !c.bytes.empty() || std::string(c.name) == "empty file";
        EXPECT_EQ(buffer != nullptr, readable);
        EXPECT_EQ(size, static_cast<int64_t>(c.bytes.size()));
        if (buffer) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), size), c.bytes);
        }
        // The caller owns the buffer and frees it with free. free(nullptr) does nothing for the
        // rows that give null.
        free(buffer);
    }
}

// The zip fixtures are written with minizip's own writer.
struct ZipMember {
    std::string name;
    std::string content;
    int method; // 0 stored, Z_DEFLATED
};

// Writes a new archive, opening, filling and closing one entry per member. Stored members get
// compression level 0. An ASSERT failure here returns only from this helper, and the calling test
// goes on.
void makeZip(const std::string& path, const std::vector<ZipMember>& members) {
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& m : members) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, m.method,
                                      m.method == 0 ? 0 : Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, m.content.data(), static_cast<unsigned>(m.content.size())),
                  ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// Overwrites the 32-bit little-endian field `offset` bytes after the first
// record with the given four-byte signature.
void patchRecord(std::string& archive, const char* signature, size_t offset, uint32_t value) {
    // Only the first record with the signature is patched, which is the sole member's record in
    // these single-member fixtures. The bytes are written low first, so 0x1234 becomes 34 12 00
    // 00.
    size_t at = archive.find(std::string(signature, 4));
    ASSERT_NE(at, std::string::npos);
    for (int i = 0; i < 4; ++i) {
        archive[at + offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// These are the zip local file header and central directory header signatures.
const char kLocalHeader[] = "PK\x03\x04";
const char kCentralHeader[] = "PK\x01\x02";
// In the zip format these are the offsets of the uncompressed size field in the local header and
// in the central header.
constexpr size_t kLocalSizeField = 22;
constexpr size_t kCentralSizeField = 24;

// Builds text of exactly size bytes from numbered lines that vary. Appending stops once the length
// is reached, and resize trims the last line.
std::string pattern(size_t size) {
    std::string text;
    for (size_t i = 0; text.size() < size; ++i) {
        text += "line " + std::to_string(i * 7919 % 1000) + " of the member\n";
    }
    text.resize(size);
    return text;
}

TEST_F(FileUtilsTest, ReadsZipMembers) {
    const std::string deflated = pattern(5000);
    const std::string stored = std::string("\0\1\2\3\xff", 5);
    const std::string zipPath = outside / "pack.zip";
    makeZip(zipPath, {{"a.txt", deflated, Z_DEFLATED},
                      {"stored.bin", stored, 0},
                      {"dir/b.txt", "inner", Z_DEFLATED},
                      {"empty.txt", "", Z_DEFLATED}});
    struct Case {
        const char* name;
        std::string archive;
        std::string member;
        bool found;
        std::string content;
    };
    // Member names are matched case-sensitively. Every failing row must give null with the size
    // set to 0, whether the member is missing or the archive path is empty, a folder, missing or
    // relative.
    const Case cases[] = {
        {"deflated", zipPath, "a.txt", true, deflated},
        {"stored", zipPath, "stored.bin", true, stored},
        {"in a folder", zipPath, "dir/b.txt", true, "inner"},
        {"empty member", zipPath, "empty.txt", true, ""},
        {"names compare with case", zipPath, "A.txt", false, ""},
        {"missing member", zipPath, "c.txt", false, ""},
        {"missing archive", outside / "none.zip", "a.txt", false, ""},
        {"empty archive path", "", "a.txt", false, ""},
        {"folder as archive", outside.path(), "a.txt", false, ""},
        {"archive path is not searched", "pack.zip", "a.txt", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t size = 99;
        unsigned char* bytes = files().getFileDataFromZip(c.archive, c.member, &size);
        EXPECT_EQ(bytes != nullptr, c.found);
        EXPECT_EQ(size, static_cast<int64_t>(c.content.size()));
        if (bytes) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), c.content);
        }
        free(bytes);
    }
}

TEST_F(FileUtilsTest, RefusesDamagedZipMembers) {
    const std::string content = pattern(4000);
    const std::string good = outside / "good.zip";
    makeZip(good, {{"a.txt", content, Z_DEFLATED}});
    const std::string goodBytes = readFile(good);
    const std::string storedPath = outside / "stored.zip";
    makeZip(storedPath, {{"a.txt", content, 0}});
    const std::string storedBytes = readFile(storedPath);
    const uint32_t size = static_cast<uint32_t>(content.size());

    struct Case {
        const char* name;
        std::string base;
        std::function<void(std::string&)> damage;
    };
    // Each row damages a copy of a valid archive. The damage may be truncation, uncompressed sizes
    // that both headers raise or lower together, a stored member one byte short, a change made in
    // only one header, a near-maximum size, or flipped bytes inside the compressed data.
    const Case cases[] = {
        {"cut in half", goodBytes, [](std::string& z) { z.resize(z.size() / 2); }},
        {"central directory cut", goodBytes, [](std::string& z) { z.resize(z.size() - 10); }},
        {"both headers claim more", goodBytes,
         [&](std::string& z) {
             patchRecord(z, kLocalHeader, kLocalSizeField, size + 100);
             patchRecord(z, kCentralHeader, kCentralSizeField, size + 100);
         }},
        {"both headers claim less", goodBytes,
         [&](std::string& z) {
             patchRecord(z, kLocalHeader, kLocalSizeField, size - 100);
             patchRecord(z, kCentralHeader, kCentralSizeField, size - 100);
         }},
        {"stored, both headers claim less", storedBytes,
         [&](std::string& z) {
             patchRecord(z, kLocalHeader, kLocalSizeField, size - 1);
             patchRecord(z, kCentralHeader, kCentralSizeField, size - 1);
         }},
        {"headers disagree", goodBytes,
         [&](std::string& z) { patchRecord(z, kCentralHeader, kCentralSizeField, size - 1); }},
        {"huge claimed size", goodBytes,
         [&](std::string& z) {
             patchRecord(z, kLocalHeader, kLocalSizeField, 0xFFFFFFF0u);
             patchRecord(z, kCentralHeader, kCentralSizeField, 0xFFFFFFF0u);
         }},
        {"compressed bytes damaged", goodBytes,
         [](std::string& z) {
             for (size_t i = 60; i < 90; ++i) {
                 z[i] = static_cast<char>(z[i] ^ 0x5A);
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.base;
        c.damage(bytes);
        outside.write("bad.zip", bytes);
        int64_t outSize = 99;
        // Captures stdout to keep the reader's diagnostics out of the test log. The captured text
        // itself is not checked.
        testing::internal::CaptureStdout();
        unsigned char* member = files().getFileDataFromZip(outside / "bad.zip", "a.txt", &outSize);
        testing::internal::GetCapturedStdout();
        // Every kind of damage must end the same way: a null pointer and a size of 0.
        EXPECT_EQ(member, nullptr);
        EXPECT_EQ(outSize, 0);
        free(member);
    }
}

TEST_F(FileUtilsTest, MakesAndFindsDirectories) {
    const std::string deep = docs / "a/b/c";
    EXPECT_FALSE(files().isDirectoryExist(deep));
    // Intermediate levels are created, and asking again for a folder that exists still returns
    // true.
    EXPECT_TRUE(files().createDirectory(deep));
    EXPECT_TRUE(files().isDirectoryExist(deep));
    EXPECT_TRUE(files().isDirectoryExist(docs / "a/b/c/"));
    EXPECT_TRUE(files().createDirectory(deep));

    // A file in the way of a level, or standing where the folder is asked
    // for, as a FIFO or a link that leads nowhere may: no folder is made, and
    // none is said to be.
    docs.write("file.txt", "x");
    EXPECT_FALSE(files().createDirectory(docs / "file.txt/sub"));
    ASSERT_EQ(mkfifo((docs / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink((docs / "nowhere").c_str(), (docs / "dangling").c_str()), 0);
    // A link that points to itself never resolves, so it stands for a loop of links.
    ASSERT_EQ(symlink((docs / "loop").c_str(), (docs / "loop").c_str()), 0);
    for (const char* name : {"file.txt", "file.txt/", "fifo", "dangling", "loop"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(files().createDirectory(docs / name));
        EXPECT_FALSE(files().isDirectoryExist(docs / name));
    }

    // Relative directories are found through the search paths and cached;
    // a cached one is checked again, not searched again.
    bundle.makeFolder("img/hd");
    files().setSearchResolutionsOrder({"hd", ""});
    EXPECT_TRUE(files().isDirectoryExist("img/"));
    EXPECT_FALSE(files().isDirectoryExist("nothing/"));
    ASSERT_EQ(rmdir((bundle / "img/hd").c_str()), 0);
    // The path for "img/" was cached with the hd resolution. The cached entry is checked again and
    // fails once img/hd is removed. After the purge, the search runs again and finds the bundle's
    // img/ through the empty resolution.
    EXPECT_FALSE(files().isDirectoryExist("img/"));
    files().purgeCachedEntries();
    EXPECT_TRUE(files().isDirectoryExist("img/"));
}

TEST_F(FileUtilsTest, RemovesTreesWithoutFollowingLinks) {
    docs.write("tree/a.txt", "a");
    docs.write("tree/sub/b.txt", "b");
    docs.makeFolder("tree/sub/empty");
    outside.write("keep.txt", "keep");
    outside.makeFolder("keepdir");
    outside.write("keepdir/inner.txt", "inner");
    ASSERT_EQ(symlink((outside / "keep.txt").c_str(), (docs / "tree/link.txt").c_str()), 0);
    ASSERT_EQ(symlink((outside / "keepdir").c_str(), (docs / "tree/sub/linkdir").c_str()), 0);

    // Without a trailing slash the call refuses and removes nothing.
    EXPECT_FALSE(files().removeDirectory(docs / "tree"));
    EXPECT_TRUE(exists(docs / "tree/a.txt"));

    testing::internal::CaptureStdout();
    // With a trailing slash the whole tree goes and nothing is printed. The links are removed as
    // links, so their targets outside survive.
    EXPECT_TRUE(files().removeDirectory(docs / "tree/"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(exists(docs / "tree"));
    EXPECT_EQ(readFile(outside / "keep.txt"), "keep");
    EXPECT_EQ(readFile(outside / "keepdir/inner.txt"), "inner");

    EXPECT_FALSE(files().removeDirectory(docs / "no-such-tree/"));
}

// The archive is handed to minizip, which opens it by name, as the very file
// checked: a FIFO put at its path between the check and the open never holds
// the reader. A thread swaps a file and a FIFO at the path while the reader
// asks for a member again and again, in a child process (bounded by the hang
// limit).
TEST_F(FileUtilsTest, AnArchiveSwappedForAFifoNeverHoldsTheReader) {
    const std::string archive = outside / "pack.zip";
    const std::string file = outside / "file.zip";
    const std::string fifo = outside / "fifo.zip";
    makeZip(file, {{"a.txt", "inside", Z_DEFLATED}});
    const std::string zipBytes = readFile(file);
    // Runs the reads in a child process, so a read that blocks shows up as an abnormal exit status
    // rather than a hung test runner.
    const int status = lark::test::statusOfChild([&] {
        std::atomic<bool> done{false};
        // Each loop iteration renames a regular archive and then a new FIFO onto the archive path,
        // so the path keeps switching between the two.
        std::thread swapper([&] {
            while (!done) {
                outside.write("file.zip", zipBytes);
                rename(file.c_str(), archive.c_str());
                mkfifo(fifo.c_str(), 0600);
                rename(fifo.c_str(), archive.c_str());
            }
        });
        // Whether a read finds the file or the FIFO is the swapper's timing:
        // what must hold is that no read waits.
        for (int i = 0; i < 5000; ++i) {
            int64_t size = 0;
            // Whatever the result, it is freed at once; only the absence of waiting matters here.
            free(files().getFileDataFromZip(archive, "a.txt", &size));
        }
        done = true;
        swapper.join();
        return 0;
    });
    EXPECT_EQ(status, 0) << "the reader was held by a FIFO (or ended by a signal)";
}

TEST_F(FileUtilsTest, ReportsAnEntryThatCannotBeRemoved) {
    // Nothing under /proc can be removed, whoever runs the test.
    const std::string tree = "/proc/self/fdinfo/";
    testing::internal::CaptureStdout();
    // Removing the tree fails, and one line is printed naming the path that could not be removed.
    EXPECT_FALSE(files().removeDirectory(tree));
    const std::string output = testing::internal::GetCapturedStdout();
    const std::string prefix = "Fail to remove: " + tree;
    // The line starts with "Fail to remove: " and the tree's path, ends with a space and a
    // newline, and has no other newline.
    EXPECT_EQ(output.compare(0, prefix.size(), prefix), 0) << output;
    EXPECT_EQ(output.substr(output.size() - 2), " \n") << output;
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
}

TEST_F(FileUtilsTest, RemovesRenamesAndMeasuresFiles) {
    bundle.write("five.bin", "12345");
    docs.write("old.txt", "moved");
    // Renames within the given folder. A second rename fails because old.txt is gone, and removing
    // new.txt a second time likewise fails.
    EXPECT_TRUE(files().renameFile(docs.path(), "old.txt", "new.txt"));
    EXPECT_EQ(readFile(docs / "new.txt"), "moved");
    EXPECT_FALSE(exists(docs / "old.txt"));
    EXPECT_FALSE(files().renameFile(docs.path(), "old.txt", "other.txt"));

    EXPECT_TRUE(files().removeFile(docs / "new.txt"));
    EXPECT_FALSE(exists(docs / "new.txt"));
    EXPECT_FALSE(files().removeFile(docs / "new.txt"));

    struct Case {
        const char* name;
        std::string path;
        int64_t size;
    };
    // A relative name that resolves nowhere gives 0, while a missing absolute path gives -1.
    const Case cases[] = {
        {"relative, found", "five.bin", 5},
        {"absolute", bundle / "five.bin", 5},
        {"relative, missing", "missing.bin", 0},
        {"absolute, missing", bundle / "missing.bin", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files().getFileSize(c.path), c.size);
    }
}

TEST_F(FileUtilsTest, InstanceLifecycleAndStoredFlags) {
    FileUtils* first = FileUtils::getInstance();
    EXPECT_EQ(FileUtils::getInstance(), first);
    first->addSearchPath("extra");
    first->setWritablePath(outside.path());
    // The documents folder set in SetUp still determines the writable path reported after
    // setWritablePath is called.
    EXPECT_EQ(first->getWritablePath(), docs.path());
    EXPECT_TRUE(first->isPopupNotify());
    first->setPopupNotify(false);

    FileUtils::destroyInstance();
    FileUtils* second = FileUtils::getInstance();
    ASSERT_NE(second, nullptr);
    // A new instance drops the added search path, but popup notify stays false across instances.
    // That is why it is set back to true before the test ends.
    EXPECT_EQ(second->getSearchPaths(), Strings{""});
    EXPECT_FALSE(second->isPopupNotify());
    second->setPopupNotify(true);
}

} // namespace
