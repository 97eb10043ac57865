#include "SharedEncoder.h"

#include "RequestLog.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace demo {

SharedEncoder::SharedEncoder(std::string name) : _name(std::move(name)) {}

SharedEncoder::~SharedEncoder() {
    const bool started = _reader.joinable();
    _stopping = true;
    if (started) {
        _reader.join();
    }
    _source.close();
    if (started) {
        RequestLog::write("encoder stopped " + _name);
    }
}

bool SharedEncoder::start(const std::string& caption, int width, int height, const std::string& fontFile) {
    if (!_source.open(caption, width, height, fontFile)) {
        return false;
    }
    RequestLog::write("encoder started " + _name);
    _reader = std::thread([this] { pump(); });
    return true;
}

void SharedEncoder::pump() {
    std::vector<char> chunk(64 * 1024);
    std::string partial;
    while (!_stopping) {
        const long n = _source.read(chunk.data(), chunk.size(), 200);
        if (n < 0) {
            break;
        }
        partial.append(chunk.data(), static_cast<size_t>(n));
        const size_t whole = partial.size() / kPacketSize * kPacketSize;
        if (whole > 0) {
            publish(partial.data(), whole);
            partial.erase(0, whole);
        }
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _ended = true;
    _arrived.notify_all();
}

void SharedEncoder::publish(const char* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(_mutex);
    while (count > 0) {
        const size_t at = static_cast<size_t>(_end % _ring.size());
        const size_t n = std::min(count, _ring.size() - at);
        std::memcpy(_ring.data() + at, bytes, n);
        bytes += n;
        count -= n;
        _end += n;
    }
    _arrived.notify_all();
}

uint64_t SharedEncoder::joinPosition() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _end;
}

bool SharedEncoder::ended() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _ended;
}

long SharedEncoder::read(uint64_t& position, char* buffer, size_t capacity, int waitMs) {
    // Whole packets only, so that a skip ahead lands on a packet boundary.
    capacity = capacity / kPacketSize * kPacketSize;
    std::unique_lock<std::mutex> lock(_mutex);
    _arrived.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return _end > position || _ended; });
    if (_end <= position) {
        return _ended ? -1 : 0;
    }
    const uint64_t oldest = _end > _ring.size() ? _end - _ring.size() : 0;
    position = std::max(position, oldest);
    size_t left = static_cast<size_t>(std::min<uint64_t>(capacity, _end - position));
    const long count = static_cast<long>(left);
    while (left > 0) {
        const size_t at = static_cast<size_t>(position % _ring.size());
        const size_t n = std::min(left, _ring.size() - at);
        std::memcpy(buffer, _ring.data() + at, n);
        buffer += n;
        left -= n;
        position += n;
    }
    return count;
}

} // namespace demo
