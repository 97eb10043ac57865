/*
 * Keeps one SharedEncoder per stream key, with a viewer count and the time the last viewer left.
 * join reuses or starts an encoder and counts the viewer in, and the Viewer's destructor calls
 * leave to count it out. The reap thread, started by the constructor, removes entries nobody has
 * watched for _linger or whose encoder ended. A removed encoder is moved out of the map and
 * released only after the mutex is let go, because stopping an encoder waits for ffmpeg.
 */
#include "StreamHub.h"

#include "RequestLog.h"

#include <vector>

namespace demo {

StreamHub::Viewer::Viewer(StreamHub& hub, std::string key, std::shared_ptr<SharedEncoder> encoder)
    : _hub(hub), _key(std::move(key)), _encoder(std::move(encoder)), _position(_encoder->joinPosition()) {}

StreamHub::Viewer::~Viewer() {
    // The encoder pointer lets leave tell this viewer's encoder from a newer one later started
    // under the same key.
    _hub.leave(_key, _encoder.get());
}

long StreamHub::Viewer::read(char* buffer, size_t capacity, int waitMs) {
    return _encoder->read(_position, buffer, capacity, waitMs);
}

StreamHub::StreamHub(size_t maxEncoders, std::chrono::milliseconds linger)
    : _maxEncoders(maxEncoders), _linger(linger), _reaper([this] { reap(); }) {}

StreamHub::~StreamHub() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Set under the mutex so reap, which checks the flag while holding the lock, cannot miss
        // the notify.
        _stopping = true;
    }
    _wake.notify_all();
    _reaper.join();
    // Each encoder stops as its last reference goes.
    _entries.clear();
}

std::shared_ptr<StreamHub::Viewer> StreamHub::join(const std::string& key, const std::string& caption,
                                                   int width, int height, const std::string& fontFile) {
    // Encoders put aside here stop after the lock is let go: stopping waits for ffmpeg.
    std::vector<std::shared_ptr<SharedEncoder>> retired;
    // retired is declared before the lock, so on every return the lock is released first and the
    // retired encoders stop after it.
    std::unique_lock<std::mutex> lock(_mutex);
    auto found = _entries.find(key);
    if (found != _entries.end() && found->second.encoder->ended()) {
        // ffmpeg died: its viewers see the end, a new viewer gets a new encoder.
        retired.push_back(std::move(found->second.encoder));
        _entries.erase(found);
        found = _entries.end();
    }
    if (found == _entries.end()) {
        if (_entries.size() >= _maxEncoders) {
            // An encoder nobody watches any more gives way at once.
            auto idle = _entries.begin();
            // Picks the first unwatched entry in key order, whatever its age.
            while (idle != _entries.end() && idle->second.viewers > 0) {
                ++idle;
            }
            if (idle == _entries.end()) {
                lock.unlock();
                RequestLog::write("no encoder for " + key + ": " + std::to_string(_maxEncoders) +
                                  " streams are watched");
                return nullptr;
            }
            retired.push_back(std::move(idle->second.encoder));
            _entries.erase(idle);
        }
        auto encoder = std::make_shared<SharedEncoder>(key);
        // start runs with the mutex held, so other joins wait while ffmpeg launches. On failure
        // nothing is added to the map.
        if (!encoder->start(caption, width, height, fontFile)) {
            return nullptr;
        }
        found = _entries.emplace(key, Entry{std::move(encoder), 0, {}}).first;
    }
    ++found->second.viewers;
    return std::make_shared<Viewer>(*this, key, found->second.encoder);
}

void StreamHub::leave(const std::string& key, const SharedEncoder* encoder) {
    std::lock_guard<std::mutex> lock(_mutex);
    const auto found = _entries.find(key);
    // A viewer whose encoder was replaced or removed changes nothing, so the newer encoder's count
    // stays as it is.
    if (found != _entries.end() && found->second.encoder.get() == encoder && --found->second.viewers == 0) {
        found->second.lastLeft = std::chrono::steady_clock::now();
    }
}

void StreamHub::reap() {
    std::unique_lock<std::mutex> lock(_mutex);
    while (!_stopping) {
        // The timeout runs a sweep every 250 ms even without a notify. With a 3 s linger, an
        // encoder goes between 3 and about 3.25 s after its last viewer left.
        _wake.wait_for(lock, std::chrono::milliseconds(250));
        std::vector<std::shared_ptr<SharedEncoder>> unwatched;
        const auto now = std::chrono::steady_clock::now();
        for (auto entry = _entries.begin(); entry != _entries.end();) {
            if (entry->second.viewers == 0 &&
                (now - entry->second.lastLeft >= _linger || entry->second.encoder->ended())) {
                unwatched.push_back(std::move(entry->second.encoder));
                entry = _entries.erase(entry);
            } else {
                ++entry;
            }
        }
        if (!unwatched.empty()) {
            // Unlocked around the clear so join and leave can run while the encoders stop. The
            // lock is taken back before the loop tests _stopping.
            lock.unlock();
            unwatched.clear();
            lock.lock();
        }
    }
}

} // namespace demo
