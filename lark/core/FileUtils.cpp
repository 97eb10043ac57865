/*
 * Resolves resource names to file paths and reads files whole, from disk or from a zip archive.
 * fullPathForFilename makes a name into a path: aliases from the lookup dictionary first, then
 * each search path tried with each resolution folder, the first existing file winning and being
 * cached under the requested name. setSearchPaths, setSearchResolutionsOrder and
 * setFilenameLookupDictionary clear that cache. Reads open the resolved path, measure it by
 * seeking, and return a malloc'd buffer or a Data. One instance is shared, made lazily by
 * getInstance as the Linux subclass.
 */
#include "core/FileUtils.h"

#include "core/HeldRegularFile.h"
#include "core/Log.h"
#include "core/RegularFile.h"
#include "core/libraries/MinizipLibrary.h"
#include "platform/FileUtilsLinux.h"

#include <minizip/unzip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <ftw.h>
#include <new>
#include <sys/stat.h>
#include <sys/types.h>

namespace lark {

namespace {

// A zip member is uncompressed into one buffer; a recorded size above this is
// refused before anything is allocated.
constexpr uint64_t kMaxZipMemberSize = 256ull * 1024 * 1024;
// Room for the member name written by unzGetCurrentFileInfo.
constexpr int kZipNameBufferSize = 260;
// The most directories nftw may hold open at once while removing a tree.
constexpr int kMaxOpenDescriptors = 64;

// One flag for the whole program, shared by every instance and kept across destroyInstance.
bool popupNotify = true;

// The size measured by seeking to the end; -1 when the seek fails.
long measureFile(FILE* fp) {
    // The stream is left rewound to the start, so the caller reads from the first byte.
    if (fseek(fp, 0, SEEK_END) != 0) {
        return -1;
    }
    long size = ftell(fp);
    if (fseek(fp, 0, SEEK_SET) != 0) {
        return -1;
    }
    return size;
}

// Called by nftw for each entry, children before their folder; a nonzero result stops the walk and
// makes removeDirectory fail.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    int result = remove(path);
    if (result != 0) {
        log("Fail to remove: %s ", shownInLog(path).c_str());
    }
    return result;
}

std::string withTrailingSlash(std::string path) {
    // An empty path stays empty, so the empty resolution adds nothing to a path: "hd" becomes
    // "hd/", "" stays "".
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path;
}

} // namespace

FileUtils* FileUtils::s_sharedFileUtils = nullptr;

FileUtils* FileUtils::getInstance() {
    // Made on first use; if init fails the instance is deleted and null returned, so the next call
    // tries again.
    if (s_sharedFileUtils == nullptr) {
        s_sharedFileUtils = new (std::nothrow) FileUtilsLinux();
        if (s_sharedFileUtils && !s_sharedFileUtils->init()) {
            delete s_sharedFileUtils;
            s_sharedFileUtils = nullptr;
        }
    }
    return s_sharedFileUtils;
}

void FileUtils::destroyInstance() {
    // The next getInstance makes a fresh instance.
    delete s_sharedFileUtils;
    s_sharedFileUtils = nullptr;
}

FileUtils::FileUtils() = default;

FileUtils::~FileUtils() = default;

bool FileUtils::init() {
    // The default root is the first search path and "" the only resolution, so a name is first
    // looked up as is under the root.
    _searchPaths.push_back(_defaultResourceRoot);
    _resolutionOrders.push_back("");
    return true;
}

void FileUtils::purgeCachedEntries() {
    // Only resolved paths are dropped; search paths, resolutions and aliases stay.
    _fullPathCache.clear();
}

Data FileUtils::readWholeFile(const std::string& filename, bool forString) {
    // An empty name gives Data::Null; any other failure, an empty file included, gives an empty
    // Data.
    if (filename.empty()) {
        return Data::Null;
    }
    std::string fullPath = fullPathForFilename(filename);
    FILE* fp = openRegularStream(fullPath, forString ? "rt" : "rb");
    if (!fp) {
        return Data();
    }
    long size = measureFile(fp);
    // A failed seek or an empty file ends here with nothing allocated.
    if (size <= 0) {
        fclose(fp);
        return Data();
    }
    // A string read gets one more byte for its terminating NUL.
    size_t capacity = static_cast<size_t>(size) + (forString ? 1 : 0);
    auto* buffer = static_cast<unsigned char*>(malloc(capacity));
    if (!buffer) {
        fclose(fp);
        return Data();
    }
    // In text mode fewer bytes may come back than were measured; the terminator goes after what
    // was read.
    size_t readSize = fread(buffer, 1, static_cast<size_t>(size), fp);
    fclose(fp);
    if (forString) {
        buffer[readSize] = '\0';
    }
    Data result;
    // The buffer is handed to result with fastSet; it is freed here only when nothing was read.
    if (readSize > 0) {
        result.fastSet(buffer, static_cast<int64_t>(readSize));
    } else {
        free(buffer);
    }
    return result;
}

std::string FileUtils::getStringFromFile(const std::string& filename) {
    Data data = readWholeFile(filename, true);
    if (data.isEmpty()) {
        return "";
    }
    const char* text = reinterpret_cast<const char*>(data.getBytes());
    // strnlen stops at the first NUL within the read bytes, so text with an embedded NUL is cut
    // there.
    return std::string(text, strnlen(text, static_cast<size_t>(data.getSize())));
}

Data FileUtils::getDataFromFile(const std::string& filename) {
    return readWholeFile(filename, false);
}

unsigned char* FileUtils::getFileData(const std::string& filename, const char* mode, int64_t* size) {
    int64_t ignored = 0;
    // A null size is pointed at a local, so the writes below need no checks; the size is 0 on
    // every failure.
    int64_t& outSize = size ? *size : ignored;
    outSize = 0;
    if (filename.empty() || mode == nullptr) {
        return nullptr;
    }
    FILE* fp = openRegularStream(fullPathForFilename(filename), mode);
    if (!fp) {
        return nullptr;
    }
    long measured = measureFile(fp);
    if (measured < 0) {
        fclose(fp);
        return nullptr;
    }
    // One spare byte so that an empty file still gives a buffer.
    auto* buffer = static_cast<unsigned char*>(malloc(static_cast<size_t>(measured) + 1));
    if (!buffer) {
        fclose(fp);
        return nullptr;
    }
    // The size reported is what fread returned, which may be below the measured length; the caller
    // owns the buffer and frees it.
    outSize = static_cast<int64_t>(fread(buffer, 1, static_cast<size_t>(measured), fp));
    fclose(fp);
    return buffer;
}

unsigned char* FileUtils::getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                             int64_t* size) {
    int64_t ignored = 0;
    int64_t& outSize = size ? *size : ignored;
    outSize = 0;
    if (zipFilePath.empty()) {
        return nullptr;
    }
    // Fails when the minizip library cannot be opened.
    if (!MinizipLibrary::shared().open()) {
        return nullptr;
    }
    // minizip opens the file by name: it is given the file held here, so
    // that a FIFO or a folder put at the path can never hold it.
    const HeldRegularFile archive(zipFilePath);
    if (!archive.isOpen()) {
        return nullptr;
    }
    unzFile zip = unzOpen(archive.name().c_str());
    if (!zip) {
        return nullptr;
    }
    unsigned char* buffer = nullptr;
    // A do-once loop: each break skips to unzClose, so the archive is closed on every path.
    do {
        // The last argument 1 asks minizip for a case-sensitive name match.
        if (unzLocateFile(zip, filename.c_str(), 1) != UNZ_OK) {
            break;
        }
        unz_file_info info;
        char entryName[kZipNameBufferSize];
        if (unzGetCurrentFileInfo(zip, &info, entryName, sizeof(entryName), nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            break;
        }
        // Checked before malloc; it also keeps the size within the unsigned cast below, at most
        // 256 MiB.
        if (info.uncompressed_size > kMaxZipMemberSize) {
            log("FileUtils: %s in %s is too large (%lu bytes)", shownInLog(filename).c_str(),
                shownInLog(zipFilePath).c_str(), static_cast<unsigned long>(info.uncompressed_size));
            break;
        }
        if (unzOpenCurrentFile(zip) != UNZ_OK) {
            break;
        }
        unsigned expected = static_cast<unsigned>(info.uncompressed_size);
        // One spare byte, as in getFileData, so an empty member still gives a buffer.
        buffer = static_cast<unsigned char*>(malloc(expected + 1));
        if (!buffer) {
            unzCloseCurrentFile(zip);
            break;
        }
        int readSize = unzReadCurrentFile(zip, buffer, expected);
        // Closing checks the checksum once the whole member has been read.
        int closed = unzCloseCurrentFile(zip);
        // A short read or a failed close means the member is truncated or its checksum is wrong;
        // the buffer is dropped and null returned.
        if (readSize != static_cast<int>(expected) || closed != UNZ_OK) {
            log("FileUtils: %s in %s is damaged", shownInLog(filename).c_str(),
                shownInLog(zipFilePath).c_str());
            free(buffer);
            buffer = nullptr;
            break;
        }
        outSize = static_cast<int64_t>(expected);
    } while (false);
    unzClose(zip);
    return buffer;
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty()) {
        return "";
    }
    // Absolute names skip the cache and aliases. Example: search path "/res/", resolutions "hd/"
    // then "", name "img/a.png" tries "/res/img/hd/a.png", then "/res/img/a.png". A miss is not
    // cached, so it is searched again next time.
    if (isAbsolutePath(filename)) {
        return filename;
    }
    auto cached = _fullPathCache.find(filename);
    if (cached != _fullPathCache.end()) {
        return cached->second;
    }
    const std::string resolved = resolveFilenameAlias(filename);
    for (const auto& searchPath : _searchPaths) {
        for (const auto& resolution : _resolutionOrders) {
            std::string fullPath = getPathForFilename(resolved, resolution, searchPath);
            if (!fullPath.empty()) {
                // Cached under the requested name, not the alias, which is why setting new aliases
                // clears the cache.
                _fullPathCache[filename] = fullPath;
                return fullPath;
            }
        }
    }
    return "";
}

void FileUtils::loadFilenameLookupDictionaryFromFile(const std::string& filename) {
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) {
        return;
    }
    // The file must hold a metadata map with version 1 and a filenames map; anything else leaves
    // the aliases as they were.
    ValueMap dict = getValueMapFromFile(fullPath);
    if (dict.empty()) {
        return;
    }
    auto metadata = dict.find("metadata");
    if (metadata == dict.end() || metadata->second.getType() != Value::Type::MAP) {
        return;
    }
    const ValueMap& meta = metadata->second.getMap();
    auto version = meta.find("version");
    if (version == meta.end() || version->second.toInt() != 1) {
        return;
    }
    auto filenames = dict.find("filenames");
    if (filenames == dict.end() || filenames->second.getType() != Value::Type::MAP) {
        return;
    }
    setFilenameLookupDictionary(filenames->second.getMap());
}

void FileUtils::setFilenameLookupDictionary(const ValueMap& filenameLookupDict) {
    // Cached paths were resolved through the old aliases. The address test keeps a dictionary
    // passed back from this object from being assigned to itself.
    _fullPathCache.clear();
    if (&filenameLookupDict != &_filenameLookup) {
        _filenameLookup = filenameLookupDict;
    }
}

std::string FileUtils::fullPathFromRelativeFile(const std::string& filename,
                                                const std::string& relativeFile) {
    // Keeps the relative file's folder up to its last slash: "ui/menu.plist" with "a.png" gives
    // "ui/a.png"; with no slash rfind gives npos, npos+1 is 0, and only the resolved name is
    // returned.
    return relativeFile.substr(0, relativeFile.rfind('/') + 1) + resolveFilenameAlias(filename);
}

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder) {
    _fullPathCache.clear();
    _resolutionOrders.clear();
    bool hasEmpty = false;
    for (const auto& order : searchResolutionsOrder) {
        if (order.empty()) {
            hasEmpty = true;
        }
        // Each entry ends in a slash; an empty one stays empty.
        _resolutionOrders.push_back(withTrailingSlash(order));
    }
    // Without an explicit empty entry one is appended, so the file itself is tried after every
    // resolution folder.
    if (!hasEmpty) {
        _resolutionOrders.push_back("");
    }
}

void FileUtils::addSearchResolutionsOrder(const std::string& order, bool front) {
    std::string entry = withTrailingSlash(order);
    // The path cache is kept, so names already resolved keep the paths they had.
    if (front) {
        _resolutionOrders.insert(_resolutionOrders.begin(), entry);
    } else {
        _resolutionOrders.push_back(entry);
    }
}

const std::vector<std::string>& FileUtils::getSearchResolutionsOrder() const {
    return _resolutionOrders;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& searchPaths) {
    _fullPathCache.clear();
    _searchPaths.clear();
    for (const auto& path : searchPaths) {
        // Relative entries are joined to the default root and given a trailing slash.
        addSearchPath(path, false);
    }
    bool hasRoot = false;
    for (const auto& path : _searchPaths) {
        if (path == _defaultResourceRoot) {
            hasRoot = true;
        }
    }
    // The default root is always searched, last when the list left it out.
    if (!hasRoot) {
        _searchPaths.push_back(_defaultResourceRoot);
    }
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    // A relative path such as "data" becomes the default root plus "data/".
    std::string entry = isAbsolutePath(path) ? path : _defaultResourceRoot + path;
    entry = withTrailingSlash(entry);
    if (front) {
        _searchPaths.insert(_searchPaths.begin(), entry);
    } else {
        _searchPaths.push_back(entry);
    }
}

const std::vector<std::string>& FileUtils::getSearchPaths() const {
    return _searchPaths;
}

void FileUtils::setWritablePath(const std::string& writablePath) {
    _writablePath = writablePath;
}

void FileUtils::setPopupNotify(bool notify) {
    popupNotify = notify;
}

bool FileUtils::isPopupNotify() const {
    return popupNotify;
}

ValueMap FileUtils::getValueMapFromFile(const std::string&) {
    return ValueMap();
}

ValueMap FileUtils::getValueMapFromData(const char*, int) {
    return ValueMap();
}

bool FileUtils::writeToFile(const ValueMap&, const std::string&) {
    return false;
}

ValueVector FileUtils::getValueVectorFromFile(const std::string&) {
    return ValueVector();
}

bool FileUtils::isFileExist(const std::string& filename) const {
    // An absolute name is checked directly; a relative one is searched through the search paths.
    if (isAbsolutePath(filename)) {
        return isFileExistInternal(filename);
    }
    return !searchFullPathForFilename(filename).empty();
}

bool FileUtils::isAbsolutePath(const std::string& path) const {
    // Only a leading slash counts as absolute.
    return !path.empty() && path[0] == '/';
}

bool FileUtils::isDirectoryExist(const std::string& dirPath) const {
    if (isAbsolutePath(dirPath)) {
        return isDirectoryExistInternal(dirPath);
    }
    // The cache is shared with file lookups, so a name cached as a file path is tested as a folder
    // here.
    auto cached = _fullPathCache.find(dirPath);
    if (cached != _fullPathCache.end()) {
        return isDirectoryExistInternal(cached->second);
    }
    for (const auto& searchPath : _searchPaths) {
        for (const auto& resolution : _resolutionOrders) {
            std::string candidate = searchPath + dirPath + resolution;
            if (isDirectoryExistInternal(candidate)) {
                // The first folder found is cached under the requested name.
                _fullPathCache[dirPath] = candidate;
                return true;
            }
        }
    }
    return false;
}

bool FileUtils::createDirectory(const std::string& dirPath) {
    // An existing folder, found as isDirectoryExist finds it, is success at once; otherwise the
    // path is made level by level.
    if (isDirectoryExist(dirPath)) {
        return true;
    }
    std::vector<std::string> components;
    size_t start = 0;
    size_t found;
    // Both slash kinds split, each kept on its component: "/a/b" gives "/", "a/", "b", and the
    // prefixes "/", "/a/", "/a/b" are made in turn.
    while ((found = dirPath.find_first_of("/\\", start)) != std::string::npos) {
        components.push_back(dirPath.substr(start, found - start + 1));
        start = found + 1;
    }
    if (start < dirPath.size()) {
        components.push_back(dirPath.substr(start));
    }
    // Each level is a folder once it is made or found: a file, a FIFO or a
    // link that leads nowhere standing at one is no folder, and the answer
    // is false.
    std::string prefix;
    for (const auto& component : components) {
        prefix += component;
        struct stat status {};
        // EEXIST is accepted only after stat confirms a folder; any other mkdir error fails.
        if (mkdir(prefix.c_str(), 0777) != 0 &&
            (errno != EEXIST || stat(prefix.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))) {
            return false;
        }
    }
    return true;
}

bool FileUtils::removeDirectory(const std::string& dirPath) {
    // A path without a trailing slash is refused before anything is removed.
    if (!dirPath.empty() && dirPath.back() != '/') {
        return false;
    }
    // FTW_DEPTH removes a folder's contents before the folder; FTW_PHYS removes symbolic links
    // themselves instead of following them.
    return nftw(dirPath.c_str(), removeEntry, kMaxOpenDescriptors, FTW_DEPTH | FTW_PHYS) == 0;
}

bool FileUtils::removeFile(const std::string& filepath) {
    return remove(filepath.c_str()) == 0;
}

bool FileUtils::renameFile(const std::string& dirPath, const std::string& oldName,
                           const std::string& newName) {
    // No slash is added between them, so dirPath must end in one.
    return rename((dirPath + oldName).c_str(), (dirPath + newName).c_str()) == 0;
}

int64_t FileUtils::getFileSize(const std::string& filepath) {
    std::string path = filepath;
    if (!isAbsolutePath(path)) {
        path = searchFullPathForFilename(path);
        // A relative name that is not found gives 0; a path stat cannot read gives -1.
        if (path.empty()) {
            return 0;
        }
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return -1;
    }
    return static_cast<int64_t>(info.st_size);
}

std::string FileUtils::resolveFilenameAlias(const std::string& filename) const {
    // Names with no alias are returned unchanged.
    auto found = _filenameLookup.find(filename);
    if (found != _filenameLookup.end()) {
        return found->second.toString();
    }
    return filename;
}

bool FileUtils::isDirectoryExistInternal(const std::string& dirPath) const {
    struct stat info;
    return stat(dirPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string FileUtils::getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                          const std::string& searchPath) const {
    // The resolution folder goes between the name's own folder and its base name: "img/a.png" in
    // "/res/" with "hd/" gives "/res/img/hd/a.png".
    size_t slash = filename.rfind('/');
    std::string directory = searchPath;
    std::string file = filename;
    if (slash != std::string::npos) {
        directory += filename.substr(0, slash + 1);
        file = filename.substr(slash + 1);
    }
    directory += resolutionDirectory;
    return getFullPathForDirectoryAndFilename(directory, file);
}

std::string FileUtils::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                          const std::string& filename) const {
    std::string path = directory;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += filename;
    // Empty when no file exists there, which tells the search to go on.
    return isFileExistInternal(path) ? path : "";
}

std::string FileUtils::searchFullPathForFilename(const std::string& filename) const {
    if (isAbsolutePath(filename)) {
        return filename;
    }
    std::string path = fullPathForFilename(filename);
    // A result equal to the request is reported as not found.
    return path == filename ? "" : path;
}

} // namespace lark
