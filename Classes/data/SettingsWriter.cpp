/*
 * Queues whole-file writes and drains them on one detached thread at a time. write() adds or
 * replaces a pending entry under the mutex and starts a thread only when none is marked writing;
 * run() pops entries in order and writes each outside the lock; flush() waits on _idle until the
 * queue is empty and no thread is writing. When no thread can be made, write() drains the queue on
 * the caller's thread.
 */
#include "data/SettingsWriter.h"

#include "net/XReadJson.h"

#include "core/Log.h"

#include <system_error>
#include <thread>

SettingsWriter* SettingsWriter::getInstance() {
    // Never destroyed: a thread still writing as the process ends finds it.
    static SettingsWriter* const instance = new SettingsWriter();
    return instance;
}

void SettingsWriter::write(const std::string& path, std::string bytes) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        bool replaced = false;
        // A path already waiting keeps its place in the queue and only takes the newest bytes, so
        // two quick saves of one file give one write.
        for (Pending& pending : _pending) {
            if (pending.path == path) {
                pending.bytes = std::move(bytes);
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            _pending.push_back({path, std::move(bytes)});
        }
        if (_writing) {
            return;
        }
        // A thread for as long as there is something to write: a process
        // forked meanwhile (a test's child) finds none running and starts
        // its own.
        try {
            std::thread([this] { run(); }).detach();
            _writing = true;
            return;
        } catch (const std::system_error& error) {
            lark::log("SettingsWriter: no thread to write on (%s); written now", error.what());
        }
    }
    // Reached only when the thread could not be started; the lock scope has ended first, since
    // run() takes the mutex itself.
    run();
}

void SettingsWriter::run() {
    for (;;) {
        Pending next;
        std::function<void(const std::string&)> before;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_pending.empty()) {
                _writing = false;
                _idle.notify_all();
                return;
            }
            // Set here too, so that the fallback drain on the caller's thread also holds flush()
            // off while it writes.
            _writing = true;
            next = std::move(_pending.front());
            _pending.pop_front();
            // The hook is copied under the lock and called without it, so a hook that waits never
            // holds the mutex against write() or flush().
            before = _beforeWrite;
        }
        if (before) {
            before(next.path);
        }
        XReadJson::replaceFile(next.path, next.bytes);
    }
}

void SettingsWriter::flush() {
    std::unique_lock<std::mutex> lock(_mutex);
    _idle.wait(lock, [this] { return !_writing && _pending.empty(); });
}

void SettingsWriter::setBeforeWriteHook(std::function<void(const std::string& path)> hook) {
    std::lock_guard<std::mutex> lock(_mutex);
    _beforeWrite = std::move(hook);
}
