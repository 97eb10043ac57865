#pragma once

#include <string>

namespace lark::test {

/// A fresh folder under the system's temporary folder, removed with all its
/// content when the object goes away.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// The folder's absolute path, ending in "/".
    const std::string& path() const { return _path; }
    /// path() followed by `relative`.
    std::string operator/(const std::string& relative) const { return _path + relative; }

    /// Writes `bytes` to path() + relative, making the folders on the way.
    void write(const std::string& relative, const std::string& bytes) const;
    /// Makes the folder path() + relative and the folders on the way.
    void makeFolder(const std::string& relative) const;

private:
    std::string _path;
};

/// The whole content of a file, or the empty text when it cannot be read.
std::string readFile(const std::string& path);

} // namespace lark::test
