/*
 * Gives each test a private folder made by mkdtemp and removed with its content by the destructor,
 * with helpers to fill it and to read files back. Problems add a gtest failure and let the test go
 * on rather than throw.
 */
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace lark::test {

TempFolder::TempFolder() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "lark-test-XXXXXX").string();
    if (error) {
        pattern = "/tmp/lark-test-XXXXXX";
    }
    // mkdtemp replaces the six X characters in place, so pattern names the real folder afterwards;
    // on failure _path is still built from it.
    if (mkdtemp(&pattern[0]) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
    }
    _path = pattern + "/";
}

TempFolder::~TempFolder() {
    std::error_code error;
    // The error_code form keeps a failed removal from throwing out of the destructor; it is not
    // reported.
    std::filesystem::remove_all(_path, error);
}

void TempFolder::write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path file(_path + relative);
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        ADD_FAILURE() << "cannot write " << file;
    }
}

void TempFolder::makeFolder(const std::string& relative) const {
    std::error_code error;
    std::filesystem::create_directories(_path + relative, error);
    if (error) {
        ADD_FAILURE() << "cannot make " << _path + relative << ": " << error.message();
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace lark::test
