#pragma once

namespace lark {

/// The engine's pool of worker threads for asynchronous tasks. Nothing in
/// this system starts it; the director's reset tears it down when it exists.
class TaskPool {
public:
    /// The pool, or null when none was made.
    static TaskPool* getInstance();
    /// Destroys the pool when there is one; the pointer is null afterwards.
    static void destroyInstance();

private:
    TaskPool() = default;
    ~TaskPool() = default;
};

} // namespace lark
