/*
 * Runs one ffmpeg source and shares its MPEG-TS output with many readers. start opens the source
 * and spawns pump. pump reads chunks, holds back any trailing partial packet, and hands whole
 * packets to publish. publish records where program tables and key frames begin, then copies the
 * bytes into a ring indexed by the absolute byte count modulo the ring size. Each reader keeps its
 * own absolute position and copies out under the same mutex, waking on _arrived. When pump ends it
 * sets _ended, so waiting readers return -1 once they have taken what remains.
 */
#include "SharedEncoder.h"

#include "RequestLog.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace demo {

SharedEncoder::SharedEncoder(std::string name) : _name(std::move(name)) {}

SharedEncoder::~SharedEncoder() {
    // Checked before anything else: when start failed or never ran, there is no thread to join and
    // no stop line is logged.
    const bool started = _reader.joinable();
    _stopping = true;
    // pump checks _stopping before each read, so the join returns once the read in progress comes
    // back.
    if (started) {
        _reader.join();
    }
    // The source is closed only after the thread that reads it has ended.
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
    // The thread starts last, so a failed open leaves _reader unjoinable.
    _reader = std::thread([this] { pump(); });
    return true;
}

void SharedEncoder::pump() {
    std::vector<char> chunk(64 * 1024);
    std::string partial;
    while (!_stopping) {
        // A count of 0 appends nothing and loops back to check _stopping.
        const long n = _source.read(chunk.data(), chunk.size(), 200);
        if (n < 0) {
            break;
        }
        partial.append(chunk.data(), static_cast<size_t>(n));
        // Rounds down to whole packets: with 400 bytes held, 376 are published and the last 24
        // wait for the next read.
        const size_t whole = partial.size() / kPacketSize * kPacketSize;
        if (whole > 0) {
            publish(partial.data(), whole);
            partial.erase(0, whole);
        }
    }
    // Set under the mutex so a reader's wait predicate cannot miss it between its check and its
    // sleep.
    std::lock_guard<std::mutex> lock(_mutex);
    _ended = true;
    _arrived.notify_all();
}

namespace {

constexpr unsigned char kSyncByte = 0x47;

// The payload of a packet that starts a unit (table or PES packet), or null.
const unsigned char* unitPayload(const char* packet, size_t* length) {
    const auto* p = reinterpret_cast<const unsigned char*>(packet);
    // Rejects a packet without the sync byte or without the payload-unit-start flag (0x40 in byte
    // 1).
    if (p[0] != kSyncByte || (p[1] & 0x40) == 0) {
        return nullptr;
    }
    size_t offset = 4;
    // The adaptation field control: 1 means payload only, 2 means adaptation field only, 3 means
    // both.
    const unsigned adaptation = (p[3] >> 4) & 0x3;
    if (adaptation == 0 || adaptation == 2) {
        return nullptr; // no payload
    }
    if (adaptation == 3) {
        // Skips the adaptation field's length byte and the field itself. A length of 183 or more
        // leaves no payload and is rejected below.
        offset += 1 + p[4];
    }
    if (offset >= SharedEncoder::kPacketSize) {
        return nullptr;
    }
    *length = SharedEncoder::kPacketSize - offset;
    return p + offset;
}

unsigned packetId(const char* packet) {
    const auto* p = reinterpret_cast<const unsigned char*>(packet);
    // The 13-bit packet identifier, taken from the low five bits of byte 1 and all of byte 2.
    // Identifier 0 carries the program association table.
    return ((p[1] & 0x1fu) << 8) | p[2];
}

} // namespace

bool SharedEncoder::startsProgramTables(const char* packet) {
    size_t length = 0;
    return packetId(packet) == 0 && unitPayload(packet, &length) != nullptr;
}

bool SharedEncoder::startsKeyFrame(const char* packet) {
    size_t length = 0;
    const unsigned char* pes = unitPayload(packet, &length);
    // A video PES packet: start code, stream id 0xE0-0xEF, header, then the
    // elementary stream, which opens with a sequence header (00 00 01 B3).
    if (!pes || length < 9 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || (pes[3] & 0xf0) != 0xe0) {
        return false;
    }
    // Byte 8 is the PES header data length, so the elementary stream starts 9 bytes plus that
    // length in. A length of 5, for example, puts the sequence header at 14.
    const size_t data = 9 + static_cast<size_t>(pes[8]);
    return data + 4 <= length && pes[data] == 0 && pes[data + 1] == 0 && pes[data + 2] == 1 &&
           pes[data + 3] == 0xb3;
}

void SharedEncoder::publish(const char* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(_mutex);
    // The scan runs before the copy, so each marker is _end + at, the absolute position the packet
    // is about to take.
    for (size_t at = 0; at + kPacketSize <= count; at += kPacketSize) {
        const char* packet = bytes + at;
        if (startsProgramTables(packet)) {
            _lastTables = _end + at;
            _haveTables = true;
        } else if (_haveTables && startsKeyFrame(packet)) {
            // The key frame records the newest tables before it, not itself, so a joining viewer
            // receives the tables first. A key frame seen before any tables is ignored.
            _lastKey = _lastTables;
            _haveKey = true;
        }
    }
    while (count > 0) {
        // The copy may wrap: with 188 bytes left before the ring's end and 376 to write, 188 go at
        // the end and 188 at the start.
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
    // Bytes more than one ring length back have been overwritten. Before the ring first fills,
    // everything from 0 is still held.
    const uint64_t oldest = _end > _ring.size() ? _end - _ring.size() : 0;
    // A key position that has since been overwritten is ignored, and the viewer starts at the
    // newest packet.
    return _haveKey && _lastKey >= oldest ? _lastKey : _end;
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
        // Returns -1 only after every published byte has been read, so a stream that ended still
        // hands out its tail first.
        return _ended ? -1 : 0;
    }
    const uint64_t oldest = _end > _ring.size() ? _end - _ring.size() : 0;
    // A reader more than a ring behind skips forward. _end and the ring size are both multiples of
    // 188, so oldest stays on a packet boundary.
    position = std::max(position, oldest);
    // A capacity below one packet rounds down to 0, so the call then returns 0 even when data is
    // waiting.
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
