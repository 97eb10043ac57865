#pragma once

#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

// Each library the engine opens has one header that lists the functions it
// calls as an X-macro F(name) and declares them with
// LARK_SHARED_FUNCTION_DECLARATION: pointers of each function's own type,
// named as the function, so that calls read as calls into the library. Its
// source defines them, and the library's class, with LARK_SHARED_LIBRARY.
#define LARK_SHARED_FUNCTION_DECLARATION(name) extern decltype(&::name) name;
#define LARK_SHARED_FUNCTION_DEFINITION(name) decltype(&::name) name = nullptr;
#define LARK_SHARED_FUNCTION_ENTRY(name)                                                                     \
    ::lark::SharedLibrary::Function{#name, reinterpret_cast<void**>(&name)},
// The pointers of the functions FUNCTIONS lists, the constructor of `Class`
// (a SharedLibrary that resolves them from `fileName`) and
// `Class::shared()`, the one library of that class, made on first use and
// never destroyed, so that a thread still using it at exit finds it.
#define LARK_SHARED_LIBRARY(Class, fileName, FUNCTIONS)                                                      \
    FUNCTIONS(LARK_SHARED_FUNCTION_DEFINITION)                                                               \
    Class::Class() : ::lark::SharedLibrary(fileName, {FUNCTIONS(LARK_SHARED_FUNCTION_ENTRY)}) {}             \
    Class& Class::shared() {                                                                                 \
        static Class* const library = new Class();                                                           \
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
/// stays false, the function addresses stay null, the reason (the dynamic
/// loader's) is logged once, there, and failure() keeps it for a caller
/// that hands it on (a request's error text); callers do not log it again.
class SharedLibrary {
public:
    /// One function to resolve: its name and where its address is stored.
    struct Function {
        const char* name;
        void** address;
    };

    /// `fileName` is what the dynamic loader looks for ("libvlc.so.5").
    SharedLibrary(std::string fileName, std::initializer_list<Function> functions);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    /// True once the library is mapped and every function resolved.
    bool open();
    const std::string& fileName() const { return _fileName; }
    /// Why open() failed ("<file> cannot be opened: <the loader's reason>");
    /// empty before the first open() and after a success.
    const std::string& failure() const { return _failure; }

    /// Whether a library of that file name is mapped into the process now
    /// (without mapping it).
    static bool isMapped(const std::string& fileName);

private:
    void load();
    void fail(const std::string& reason);

    std::string _fileName;
    std::vector<Function> _functions;
    std::once_flag _once;
    bool _open = false;
    std::string _failure;
};

} // namespace lark
