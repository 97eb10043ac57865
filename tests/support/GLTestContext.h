#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lark::test {

/// A real OpenGL ES 2.0 context without a display: an SDL window on the
/// "offscreen" video driver (EGL, Mesa's software renderer). Make one per
/// test; it is current from construction until destruction.
class GLTestContext {
public:
    explicit GLTestContext(int width = 64, int height = 64);
    ~GLTestContext();
    GLTestContext(const GLTestContext&) = delete;
    GLTestContext& operator=(const GLTestContext&) = delete;

    /// Keeps the GL driver libraries loaded for the life of the process, so
    /// that leak checking sees their lasting allocations as reachable. Every
    /// GL context of a test program should be made after this (the rig's
    /// constructor calls it).
    static void pinSystemLibraries();

    bool valid() const { return _context != nullptr; }
    const std::string& error() const { return _error; }
    int width() const { return _width; }
    int height() const { return _height; }
    void makeCurrent();
    void swap();

private:
    void* _window = nullptr;
    void* _context = nullptr;
    int _width;
    int _height;
    std::string _error;
};

} // namespace lark::test
