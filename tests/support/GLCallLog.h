#pragma once

#include <string>
#include <vector>

namespace lark::test {

/// One recorded GL call: its name, its integer arguments (enums, names,
/// locations, counts; float arguments are not kept) and its text argument,
/// if any.
struct GLCall {
    std::string name;
    std::vector<long long> args;
    std::string text = {};
};

/// Records the GL calls through which the state cache, the programs and the
/// program states talk to GL, made while the log exists. The test program
/// links thin wrappers over those entry points that forward to the driver and
/// append to the active log. One log at a time.
///
/// Recorded: glUseProgram, glLinkProgram, glBindAttribLocation, glDeleteProgram, glEnable, glDisable,
/// glBlendFunc, glActiveTexture, glBindTexture, glDeleteTextures, glEnableVertexAttribArray,
/// glDisableVertexAttribArray, glVertexAttribPointer, the glUniform* calls,
/// glDepthMask, glCullFace, glDrawElements (mode, count, type, byte offset), glDrawArrays
/// (mode, first, count), glBindBuffer (target, buffer), glBufferData
/// (target, size, whether data was given, usage), glBufferSubData (target,
/// offset, size), and glBindVertexArrayOES and glMapBufferOES when loaded
/// through eglGetProcAddress.
class GLCallLog {
public:
    GLCallLog();
    ~GLCallLog();
    GLCallLog(const GLCallLog&) = delete;
    GLCallLog& operator=(const GLCallLog&) = delete;

    const std::vector<GLCall>& calls() const { return _calls; }
    /// Calls named `name`; with `args`, only those whose leading arguments
    /// equal them.
    int count(const std::string& name, const std::vector<long long>& args = {}) const;
    /// The names in call order.
    std::vector<std::string> names() const;
    void clear() { _calls.clear(); }

    void record(const char* name, std::vector<long long> args, const char* text = nullptr) {
        _calls.push_back({name, std::move(args), text ? text : ""});
    }

private:
    std::vector<GLCall> _calls;
};

} // namespace lark::test
