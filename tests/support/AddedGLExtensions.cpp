/*
 * Holds the added names in one file-scope string: construction sets it, destruction clears it,
 * names() reads it.
 */
#include "support/AddedGLExtensions.h"

namespace lark::test {

namespace {
std::string added;
} // namespace

AddedGLExtensions::AddedGLExtensions(std::string names) {
    added = std::move(names);
}

AddedGLExtensions::~AddedGLExtensions() {
    added.clear();
}

const std::string& AddedGLExtensions::names() {
    return added;
}

} // namespace lark::test
