#pragma once

#include <map>
#include <string>

namespace demo {

/// A reply forced on one path, for tests: a status, a delay before anything
/// is sent, a connection dropped after the head, or a body taken from a file.
struct ForcedReply {
    int status = 0;    ///< 0: the usual status
    int delayMs = 0;   ///< waited before the reply (or the drop)
    bool drop = false; ///< the head promises a body that never comes
    std::string bodyFile;

    /// Whether the reply replaces the usual one (not just delays it).
    bool replaces() const { return status != 0 || drop || !bodyFile.empty(); }

    /// The type a body from `bodyFile` goes out with on `path`: the one the
    /// file's name implies, else the one the path's own replies have.
    std::string contentType(const std::string& path) const;

    /// Reads one "--force" argument, "PATH:KIND[=VALUE]" with KIND one of
    /// status=N, delay=MS, drop, body=FILE and PATH one the city serves, into
    /// the table by path (several arguments for one path add up). False, with
    /// `error` set, when it is not of that form.
    static bool parse(const std::string& argument, std::map<std::string, ForcedReply>& table,
                      std::string& error);
};

} // namespace demo
