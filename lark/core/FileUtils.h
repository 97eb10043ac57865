#pragma once

#include "core/Data.h"
#include "core/Value.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace lark {

/// The engine's single point of file access.
///
/// A resource name becomes a full path through the search paths, tried in
/// order, and within each the resolution folders, tried in order; the
/// file-name lookup dictionary may first replace the name by another. Every
/// name found is remembered in a cache of full paths until the cache is
/// emptied. Directory strings, when not empty, end in "/", and paths are
/// joined by plain concatenation. A path is absolute when it starts with "/";
/// an empty or relative directory is looked up inside the resource bundle.
///
/// Exactly one instance exists, made by the first getInstance(). No lock: use
/// it from one thread at a time.
class FileUtils {
public:
    /// The existing instance, else a new platform instance (null when its
    /// initialisation fails).
    static FileUtils* getInstance();
    /// Deletes the instance; the next getInstance() makes a fresh one.
    static void destroyInstance();

    virtual ~FileUtils();

    /// Empties the cache of full paths.
    virtual void purgeCachedEntries();

    /// The whole file read as text, up to its first 0 byte; the empty text
    /// when nothing could be read.
    virtual std::string getStringFromFile(const std::string& filename);
    /// The whole file's bytes; empty when the file is missing, unreadable,
    /// not a regular file or empty.
    virtual Data getDataFromFile(const std::string& filename);
    /// The whole file read with the given fopen mode into a buffer from malloc
    /// that the caller frees; null with *size 0 when it cannot be read.
    virtual unsigned char* getFileData(const std::string& filename, const char* mode, int64_t* size);
    /// One member of a zip archive (opened at zipFilePath as given, without
    /// the search paths), uncompressed into a buffer from malloc that the
    /// caller frees; null with *size 0 on any failure, including a member
    /// whose bytes do not match its recorded size or checksum.
    virtual unsigned char* getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                              int64_t* size);

    /// The full path of a resource name; the empty text when not found. An
    /// absolute name comes back unchanged.
    virtual std::string fullPathForFilename(const std::string& filename) const;

    /// Reads a lookup-dictionary property list ("metadata" with "version" 1
    /// and the "filenames" map); any other file leaves the dictionary as is.
    virtual void loadFilenameLookupDictionaryFromFile(const std::string& filename);
    /// Empties the cache, then replaces the lookup dictionary.
    virtual void setFilenameLookupDictionary(const ValueMap& filenameLookupDict);
    /// The folder of relativeFile (up to its last "/") followed by the name
    /// after the lookup dictionary; nothing is checked on disk.
    virtual std::string fullPathFromRelativeFile(const std::string& filename,
                                                 const std::string& relativeFile);

    /// Replaces the resolution folders (empties the cache); an empty entry
    /// is appended when the list has none.
    virtual void setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder);
    /// Adds one resolution folder, first or last; the cache is kept.
    virtual void addSearchResolutionsOrder(const std::string& order, bool front = false);
    virtual const std::vector<std::string>& getSearchResolutionsOrder() const;
    /// The names looked up so far and the full paths found for them.
    const std::unordered_map<std::string, std::string>& getFullPathCache() const { return _fullPathCache; }

    /// Replaces the search paths (empties the cache); the resource root is
    /// appended when no entry equals it.
    virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
    /// Adds one search path, first or last; the cache is kept, so a name
    /// found earlier keeps its answer.
    void addSearchPath(const std::string& path, bool front = false);
    virtual const std::vector<std::string>& getSearchPaths() const;

    /// The folder the application may write to, ending in "/".
    virtual std::string getWritablePath() const = 0;
    /// Stores a path that nothing reads; getWritablePath() does not consult it.
    virtual void setWritablePath(const std::string& writablePath);

    virtual void setPopupNotify(bool notify);
    virtual bool isPopupNotify() const;

    /// The property-list dictionary of a resolved file; empty on any failure.
    virtual ValueMap getValueMapFromFile(const std::string& filename);
    /// The property-list dictionary held in memory; empty on any failure.
    virtual ValueMap getValueMapFromData(const char* filedata, int filesize);
    /// Writes the map as a property list to fullPath (not resolved).
    virtual bool writeToFile(const ValueMap& dict, const std::string& fullPath);
    /// The property-list array of a resolved file; empty on any failure.
    virtual ValueVector getValueVectorFromFile(const std::string& filename);

    /// An absolute name is checked as given, a relative one through the
    /// search paths.
    virtual bool isFileExist(const std::string& filename) const;
    virtual bool isAbsolutePath(const std::string& path) const;
    /// Looks a relative directory up through the search paths and resolution
    /// folders; a hit is cached.
    virtual bool isDirectoryExist(const std::string& dirPath) const;
    /// Creates every missing level of the path.
    virtual bool createDirectory(const std::string& dirPath);
    /// Removes a directory tree (the path must end in "/"); symbolic links
    /// are removed, never followed.
    virtual bool removeDirectory(const std::string& dirPath);
    /// Removes the file at path, not resolved.
    virtual bool removeFile(const std::string& filepath);
    /// Renames dirPath + oldName to dirPath + newName.
    virtual bool renameFile(const std::string& dirPath, const std::string& oldName,
                            const std::string& newName);
    /// The size in bytes; 0 when a relative name is not found, -1 when the
    /// file cannot be examined.
    virtual int64_t getFileSize(const std::string& filepath);

    virtual bool init();

protected:
    FileUtils();

    /// The lookup dictionary's text for the name when it has one, else the name.
    virtual std::string resolveFilenameAlias(const std::string& filename) const;
    virtual bool isFileExistInternal(const std::string& filePath) const = 0;
    /// stat succeeds and the path is a directory.
    virtual bool isDirectoryExistInternal(const std::string& dirPath) const;
    /// One candidate: the name's folder and the resolution folder inside the
    /// search path; the empty text when there is no such file.
    virtual std::string getPathForFilename(const std::string& filename,
                                           const std::string& resolutionDirectory,
                                           const std::string& searchPath) const;
    virtual std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                           const std::string& filename) const;
    /// An absolute name as given; else the full path, or the empty text when
    /// the name was not found.
    virtual std::string searchFullPathForFilename(const std::string& filename) const;

    ValueMap _filenameLookup;
    std::vector<std::string> _resolutionOrders;
    std::vector<std::string> _searchPaths;
    std::string _defaultResourceRoot;
    mutable std::unordered_map<std::string, std::string> _fullPathCache;
    std::string _writablePath;

    static FileUtils* s_sharedFileUtils;

private:
    Data readWholeFile(const std::string& filename, bool forString);
};

} // namespace lark
