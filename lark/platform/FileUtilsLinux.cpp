/*
 * Finds the resource bundle and the writable folder on Linux and resolves file names against the
 * bundle. The bundle folder is settled at construction, from the executable's own path or an
 * environment override, and every relative lookup joins it to the name; changing it purges cached
 * full paths. The writable folder is worked out again on each call, down a chain of fallbacks, and
 * made on disk. Property-list reads and writes go through PropertyList.
 */
#include "platform/FileUtilsLinux.h"

#include "core/Log.h"
#include "core/RegularFile.h"
#include "platform/PropertyList.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lark {

namespace {

const char* const kResourcesVariable = "LARK_RESOURCES_DIR";
const char* const kWritableVariable = "LARK_WRITABLE_DIR";
// Appended straight after a folder that already ends in "/", so it carries its own trailing slash.
const char* const kApplicationFolder = "vallorin/";

// An absolute folder ending in "/"; a relative one is taken from the working
// directory.
std::string asFolder(std::string path) {
    if (path.empty()) {
        return path;
    }
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof(cwd))) {
            path = std::string(cwd) + "/" + path;
        }
    }
    // For example "res" with a working directory of /home/u becomes "/home/u/res/".
    if (path.back() != '/') {
        path += '/';
    }
    return path;
}

std::string environment(const char* name) {
    const char* value = getenv(name);
    // An unset variable and one set to nothing both come back empty, and callers treat the two
    // alike.
    return value ? value : "";
}

// Why the path is no folder: the reason it cannot be looked at, or what is
// there instead; empty when it is a folder.
std::string whyNoFolder(std::string path) {
    // Without its last slash, a file there is looked at as what it is.
    if (path.size() > 1 && path.back() == '/') {
        // "/data/" becomes "/data", while "/" alone is kept, since the size check leaves a lone
        // root untouched.
        path.pop_back();
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        // stat follows symbolic links, so a link to a folder counts as a folder.
        return std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return "";
    }
    return S_ISREG(info.st_mode) ? "a file is there" : "something else than a folder is there";
}

// Makes every missing level of an absolute folder; why it is no folder
// after all, empty when it is one.
std::string makeFolders(const std::string& folder) {
    // The search starts at 1 to skip the root's slash: for "/a/b/" it makes "/a" and then "/a/b".
    // EEXIST passes even when a file holds the name; the final whyNoFolder check catches that
    // case.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        std::string level = folder.substr(0, slash);
        if (mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) {
            return std::strerror(errno);
        }
    }
    return whyNoFolder(folder);
}

} // namespace

FileUtilsLinux::FileUtilsLinux() : _bundleFolder(defaultBundleFolder()) {}

std::string FileUtilsLinux::defaultBundleFolder() {
    char executable[PATH_MAX];
    // readlink writes no terminating NUL, so only the returned length is used, with one byte kept
    // spare.
    ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
    std::string beside = asFolder("Resources");
    if (length > 0) {
        const std::string path(executable, static_cast<size_t>(length));
        // "/opt/game/bin/run" gives "/opt/game/bin/Resources/"; the fallback above is relative to
        // the working directory.
        beside = path.substr(0, path.rfind('/') + 1) + "Resources/";
    }
    const std::string fromEnvironment = environment(kResourcesVariable);
    if (fromEnvironment.empty()) {
        return beside;
    }
    // The override is only checked, never made, and it is passed over when it is not a folder.
    const std::string why = whyNoFolder(fromEnvironment);
    if (!why.empty()) {
        log("%s \"%s\" is not a folder (%s); using %s", kResourcesVariable,
            shownInLog(fromEnvironment).c_str(), why.c_str(), shownInLog(beside).c_str());
        return beside;
    }
    return asFolder(fromEnvironment);
}

void FileUtilsLinux::setBundleFolder(const std::string& path) {
    _bundleFolder = path.empty() ? defaultBundleFolder() : asFolder(path);
    // Full paths cached so far point into the old bundle, so they are dropped.
    purgeCachedEntries();
}

void FileUtilsLinux::setDocumentsFolder(const std::string& path) {
    // An empty path stays empty in asFolder, so the next getWritablePath call falls back to the
    // defaults.
    _documentsFolder = asFolder(path);
}

std::string FileUtilsLinux::getWritablePath() const {
    std::string folder = _documentsFolder;
    std::string refused;
    std::string why;
    if (folder.empty()) {
        folder = asFolder(environment(kWritableVariable));
        if (!folder.empty()) {
            why = makeFolders(folder);
            // This early return skips both the fallbacks and the refusal log.
            if (why.empty()) {
                // A folder, made where it was missing: nothing more to make.
                return folder;
            }
            // The raw value is kept for the log line, and the folder is cleared so the fallbacks
            // run.
            refused = environment(kWritableVariable);
            folder.clear();
        }
    }
    if (folder.empty()) {
        std::string dataHome = environment("XDG_DATA_HOME");
        // A relative XDG_DATA_HOME is ignored, as the XDG base-directory rules ask.
        if (!dataHome.empty() && dataHome[0] == '/') {
            folder = asFolder(dataHome) + kApplicationFolder;
        }
    }
    if (folder.empty()) {
        std::string home = environment("HOME");
        if (home.empty() || home[0] != '/') {
            const struct passwd* user = getpwuid(getuid());
            // When HOME is unusable, the password database is asked, then /tmp.
            home = user && user->pw_dir ? user->pw_dir : "/tmp";
        }
        folder = asFolder(home) + ".local/share/" + kApplicationFolder;
    }
    makeFolders(folder);
    // exchange returns the previous value, so only the first caller to get here logs.
    if (!refused.empty() && !_writableRefusalSaid.exchange(true)) {
        log("%s \"%s\" is not a folder and cannot be made one (%s); using %s", kWritableVariable,
            shownInLog(refused).c_str(), why.c_str(), shownInLog(folder).c_str());
    }
    return folder;
}

ValueMap FileUtilsLinux::getValueMapFromFile(const std::string& filename) {
    const std::string path = fullPathForFilename(filename);
    Data data = getDataFromFile(path);
    ValueMap map;
    // An empty path means the file was not found; the name given is then used in messages.
    PropertyList::readMap(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()),
                          map, path.empty() ? filename : path);
    return map;
}

ValueMap FileUtilsLinux::getValueMapFromData(const char* filedata, int filesize) {
    ValueMap map;
    // A size of zero or less is read as no data.
    PropertyList::readMap(filedata, filesize > 0 ? static_cast<size_t>(filesize) : 0, map);
    return map;
}

bool FileUtilsLinux::writeToFile(const ValueMap& dict, const std::string& fullPath) {
    return PropertyList::writeMap(dict, fullPath);
}

ValueVector FileUtilsLinux::getValueVectorFromFile(const std::string& filename) {
    const std::string path = fullPathForFilename(filename);
    Data data = getDataFromFile(path);
    ValueVector vector;
    PropertyList::readVector(reinterpret_cast<const char*>(data.getBytes()),
                             static_cast<size_t>(data.getSize()), vector, path.empty() ? filename : path);
    return vector;
}

bool FileUtilsLinux::isFileExistInternal(const std::string& filePath) const {
    if (filePath.empty()) {
        return false;
    }
    // A relative name is joined to the bundle; only a regular file counts, so a folder's name
    // gives false.
    return isRegularFile(isAbsolutePath(filePath) ? filePath : _bundleFolder + filePath);
}

bool FileUtilsLinux::isDirectoryExistInternal(const std::string& dirPath) const {
    return FileUtils::isDirectoryExistInternal(isAbsolutePath(dirPath) ? dirPath : _bundleFolder + dirPath);
}

std::string FileUtilsLinux::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                               const std::string& filename) const {
    std::string path =
        isAbsolutePath(directory) ? directory + filename : _bundleFolder + directory + filename;
    // An empty result means no regular file at that place.
    return isRegularFile(path) ? path : "";
}

} // namespace lark
