#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

/// Writes the settings file off the frame loop. A whole-file write
/// (XReadJson::replaceFile) flushes the bytes to the disk before it renames
/// them into place, which on a busy disk takes from a few to a hundred
/// milliseconds and more; the screens that save as they open would wait for
/// it. The writes are handed to a thread of this writer, made while there is
/// something to write, and made there in the order they were handed over;
/// bytes handed over for a path whose earlier write still waits take that
/// write's place. Made on first use and kept for the life of the process.
class SettingsWriter {
public:
    static SettingsWriter* getInstance();

    /// Hands the bytes over, to replace the file at `path` whole as
    /// XReadJson::replaceFile does (a temporary file renamed in place, mode
    /// 0600; a failure is logged there). Never waits for the disk.
    void write(const std::string& path, std::string bytes);
    /// Waits until every write handed over has been made: before the file is
    /// read again, and before the process ends.
    void flush();
    /// For tests: `hook` runs on the writer's thread before each write, with
    /// the path (null: nothing), so that a test can hold the writes back.
    void setBeforeWriteHook(std::function<void(const std::string& path)> hook);

private:
    SettingsWriter() = default;
    void run();

    struct Pending {
        std::string path;
        std::string bytes;
    };

    std::mutex _mutex;
    /// Told when the thread ends, with nothing left to write.
    std::condition_variable _idle;
    std::deque<Pending> _pending;
    /// A thread writes (or is about to): it ends once nothing is left.
    bool _writing = false;
    std::function<void(const std::string& path)> _beforeWrite;
};
