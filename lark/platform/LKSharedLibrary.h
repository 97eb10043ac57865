#pragma once

#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

// For a library's functions listed as an X-macro F(name): the first gives a
// pointer of each function's own type named as the function, the second the
// list entry that resolves it.
#define LARK_SHARED_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
#define LARK_SHARED_FUNCTION_ENTRY(name)                                                                     \
    ::lark::LKSharedLibrary::Function{#name, reinterpret_cast<void**>(&name)},
// The pointers of the functions FUNCTIONS lists, and `accessor()`, the one
// library (opened by its first open()) that resolves them, made on first use
// and never destroyed, so that a thread still using it at exit finds it.
#define LARK_SHARED_LIBRARY(accessor, fileName, FUNCTIONS)                                                   \
    FUNCTIONS(LARK_SHARED_FUNCTION_POINTER)                                                                  \
    ::lark::LKSharedLibrary& accessor() {                                                                    \
        static ::lark::LKSharedLibrary* const library =                                                      \
            new ::lark::LKSharedLibrary(fileName, {FUNCTIONS(LARK_SHARED_FUNCTION_ENTRY)});                  \
        return *library;                                                                                     \
    }

namespace lark {

/// A shared library that the process maps when its functions are first
/// needed instead of when the program starts: a library only one screen uses
/// (the video player's, the HTTP client's, with everything they pull in)
/// costs the start-up nothing and is mapped by whoever first calls open().
///
/// open() maps the library and resolves every listed function once, on
/// whichever thread comes first; the others wait for it and get the same
/// answer. When the library or one of its functions cannot be found, open()
/// stays false, the function addresses stay null and failure() says why, for
/// the caller to report in its own way.
class LKSharedLibrary {
public:
    /// One function to resolve: its name and where its address is stored.
    struct Function {
        const char* name;
        void** address;
    };

    /// `fileName` is what the dynamic loader looks for ("libvlc.so.5").
    LKSharedLibrary(std::string fileName, std::initializer_list<Function> functions);
    LKSharedLibrary(const LKSharedLibrary&) = delete;
    LKSharedLibrary& operator=(const LKSharedLibrary&) = delete;

    /// True once the library is mapped and every function resolved.
    bool open();
    const std::string& fileName() const { return _fileName; }
    /// Why open() failed; empty before the first open() and after a success.
    const std::string& failure() const { return _failure; }

    /// Whether a library of that file name is mapped into the process now
    /// (without mapping it).
    static bool isMapped(const std::string& fileName);

private:
    void load();

    std::string _fileName;
    std::vector<Function> _functions;
    std::once_flag _once;
    bool _open = false;
    std::string _failure;
};

} // namespace lark
