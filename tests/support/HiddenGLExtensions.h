#pragma once

#include <string>

namespace lark::test {

/// While one exists, glGetString(GL_EXTENSIONS) leaves out every extension
/// whose name contains the given text, so that code reading the extensions
/// takes its path for a GPU without them. One at a time.
class HiddenGLExtensions {
public:
    explicit HiddenGLExtensions(std::string nameContains);
    ~HiddenGLExtensions();
    HiddenGLExtensions(const HiddenGLExtensions&) = delete;
    HiddenGLExtensions& operator=(const HiddenGLExtensions&) = delete;
};

} // namespace lark::test
