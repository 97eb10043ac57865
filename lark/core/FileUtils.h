#pragma once

#include "core/Ref.h"

namespace lark {

/// File access through the search paths. (Reading and the search paths
/// come with the file layer; the director only tears the singleton down.)
class FileUtils : public Ref {
public:
    static FileUtils* getInstance();
    /// Deletes the instance; the next getInstance makes a fresh one.
    static void destroyInstance();

    ~FileUtils() override = default;

protected:
    FileUtils() = default;
};

} // namespace lark
