#pragma once

#include "core/FileUtils.h"

#include <atomic>
#include <string>

namespace lark {

/// File utilities on Linux.
///
/// The resource bundle is a folder: the one given to setBundleFolder, else
/// the one named by the environment variable LARK_RESOURCES_DIR, else the
/// "Resources/" folder beside the executable. Names that are empty or
/// relative are looked up inside it. A LARK_RESOURCES_DIR that names no
/// folder is logged, with why and the folder used instead, and passed over.
///
/// The writable folder is the one given to setDocumentsFolder, else the one
/// named by LARK_WRITABLE_DIR, else "$XDG_DATA_HOME/vallorin/", else
/// "~/.local/share/vallorin/"; it is made when missing and always ends in "/".
/// A LARK_WRITABLE_DIR that is no folder and cannot be made one is passed
/// over, with one log line that says why and which folder is used instead.
///
/// A file exists when it is a regular file. Property lists are read in the
/// XML and binary formats and written as XML.
class FileUtilsLinux : public FileUtils {
public:
    FileUtilsLinux();

    /// Uses `path` as the bundle (an empty path restores the default) and
    /// empties the cache of full paths.
    void setBundleFolder(const std::string& path);
    /// The bundle folder: absolute, ending in "/".
    const std::string& getBundleFolder() const { return _bundleFolder; }
    /// Uses `path` as the writable folder; an empty path restores the default.
    void setDocumentsFolder(const std::string& path);

    std::string getWritablePath() const override;

    ValueMap getValueMapFromFile(const std::string& filename) override;
    ValueMap getValueMapFromData(const char* filedata, int filesize) override;
    bool writeToFile(const ValueMap& dict, const std::string& fullPath) override;
    ValueVector getValueVectorFromFile(const std::string& filename) override;

protected:
    bool isFileExistInternal(const std::string& filePath) const override;
    bool isDirectoryExistInternal(const std::string& dirPath) const override;
    std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                   const std::string& filename) const override;

private:
    static std::string defaultBundleFolder();

    std::string _bundleFolder;
    std::string _documentsFolder;
    /// Whether a refused LARK_WRITABLE_DIR was logged: the path is asked for
    /// again and again, from any thread, and the setting is said once.
    mutable std::atomic<bool> _writableRefusalSaid{false};
};

} // namespace lark
