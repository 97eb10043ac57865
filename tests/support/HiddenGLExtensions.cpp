/*
 * Replaces glGetString for the whole test program: answers for GL_EXTENSIONS lose every extension
 * containing the text of the live HiddenGLExtensions and gain the names AddedGLExtensions gives,
 * while every other query goes to the driver unchanged.
 */
#include "support/HiddenGLExtensions.h"

#include "support/AddedGLExtensions.h"

#include <GLES2/gl2.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace lark::test {

namespace {
std::string hiddenText;
bool hiding = false;
// Holds the last filtered list, because the returned pointer must outlive the call; the next
// filtered query replaces it.
std::string filtered;
} // namespace

HiddenGLExtensions::HiddenGLExtensions(std::string nameContains) {
    hiddenText = std::move(nameContains);
    hiding = true;
}

HiddenGLExtensions::~HiddenGLExtensions() {
    // Only the flag is cleared; added names still change the list after this.
    hiding = false;
}

} // namespace lark::test

extern "C" GL_APICALL const GLubyte* GL_APIENTRY glGetString(GLenum name) {
    static const auto driver = reinterpret_cast<const GLubyte* (*)(GLenum)>(dlsym(RTLD_NEXT, "glGetString"));
    if (!driver) {
        fprintf(stderr, "HiddenGLExtensions: no driver entry point glGetString\n");
        abort();
    }
    const GLubyte* text = driver(name);
    const std::string& added = lark::test::AddedGLExtensions::names();
    if (name != GL_EXTENSIONS || (!lark::test::hiding && added.empty()) || !text) {
        return text;
    }
    std::istringstream in(reinterpret_cast<const char*>(text));
    std::string result;
    std::string extension;
    // Example: driver text "GL_OES_a GL_EXT_b", hidden text "OES" and nothing added give "GL_EXT_b
    // ".
    while (in >> extension) {
        if (!lark::test::hiding || extension.find(lark::test::hiddenText) == std::string::npos) {
            result += extension + " ";
        }
    }
    result += added;
    lark::test::filtered = result;
    return reinterpret_cast<const GLubyte*>(lark::test::filtered.c_str());
}
