#pragma once

#include "LiveStream.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace demo {

/// One ffmpeg encoder whose MPEG-TS output any number of viewers share. A
/// thread of its own reads ffmpeg's output into a ring of whole 188-byte
/// packets; each viewer keeps its own position in the stream, starts at the
/// newest key frame still held (with the program tables ffmpeg writes just
/// before it), as camera servers do, so that its first picture can be decoded
/// at once, and, when it falls further behind than the ring holds, skips
/// ahead to the oldest packet still held. Positions are byte counts since the
/// encoder started and stay on packet boundaries.
class SharedEncoder {
public:
    static constexpr size_t kPacketSize = 188;
    /// About four seconds of the high-definition stream.
    static constexpr size_t kRingPackets = 4096;

    /// `name` identifies the stream in the log ("encoder started NAME").
    explicit SharedEncoder(std::string name);
    /// Ends ffmpeg and its reading thread.
    ~SharedEncoder();
    SharedEncoder(const SharedEncoder&) = delete;
    SharedEncoder& operator=(const SharedEncoder&) = delete;

    /// Starts ffmpeg (see LiveStream::open) and the thread that reads it.
    bool start(const std::string& caption, int width, int height, const std::string& fontFile);

    /// The position a viewer joining now starts at: the newest key frame's
    /// program tables still in the ring, else the newest packet.
    uint64_t joinPosition() const;

    /// Whether the packet is a program association table's first packet.
    static bool startsProgramTables(const char* packet);
    /// Whether the packet starts a video picture that opens with an MPEG
    /// sequence header (a key frame from which decoding can start).
    static bool startsKeyFrame(const char* packet);
    /// Up to `capacity` bytes (whole packets) from `position` on, waiting at
    /// most `waitMs` for them; moves `position` past what it returns. The
    /// count read, 0 when nothing came in time, -1 when the stream ended.
    long read(uint64_t& position, char* buffer, size_t capacity, int waitMs);
    /// Whether ffmpeg's output ended (it exited or the encoder stopped).
    bool ended() const;

private:
    void pump();
    void publish(const char* bytes, size_t count);

    std::string _name;
    LiveStream _source;
    std::thread _reader;
    std::atomic<bool> _stopping{false};

    mutable std::mutex _mutex;
    std::condition_variable _arrived;
    std::vector<char> _ring = std::vector<char>(kPacketSize * kRingPackets);
    uint64_t _end = 0;        ///< the bytes published so far
    uint64_t _lastTables = 0; ///< where the newest program tables start
    bool _haveTables = false;
    uint64_t _lastKey = 0; ///< where the newest key frame's tables start
    bool _haveKey = false;
    bool _ended = false;
};

} // namespace demo
