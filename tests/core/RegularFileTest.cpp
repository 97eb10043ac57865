// Paths that name something other than a plain file (a FIFO, a folder, a
// socket, a device, links to them, links to nothing) given to every part of
// the engine that opens a path by name. Whatever the mixture, each call
// returns at once, succeeds only where the path ends in a regular file, and
// leaves what is not a file as it was. A FIFO opened as a file would hold its
// caller until another program wrote to it.
#include "core/RegularFile.h"

#include "core/CookieJar.h"
#include "core/Data.h"
#include "core/FileUtils.h"
#include "core/HeldRegularFile.h"
#include "rendering/Image.h"
#include "support/HangLimit.h"
#include "support/Seeds.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <vector>

namespace {

using lark::test::TempFolder;

enum class Kind {
    Regular,
    Empty,
    Folder,
    Fifo,
    Socket,
    LinkToDevice,
    LinkToRegular,
    LinkToFifo,
    LinkToFolder,
    Dangling,
    Missing
};
constexpr int kKinds = int(Kind::Missing) + 1;
const char* const kKindNames[kKinds] = {"a file",
                                        "an empty file",
                                        "a folder",
                                        "a FIFO",
                                        "a socket",
                                        "a link to /dev/null",
                                        "a link to a file",
                                        "a link to a FIFO",
                                        "a link to a folder",
                                        "a link to nothing",
                                        "nothing"};

const std::string kContent = "plain bytes\n";

// What stands at a path, followed through links: 'f' a regular file, 'p' a
// FIFO, 'd' a folder, 's' a socket, 'c' a device, '-' nothing.
char standing(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return '-';
    }
    return S_ISREG(info.st_mode)    ? 'f'
           : S_ISFIFO(info.st_mode) ? 'p'
           : S_ISDIR(info.st_mode)  ? 'd'
           : S_ISSOCK(info.st_mode) ? 's'
           : S_ISCHR(info.st_mode)  ? 'c'
                                    : '?';
}

// Makes `name` in the folder as the kind says; its path.
std::string make(const TempFolder& folder, Kind kind, const std::string& name) {
    const std::string path = folder / name;
    const std::string target = folder / (name + ".target");
    switch (kind) {
    case Kind::Regular:
        folder.write(name, kContent);
        break;
    case Kind::Empty:
        folder.write(name, "");
        break;
    case Kind::Folder:
        folder.makeFolder(name);
        break;
    case Kind::Fifo:
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
    case Kind::Socket: {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << path;
        close(fd);
        break;
    }
    case Kind::LinkToDevice:
        EXPECT_EQ(symlink("/dev/null", path.c_str()), 0);
        break;
    case Kind::LinkToRegular:
        folder.write(name + ".target", kContent);
        EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
        break;
    case Kind::LinkToFifo:
        EXPECT_EQ(mkfifo(target.c_str(), 0600), 0);
        EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
        break;
    case Kind::LinkToFolder:
        folder.makeFolder(name + ".target");
        EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
        break;
    case Kind::Dangling:
        EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
        break;
    case Kind::Missing:
        break;
    }
    return path;
}

// One way the engine opens a path: the call, and whether it writes.
struct Opener {
    const char* name;
    bool writes;
    // True when what it reads comes back in `bytes`.
    bool givesBytes;
    // True when the call reports success; `bytes` then holds what it read.
    std::function<bool(const std::string& path, std::string& bytes)> call;
};

std::vector<Opener> openers() {
    using lark::FileUtils;
    return {
        {"FileUtils::getDataFromFile", false, true,
         [](const std::string& path, std::string& bytes) {
             const lark::Data data = FileUtils::getInstance()->getDataFromFile(path);
             bytes.assign(reinterpret_cast<const char*>(data.getBytes()), size_t(data.getSize()));
             return !data.isEmpty();
         }},
        {"FileUtils::getStringFromFile", false, true,
         [](const std::string& path, std::string& bytes) {
             bytes = FileUtils::getInstance()->getStringFromFile(path);
             return !bytes.empty();
         }},
        {"FileUtils::getFileData", false, true,
         [](const std::string& path, std::string& bytes) {
             int64_t size = 0;
             unsigned char* data = FileUtils::getInstance()->getFileData(path, "rb", &size);
             bytes.assign(reinterpret_cast<const char*>(data), data ? size_t(size) : 0);
             free(data);
             return data != nullptr;
         }},
        {"FileUtils::getFileDataFromZip", false, false,
         [](const std::string& path, std::string& bytes) {
             int64_t size = 0;
             unsigned char* data = FileUtils::getInstance()->getFileDataFromZip(path, "member", &size);
             bytes.clear();
             free(data);
             // No path here holds a zip archive.
             return data != nullptr;
         }},
        {"Image::initFromFile", false, false,
         [](const std::string& path, std::string& bytes) {
             auto* image = new lark::Image();
             const bool read = image->initFromFile(path);
             image->release();
             bytes.clear();
             // No path here holds a picture.
             return read;
         }},
        {"lark::openRegularStream for reading", false, true,
         [](const std::string& path, std::string& bytes) {
             FILE* file = lark::openRegularStream(path, "rb");
             bytes.clear();
             if (!file) {
                 return false;
             }
             char buffer[64];
             for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) {
                 bytes.append(buffer, n);
             }
             std::fclose(file);
             return true;
         }},
        {"lark::openRegularStream for appending", true, false,
         [](const std::string& path, std::string& bytes) {
             FILE* file = lark::openRegularStream(path, "ab");
             bytes.clear();
             if (!file) {
                 return false;
             }
             std::fclose(file);
             return true;
         }},
        {"CookieJar::writeFile", true, false,
         [](const std::string& path, std::string& bytes) {
             lark::network::CookieJar jar;
             jar.setCookieFileName(path);
             bytes.clear();
             return jar.writeFile();
         }},
    };
}

// Lets go of a call held on a FIFO: a reader gets its end, a writer a reader.
void release(const std::string& path) {
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) {
        close(writer);
    }
    if (reader >= 0) {
        close(reader);
    }
}

TEST(RegularFile, PathsThatAreNoFilesAreRefusedAtOnceByEveryOpener) {
    const std::vector<Opener> calls = openers();
    const lark::test::Seeds seeds = lark::test::Seeds::toPlay(1, 30);
    ASSERT_TRUE(seeds.error.empty()) << seeds.error;
    for (uint64_t seed = seeds.first; seed != seeds.end(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed) + "; replay: " + lark::test::Seeds::replay(seed));
        std::mt19937_64 random(seed);
        TempFolder folder;
        // A mixture of paths, then calls on them in any order, some twice.
        std::vector<std::pair<std::string, Kind>> paths;
        for (int i = 0; i < 8; ++i) {
            const Kind kind = Kind(random() % kKinds);
            paths.emplace_back(make(folder, kind, "entry" + std::to_string(i)), kind);
        }
        for (int step = 0; step < 24; ++step) {
            const auto& [path, kind] = paths[random() % paths.size()];
            const Opener& opener = calls[random() % calls.size()];
            SCOPED_TRACE(std::string(opener.name) + " on " + kKindNames[int(kind)]);
            const char before = standing(path);
            std::string bytes;
            auto call = std::async(std::launch::async, [&] { return opener.call(path, bytes); });
            if (call.wait_for(lark::test::hangLimit()) != std::future_status::ready) {
                ADD_FAILURE() << "the call is still waiting on the path";
                release(path);
                call.wait();
                return;
            }
            const bool succeeded = call.get();
            const char after = standing(path);
            if (before != 'f' && before != '-') {
                // A FIFO, a folder, a socket or a device is neither read nor replaced.
                EXPECT_FALSE(succeeded);
                EXPECT_EQ(after, before);
            } else if (succeeded) {
                EXPECT_EQ(after, 'f');
            }
            if (succeeded && opener.givesBytes) {
                EXPECT_EQ(bytes, lark::test::readFile(path));
            }
            if (testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

// What the open says of each kind of path, for reading and for writing: a
// regular file opens; whatever else stands there is EINVAL, also where
// open(2) itself fails first (ENXIO for a FIFO opened for writing or a
// socket, EISDIR for a folder opened for writing); nothing there is ENOENT
// for reading and a new file for writing. The descriptor, the stream and the
// held file say the same.
TEST(RegularFile, EveryPathThatIsNoRegularFileIsEinvalInEveryMode) {
    struct Mode {
        const char* name;
        int flags;
        const char* stream;
    };
    const Mode modes[] = {{"read", O_RDONLY, "rb"}, {"write", O_WRONLY | O_CREAT | O_TRUNC, "wb"}};
    struct Case {
        Kind kind;
        int read;  // errno for reading; 0: it opens
        int write; // errno for writing; 0: it opens
    };
    const Case cases[] = {
        {Kind::Regular, 0, 0},
        {Kind::Folder, EINVAL, EINVAL},
        {Kind::Fifo, EINVAL, EINVAL},
        {Kind::Socket, EINVAL, EINVAL},
        {Kind::LinkToDevice, EINVAL, EINVAL},
        {Kind::LinkToFifo, EINVAL, EINVAL},
        {Kind::LinkToFolder, EINVAL, EINVAL},
        {Kind::Dangling, ENOENT, 0},
        {Kind::Missing, ENOENT, 0},
    };
    for (const Case& c : cases) {
        for (const Mode& mode : modes) {
            SCOPED_TRACE(std::string(kKindNames[int(c.kind)]) + " for " + mode.name);
            const int expected = mode.flags == O_RDONLY ? c.read : c.write;
            TempFolder folder;
            const std::string path = make(folder, c.kind, "entry");
            errno = 0;
            const int fd = lark::openRegularFile(path, mode.flags);
            const int error = errno;
            if (fd >= 0) {
                close(fd);
            }
            EXPECT_EQ(fd >= 0 ? 0 : error, expected) << strerror(error);

            TempFolder again;
            const std::string second = make(again, c.kind, "entry");
            errno = 0;
            FILE* stream = lark::openRegularStream(second, mode.stream);
            const int streamError = errno;
            if (stream) {
                std::fclose(stream);
            }
            EXPECT_EQ(stream ? 0 : streamError, expected) << strerror(streamError);

            if (mode.flags == O_RDONLY) {
                TempFolder third;
                const lark::HeldRegularFile held(make(third, c.kind, "entry"));
                EXPECT_EQ(held.isOpen() ? 0 : held.error(), expected) << strerror(held.error());
            }
        }
    }
}

// The descriptor comes back blocking, as any file's, and a mode fopen would
// refuse is refused.
TEST(RegularFile, GivesBlockingDescriptorsAndRefusesUnknownModes) {
    TempFolder folder;
    folder.write("file", kContent);
    const int fd = lark::openRegularFile(folder / "file", O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
    errno = 0;
    EXPECT_EQ(lark::openRegularStream(folder / "file", "x"), nullptr);
    EXPECT_EQ(errno, EINVAL);
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    errno = 0;
    EXPECT_EQ(lark::openRegularFile(folder / "fifo", O_RDONLY), -1);
    EXPECT_EQ(errno, EINVAL);
}

} // namespace
