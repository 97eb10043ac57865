#pragma once

#include <sys/types.h>

#include <string>

namespace demo {

/// One endless MPEG-TS stream of a generated test pattern with a caption,
/// made by an ffmpeg process of its own; the stream is read from its output.
/// ffmpeg is started with its arguments directly (no shell) and ends when
/// the stream is closed or this server dies.
class LiveStream {
public:
    LiveStream() = default;
    ~LiveStream();
    LiveStream(const LiveStream&) = delete;
    LiveStream& operator=(const LiveStream&) = delete;

    /// Starts ffmpeg: width × height pixels, the caption drawn with the font
    /// file (none: ffmpeg's default). False, with a line on standard error,
    /// when it cannot start.
    bool open(const std::string& caption, int width, int height, const std::string& fontFile);
    /// Up to `capacity` bytes of the stream, waiting at most `waitMs`: the
    /// count read, 0 when nothing came in time, -1 when the stream ended.
    long read(char* buffer, size_t capacity, int waitMs);
    /// Ends ffmpeg and waits for it.
    void close();

    /// The ffmpeg program used ("ffmpeg" through PATH unless DEMO_CITY_FFMPEG names another).
    static std::string ffmpegProgram();

private:
    pid_t _pid = -1;
    int _fd = -1;
};

} // namespace demo
