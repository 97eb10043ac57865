/*
 * Tests SharedLibrary, which opens a dynamic library by file name and fills caller-given pointers
 * with the addresses of named functions. A failed open must log one stdout line with the file name
 * and the loader's reason, keep that reason in failure(), and leave every pointer null. A
 * successful open logs nothing and may be repeated. The tests rely on the system zlib library,
 * libz.so.1, being loadable.
 */
#include "core/libraries/SharedLibrary.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The log lines that name `text`.
std::vector<std::string> linesNaming(const std::string& log, const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(log);
    for (std::string line; std::getline(stream, line);) {
        // Keeps every line that contains the text anywhere, so the caller can count how often a
        // file was named.
        if (line.find(text) != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

// A library that cannot be opened says why once, in one line with the file
// and the dynamic loader's reason, however many callers on however many
// threads ask; its functions stay null, also those that were found.
TEST(SharedLibrary, AFailureIsLoggedOnceWithTheLoadersReason) {
    lark::test::TempFolder folder;
    // An empty file with a library's name, which the loader rejects as too short.
    folder.write("libempty.so.1", ""); // no library at all
    struct Case {
        std::string fileName;
        std::vector<const char*> functions;
        std::string reason;
    };
    // In the last row the library opens and zlibVersion exists, yet its pointer must still stay
    // null because another function is missing.
    const Case cases[] = {
        {folder / "libempty.so.1", {"zlibVersion"}, "file too short"},
        {folder / "libabsent.so.1", {"zlibVersion"}, "No such file or directory"},
        {"libz.so.1", {"zlibVersion", "noSuchFunctionInZlib"}, "undefined symbol: noSuchFunctionInZlib"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        std::vector<void*> addresses(c.functions.size(), nullptr);
        lark::SharedLibrary withFunctions(
            c.fileName, {{c.functions[0], &addresses[0]}, {c.functions.back(), &addresses.back()}});

        testing::internal::CaptureStdout();
        std::vector<std::thread> callers;
        for (int i = 0; i < 4; ++i) {
            // Forty open calls from four threads, each expected to fail, must together produce one
            // log line.
            callers.emplace_back([&] {
                for (int j = 0; j < 10; ++j) {
                    EXPECT_FALSE(withFunctions.open());
                }
            });
        }
        for (std::thread& caller : callers) {
            caller.join();
        }
        const std::string log = testing::internal::GetCapturedStdout();

        const std::vector<std::string> lines = linesNaming(log, c.fileName);
        ASSERT_EQ(lines.size(), 1u) << log;
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        EXPECT_NE(withFunctions.failure().find(c.reason), std::string::npos) << withFunctions.failure();
        for (void* address : addresses) {
            EXPECT_EQ(address, nullptr);
        }
    }
}

TEST(SharedLibrary, AnOpenedLibraryResolvesEveryFunctionSilently) {
    void* version = nullptr;
    void* inflate = nullptr;
    lark::SharedLibrary library("libz.so.1", {{"zlibVersion", &version}, {"inflate", &inflate}});
    testing::internal::CaptureStdout();
    EXPECT_TRUE(library.open());
    // A second open after a success returns true again and stays silent.
    EXPECT_TRUE(library.open());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(version, nullptr);
    EXPECT_NE(inflate, nullptr);
    EXPECT_EQ(library.failure(), "");
    // After the open, isMapped reports the library as mapped into the process.
    EXPECT_TRUE(lark::SharedLibrary::isMapped("libz.so.1"));
}

} // namespace
