#pragma once

#include <string>

namespace lark::test {

/// While one exists, glGetString(GL_EXTENSIONS) also names the given
/// extensions (space-separated), so that code reading the extensions takes
/// its path for a GPU with them. One at a time.
class AddedGLExtensions {
public:
    explicit AddedGLExtensions(std::string names);
    ~AddedGLExtensions();
    AddedGLExtensions(const AddedGLExtensions&) = delete;
    AddedGLExtensions& operator=(const AddedGLExtensions&) = delete;

    /// The names added now, or an empty text.
    static const std::string& names();
};

} // namespace lark::test
