#pragma once

#include "SharedEncoder.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace demo {

/// The live streams being watched: one shared encoder per stream (a camera
/// at one definition), started by its first viewer and stopped `linger`
/// after its last viewer left, and never more than `maxEncoders` of them.
class StreamHub {
public:
    /// One viewer of a stream; it leaves the stream when it goes away.
    class Viewer {
    public:
        Viewer(StreamHub& hub, std::string key, std::shared_ptr<SharedEncoder> encoder);
        ~Viewer();
        Viewer(const Viewer&) = delete;
        Viewer& operator=(const Viewer&) = delete;

        /// The stream's next bytes (see SharedEncoder::read).
        long read(char* buffer, size_t capacity, int waitMs);

    private:
        StreamHub& _hub;
        std::string _key;
        std::shared_ptr<SharedEncoder> _encoder;
        uint64_t _position;
    };

    StreamHub(size_t maxEncoders, std::chrono::milliseconds linger);
    /// Stops every encoder; no viewer may outlive the hub.
    ~StreamHub();
    StreamHub(const StreamHub&) = delete;
    StreamHub& operator=(const StreamHub&) = delete;

    /// A new viewer of the stream `key` (also its name in the log), whose
    /// encoder is started when none runs for it. Null, with a line logged,
    /// when `maxEncoders` streams are watched already or ffmpeg cannot start.
    std::shared_ptr<Viewer> join(const std::string& key, const std::string& caption, int width, int height,
                                 const std::string& fontFile);

private:
    struct Entry {
        std::shared_ptr<SharedEncoder> encoder;
        size_t viewers = 0;
        std::chrono::steady_clock::time_point lastLeft;
    };

    void leave(const std::string& key, const SharedEncoder* encoder);
    void reap();

    const size_t _maxEncoders;
    const std::chrono::milliseconds _linger;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopping = false;
    std::map<std::string, Entry> _entries;
    std::thread _reaper;
};

} // namespace demo
