/*
 * Keeps textures in a map by key, shared by the main thread and one loader thread. Synchronous
 * loads resolve a name to its full path and either take a picture decoded ahead on its own thread
 * or decode it in place. Asynchronous loads go from queueAsync onto a request queue, and the
 * loader pushes one result per request onto a result queue. deliverAsyncResults is scheduled each
 * frame while loads are pending; it turns those results into stored textures and calls back. The
 * texture map, the two queues and the idle flag each have their own mutex, and stopLoaderThread
 * joins the loader before it drops pending work.
 */
#include "rendering/TextureCache.h"

#include "core/Director.h"
#include "core/FileUtils.h"
#include "core/Log.h"
#include "core/RetainGuard.h"
#include "core/Scheduler.h"
#include "core/StringUtils.h"
#include "rendering/Image.h"
#include "rendering/Texture2D.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace lark {

namespace {

// An empty string when there is no FileUtils instance; decodeAhead and loadTexture treat an empty
// full path as not found.
std::string fullPathOf(const std::string& name) {
    FileUtils* files = FileUtils::getInstance();
    return files ? files->fullPathForFilename(name) : std::string();
}

/// A texture of the image, or null (the texture is not kept) when it cannot be made.
Texture2D* textureFromImage(Image* image) {
    // A null from nothrow new is returned as it is; a failed init releases the only reference, so
    // a non-null result carries the one creation reference for the caller.
    auto* texture = new (std::nothrow) Texture2D();
    if (texture && !texture->initFromImage(image)) {
        texture->release();
        texture = nullptr;
    }
    return texture;
}

/// Shrinks a decoded picture larger than the bounds; one that cannot be
/// shrunk (a compressed format) is kept as it is.
void shrinkToBounds(Image* image, const TextureCache::AsyncBounds& bounds, const std::string& name) {
    const int64_t width = image->getWidth();
    const int64_t height = image->getHeight();
    // A bound of zero or below stands for the picture's own side, so that side never triggers
    // shrinking.
    int64_t maxWidth = bounds.maxWidth > 0 ? bounds.maxWidth : width;
    int64_t maxHeight = bounds.maxHeight > 0 ? bounds.maxHeight : height;
    if (width <= maxWidth && height <= maxHeight) {
        return;
    }
    if (bounds.keepShape) {
        // The side that must shrink most sets the factor; the other follows.
        if (width * maxHeight > height * maxWidth) {
            // Example: 1000x500 with bounds 200x200 gives 1000*200 > 500*200, so width limits and
            // maxHeight = (500*200 + 500) / 1000 = 100, rounded to nearest: the result is 200x100.
            // int64_t keeps the products from overflowing int.
            maxHeight = std::max<int64_t>(1, (height * maxWidth + width / 2) / width);
        } else {
            maxWidth = std::max<int64_t>(1, (width * maxHeight + height / 2) / height);
        }
    }
    // A false from scaleDown is only logged; the image goes on at its decoded size.
    if (!image->scaleDown(int(maxWidth), int(maxHeight))) {
        log("TextureCache: \"%s\" (%dx%d) cannot be shrunk; it is kept at its size", shownInLog(name).c_str(),
            image->getWidth(), image->getHeight());
    }
}

} // namespace

TextureCache::TextureCache() {
    // releaseAllTextures sets this again on the map it swaps in.
    _textures.max_load_factor(1.0f);
}

TextureCache::~TextureCache() {
    // Joins the loader and drops its queued results before the decode-ahead futures are waited on
    // below.
    stopLoaderThread();
    // get() waits for each decode still running; the image reference it yields is the one released
    // here.
    for (auto& [path, decoding] : _decodingAhead) {
        if (Image* image = decoding.get()) {
            image->release();
        }
    }
    releaseAllTextures();
}

std::string TextureCache::description() const {
    return formatString("<TextureCache | Number of textures = %d>", static_cast<int>(_textures.size()));
}

std::unordered_map<std::string, Texture2D*>::const_iterator
TextureCache::lookUp(const std::string& key) const {
    // The key as given comes first, then its resolved full path, so a short name also finds a
    // texture stored by loadTexture.
    auto it = _textures.find(key);
    if (it == _textures.end()) {
        it = _textures.find(fullPathOf(key));
    }
    return it;
}

void TextureCache::store(const std::string& key, Texture2D* texture) {
    std::lock_guard<std::mutex> lock(_texturesMutex);
    _textures.emplace(key, texture);
}

bool TextureCache::isStored(const std::string& path) const {
    // Called on the loader thread, and inside queueIfDecodedWaiting while the result lock is held,
    // so there the order is result lock, then texture lock.
    std::lock_guard<std::mutex> lock(_texturesMutex);
    return _textures.count(path) != 0;
}

void TextureCache::decodeAhead(const std::string& name) {
    const std::string full = fullPathOf(name);
    // Nothing starts for an unresolved name, a stored texture or a decode already under way, so
    // there is at most one future per path.
    if (full.empty() || _textures.count(full) != 0 || _decodingAhead.count(full) != 0) {
        return;
    }
    try {
        // launch::async runs the decode on a thread of its own; the lambda captures the path by
        // value because it outlives this call.
        _decodingAhead.emplace(full, std::async(std::launch::async, [full]() -> Image* {
                                   auto* image = new (std::nothrow) Image();
                                   if (image && !image->initFromFile(full)) {
                                       image->release();
                                       image = nullptr;
                                   }
                                   return image;
                               }));
    } catch (const std::system_error& error) {
        // No thread to be had: loadTexture decodes the file itself.
        log("TextureCache: \"%s\" cannot be decoded ahead: %s", shownInLog(full).c_str(), error.what());
    }
}

Texture2D* TextureCache::loadTexture(const std::string& name) {
    const std::string full = fullPathOf(name);
    if (full.empty()) {
        return nullptr;
    }
    // An entry holding a null pointer is not returned: the load goes on and replaces it below.
    auto it = _textures.find(full);
    if (it != _textures.end() && it->second) {
        return it->second;
    }

    Image* image = nullptr;
    bool decoded = false;
    auto ahead = _decodingAhead.find(full);
    if (ahead != _decodingAhead.end()) {
        // get() blocks until the decode ahead finishes. The future is erased at once, and a null
        // image (a failed decode) makes this load return null without trying again.
        image = ahead->second.get();
        _decodingAhead.erase(ahead);
        decoded = image != nullptr;
    } else {
        image = new (std::nothrow) Image();
        decoded = image && image->initFromFile(full);
    }
    if (!image) {
        return nullptr;
    }
    Texture2D* texture = nullptr;
    if (decoded) {
        texture = textureFromImage(image);
        if (texture) {
            // The cache keeps the creation reference.
            if (it != _textures.end()) {
                std::lock_guard<std::mutex> lock(_texturesMutex);
                _textures.erase(full);
            }
            store(full, texture);
        }
    }
    // Released on every path that had an image, whether or not a texture was made.
    image->release();
    return texture;
}

Texture2D* TextureCache::addTextureFromImage(Image* image, const std::string& key) {
    // Looks up only the exact key, without lookUp's full-path fallback; a stored null comes back
    // as null.
    auto it = _textures.find(key);
    if (it != _textures.end()) {
        return it->second;
    }
    Texture2D* texture = textureFromImage(image);
    if (!texture) {
        return nullptr;
    }
    store(key, texture);
    // The cache keeps the creation reference. Retain plus autorelease gives the caller one more,
    // which the autorelease pool later drops.
    texture->retain();
    texture->autorelease();
    return texture;
}

Texture2D* TextureCache::findTexture(const std::string& key) const {
    auto it = lookUp(key);
    return it == _textures.end() ? nullptr : it->second;
}

void TextureCache::removeTexture(const std::string& key) {
    auto it = lookUp(key);
    if (it == _textures.end()) {
        return;
    }
    Texture2D* texture = it->second;
    {
        std::lock_guard<std::mutex> lock(_texturesMutex);
        // The entry goes under the lock; the release comes after it, outside the lock, since
        // releasing may destroy the texture.
        _textures.erase(it);
    }
    safeRelease(texture);
}

void TextureCache::releaseAllTextures() {
    std::unordered_map<std::string, Texture2D*> textures;
    {
        std::lock_guard<std::mutex> lock(_texturesMutex);
        // Swapped out under the lock and released outside it, so the loader sees an empty map at
        // once and texture releases run without the lock held.
        textures.swap(_textures);
        _textures.max_load_factor(1.0f);
    }
    for (auto& entry : textures) {
        safeRelease(entry.second);
    }
}

std::string TextureCache::describeTextures() const {
    std::string report;
    uint32_t totalBytes = 0;
    for (const auto& entry : _textures) {
        const Texture2D* texture = entry.second;
        if (!texture) {
            continue;
        }
        const uint32_t bpp = static_cast<uint32_t>(texture->getBitsPerPixel());
        const uint32_t width = static_cast<uint32_t>(texture->getPixelWidth());
        const uint32_t height = static_cast<uint32_t>(texture->getPixelHeight());
        // Example: 32 bpp at 1024 x 1024 gives 33,554,432 bits, 4,194,304 bytes and 4096 KB (bits
        // / 8192).
        const uint32_t bits = bpp * width * height;
        totalBytes += bits / 8;
        char line[4096] = {};
        std::snprintf(line, sizeof line - 1, "\"%s\" rc=%lu id=%lu %lu x %lu @ %ld bpp => %lu KB\n",
                      entry.first.c_str(), static_cast<unsigned long>(texture->getReferenceCount()),
                      static_cast<unsigned long>(texture->getName()), static_cast<unsigned long>(width),
                      static_cast<unsigned long>(height), static_cast<long>(bpp),
                      static_cast<unsigned long>(bits / 8192));
        report += line;
    }
    report += formatString("TextureCache dumpDebugInfo: %ld textures, for %lu KB (%.2f MB)\n",
                           static_cast<long>(_textures.size()), static_cast<unsigned long>(totalBytes / 1024),
                           static_cast<float>(totalBytes) / (1024.0f * 1024.0f));
    return report;
}

std::string TextureCache::boundedKey(const std::string& fullPath, const AsyncBounds& bounds) {
    // The plain path is returned only when both bounds are unset, so an unbounded async load
    // shares its texture with loadTexture. Example: "/a/b.png" with 256x0 and keepShape gives
    // "/a/b.png|256x0|shape".
    if (bounds.maxWidth <= 0 && bounds.maxHeight <= 0) {
        return fullPath;
    }
    return formatString("%s|%dx%d%s", fullPath.c_str(), bounds.maxWidth, bounds.maxHeight,
                        bounds.keepShape ? "|shape" : "");
}

void TextureCache::addImageAsync(const std::string& name, const Callback& callback) {
    const std::string full = fullPathOf(name);
    // hasWaiter is false, so nobodyWaits never holds and this request is never dropped.
    queueAsync(AsyncRequest{full, callback, full, AsyncBounds{}, Waiter(), false, nullptr});
}

void TextureCache::addImageAsync(const std::string& name, const Callback& callback,
                                 const AsyncBounds& bounds) {
    const std::string full = fullPathOf(name);
    queueAsync(AsyncRequest{full, callback, boundedKey(full, bounds), bounds, Waiter(), false, nullptr});
}

void TextureCache::addImageAsync(const std::string& name, const Callback& callback, const AsyncBounds& bounds,
                                 const Waiter& waiter) {
    const std::string full = fullPathOf(name);
    queueAsync(AsyncRequest{full, callback, boundedKey(full, bounds), bounds, waiter, true, nullptr});
}

void TextureCache::addImageDataAsync(const std::string& name, EncodedBytes bytes, const Callback& callback,
                                     const AsyncBounds& bounds, const Waiter& waiter) {
    // The name is used as given, not resolved to a full path.
    AsyncRequest request{name, callback, boundedKey(name, bounds), bounds, waiter, true, std::move(bytes)};
    // Null bytes fail at once: the callback runs before returning, and nothing is queued or
    // counted.
    if (!request.bytes) {
        log("TextureCache: \"%s\" has no bytes to decode", shownInLog(name).c_str());
        if (callback) {
            callback(nullptr);
        }
        return;
    }
    queueAsync(std::move(request));
}

void TextureCache::queueAsync(AsyncRequest request) {
    const Callback& callback = request.callback;
    // A stored null entry does not count as cached, so such a request goes on to the loader.
    auto it = _textures.find(request.key);
    if (it != _textures.end() && it->second) {
        // Held for the call, as a newly loaded one is: the callback may
        // remove it from the cache.
        Texture2D* texture = it->second;
        const RetainGuard hold(texture);
        if (callback) {
            callback(texture);
        }
        return;
    }
    // The waiter expired before queuing: the request is dropped and its callback never runs.
    if (request.nobodyWaits()) {
        return;
    }

    if (!_loaderThread) {
        {
            std::lock_guard<std::mutex> lock(_idleMutex);
            // A previous stopLoaderThread left this true; without the reset, the new loader would
            // quit at its first idle check.
            _quitRequested = false;
        }
        try {
            _loaderThread = new std::thread(&TextureCache::loaderThreadMain, this);
        } catch (const std::exception& e) {
            log("TextureCache: cannot start the loader thread: %s", e.what());
            // With no loader the callback gets null at once and nothing is counted, so delivery is
            // not scheduled.
            if (callback) {
                callback(nullptr);
            }
            return;
        }
    }

    // The first pending load schedules deliverAsyncResults every frame and retains the scheduler;
    // countDelivered undoes both when the count falls back to zero.
    if (_pendingAsyncCount == 0) {
        _deliveryScheduler = Director::getInstance()->getScheduler();
        safeRetain(_deliveryScheduler);
        _deliveryScheduler->scheduleSelectorForever(LARK_SCHEDULE_SELECTOR(TextureCache::deliverAsyncResults),
                                                    this, 0.0f, false);
    }
    // Counted before the handover, so the count covers the request until its result is delivered
    // or dropped.
    ++_pendingAsyncCount;
    giveToLoader(std::move(request));
}

void TextureCache::giveToLoader(AsyncRequest request) {
    {
        std::lock_guard<std::mutex> lock(_requestMutex);
        _requestQueue.push_back(std::move(request));
    }
    {
        // Taking the idle lock orders this wake-up after a loader that is
        // between its queue check and its sleep.
        std::lock_guard<std::mutex> lock(_idleMutex);
    }
    // There is only one loader thread to wake.
    _idleCondition.notify_one();
}

bool TextureCache::requestWaiting() {
    std::lock_guard<std::mutex> lock(_requestMutex);
    return !_requestQueue.empty();
}

bool TextureCache::queueIfDecodedWaiting(AsyncRequest& request) {
    std::lock_guard<std::mutex> lock(_resultMutex);
    // The main thread stores a texture before it clears the key being stored,
    // both before it takes this lock again: one of the two is seen here.
    if ((!_keyBeingStored.empty() && _keyBeingStored == request.key) || isStored(request.key)) {
        _resultQueue.push_back(AsyncResult{std::move(request), nullptr, true});
        return true;
    }
    // Results are scanned under the lock that delivery pops under. A picture seen here is still
    // queued ahead of the result pushed now, so it is delivered and stored first.
    for (const AsyncResult& result : _resultQueue) {
        if (result.image && result.request.key == request.key) {
            _resultQueue.push_back(AsyncResult{std::move(request), nullptr, true});
            return true;
        }
    }
    return false;
}

void TextureCache::loaderThreadMain() {
    for (;;) {
        AsyncRequest request;
        bool haveRequest = false;
        {
            std::lock_guard<std::mutex> lock(_requestMutex);
            if (!_requestQueue.empty()) {
                request = std::move(_requestQueue.front());
                _requestQueue.pop_front();
                haveRequest = true;
            }
        }
        if (!haveRequest) {
            std::unique_lock<std::mutex> idle(_idleMutex);
            // Quit is honoured only when the request queue is empty, so requests still queued are
            // decoded first.
            if (_quitRequested) {
                break;
            }
            // The predicate takes the request lock while the idle lock is held; giveToLoader takes
            // the two locks one after the other, never both at once.
            _idleCondition.wait(idle, [this] { return _quitRequested || requestWaiting(); });
            continue;
        }

        // A key already stored, or decoded and waiting, is not decoded again:
        // the delivery hands over the stored texture (or the waiting picture).
        // Nor is a picture nobody waits for any more.
        Image* image = nullptr;
        bool reliesOnOther = false;
        if (request.nobodyWaits()) {
            // Its result still goes on the queue, with no picture and reliesOnOther false.
            ++_droppedBeforeDecoding;
            request.bytes.reset();
        } else if (isStored(request.key)) {
            // The delivery finds the stored texture, or sends the request back here if the texture
            // has been removed by then.
            reliesOnOther = true;
        } else {
            // When true, the request has already moved into the result queue and must not be
            // touched again.
            if (queueIfDecodedWaiting(request)) {
                continue;
            }
            image = new (std::nothrow) Image();
            // Bytes take priority over the path; the cast passes the string's chars to the decoder
            // as unsigned bytes.
            const bool decoded =
                image && (request.bytes ? image->initFromEncodedData(
                                              reinterpret_cast<const unsigned char*>(request.bytes->data()),
                                              int64_t(request.bytes->size()))
                                        : image->initFromFullPath(request.path));
            // The pixels, or the failure, are all that is needed of them now.
            request.bytes.reset();
            if (image && !decoded) {
                // Delivered without an image: the requester gets null.
                image->release();
                image = nullptr;
            }
            if (image) {
                ++_decodedCount;
                // Shrinking here leaves the main thread only the upload. request.path names the
                // picture in the log.
                shrinkToBounds(image, request.bounds, request.path);
            }
            if (image && request.nobodyWaits()) {
                // Left while it decoded: its pixels go at once.
                image->release();
                image = nullptr;
                ++_droppedAfterDecoding;
            }
        }

        // Every request gets a result, so that the main thread counts it.
        std::lock_guard<std::mutex> lock(_resultMutex);
        // The request and the image's one reference move into the queue.
        _resultQueue.push_back(AsyncResult{std::move(request), image, reliesOnOther});
    }
}

bool TextureCache::handOverPicture(AsyncResult& dropped) {
    std::lock_guard<std::mutex> lock(_resultMutex);
    for (AsyncResult& later : _resultQueue) {
        // The first match in queue order takes the image's single reference. dropped.image is
        // nulled, so the caller's safeRelease then does nothing.
        if (!later.image && later.request.key == dropped.request.key && !later.request.nobodyWaits()) {
            later.image = dropped.image;
            dropped.image = nullptr;
            return true;
        }
    }
    return false;
}

void TextureCache::deliverAsyncResults(float /*dt*/) {
    for (;;) {
        AsyncResult result;
        {
            std::lock_guard<std::mutex> lock(_resultMutex);
            if (_resultQueue.empty()) {
                return;
            }
            // Popped under the same lock that sets _keyBeingStored, so queueIfDecodedWaiting sees
            // the key either queued or being stored.
            result = std::move(_resultQueue.front());
            _resultQueue.pop_front();
            if (result.image && !result.request.nobodyWaits()) {
                _keyBeingStored = result.request.key; // cleared below, once stored
            }
        }

        if (result.request.nobodyWaits()) {
            // No texture is made or stored for it, and the next result is
            // looked at in this same frame.
            if (result.image && !handOverPicture(result)) {
                // A picture that was handed over is not counted as dropped, and safeRelease then
                // gets null.
                ++_droppedAfterDecoding;
            }
            safeRelease(result.image);
            // A dropped result is counted here, which may unschedule delivery if it was the last.
            countDelivered();
            continue;
        }

        const std::string& key = result.request.key;
        auto it = _textures.find(key);
        Texture2D* texture = it != _textures.end() ? it->second : nullptr;
        // Without a loader the result falls through, and the callback gets null.
        if (!texture && !result.image && result.reliesOnOther && _loaderThread) {
            // The texture it relied on was removed meanwhile (its last user
            // let go as it arrived): the file is decoded again for this one,
            // which stays counted as pending.
            giveToLoader(std::move(result.request));
            continue;
        }
        // A picture whose key is already stored is not uploaded again; the stored texture is
        // handed over and the picture is released at the end.
        if (result.image && !texture) {
            texture = textureFromImage(result.image);
            if (texture) {
                store(key, texture);
                texture->retain();
                texture->autorelease();
            }
        }
        // Cleared only after store, so the loader never finds the key in neither place. It is
        // cleared even when no texture was made, which lets a later request decode again.
        if (result.image) {
            std::lock_guard<std::mutex> lock(_resultMutex);
            _keyBeingStored.clear();
        }

        // Whatever the callback does, and whether it returns or throws, the cache
        // stays until this delivery is over, the picture is let go of and the load
        // is counted once. A callback that stopped the loader has already had its
        // load dropped from the count with everything else pending: the loads it
        // queued after that are counted anew and are not used up here.
        struct DeliveryEnd {
            TextureCache* cache;
            Image*& image;
            const uint64_t stopsBefore;
            ~DeliveryEnd() {
                safeRelease(image);
                if (cache->_loaderStops == stopsBefore) {
                    cache->countDelivered();
                }
                cache->release();
            }
        };
        retain();
        // Locals are destroyed in reverse order: holdTexture lets the texture go first, then `end`
        // releases the image, counts the load and releases the cache.
        const DeliveryEnd end{this, result.image, _loaderStops};
        // The texture, found in the cache or made now, is held for the call.
        const RetainGuard holdTexture(texture);
        if (result.request.callback) {
            result.request.callback(texture);
        }
        // Returns after one callback, so at most one requester is called per frame; dropped
        // results popped before it do not use up the frame.
        return;
    }
}

void TextureCache::countDelivered() {
    // The count never goes below zero; unscheduling happens only while a scheduler is still held.
    if (_pendingAsyncCount > 0) {
        --_pendingAsyncCount;
    }
    if (_pendingAsyncCount == 0 && _deliveryScheduler) {
        _deliveryScheduler->unscheduleSelector(LARK_SCHEDULE_SELECTOR(TextureCache::deliverAsyncResults),
                                               this);
        safeRelease(_deliveryScheduler);
    }
}

// The counters are atomics read without a lock, and only the queue scan takes the result lock, so
// the figures can be slightly out of step with each other.
TextureCache::AsyncStats TextureCache::asyncStats() {
    AsyncStats stats;
    stats.decoded = _decodedCount;
    stats.droppedBeforeDecoding = _droppedBeforeDecoding;
    stats.droppedAfterDecoding = _droppedAfterDecoding;
    std::lock_guard<std::mutex> lock(_resultMutex);
    for (const AsyncResult& result : _resultQueue) {
        stats.picturesWaiting += result.image != nullptr;
    }
    stats.resultsWaiting = _resultQueue.size();
    return stats;
}

void TextureCache::unbindImageAsync(const std::string& name) {
    const std::string full = fullPathOf(name);
    std::lock_guard<std::mutex> lock(_resultMutex);
    for (AsyncResult& result : _resultQueue) {
        // Matches on path, not key, so for a file it takes the first result of any bounds. Later
        // results for the same file, and requests still on the request queue, keep their
        // callbacks.
        if (result.request.path == full) {
            result.request.callback = nullptr;
            return;
        }
    }
}

void TextureCache::unbindAllImageAsync() {
    std::lock_guard<std::mutex> lock(_resultMutex);
    for (AsyncResult& result : _resultQueue) {
        result.request.callback = nullptr;
    }
}

void TextureCache::stopLoaderThread() {
    if (!_loaderThread) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_idleMutex);
        _quitRequested = true;
    }
    // The loader wakes, drains whatever requests remain and exits, so join waits for every queued
    // decode.
    _idleCondition.notify_all();
    if (_loaderThread->joinable()) {
        _loaderThread->join();
    }
    delete _loaderThread;
    _loaderThread = nullptr;
    // Runs after join, so no loader pushes results while the queues are being cleared.
    dropPendingWork();
}

void TextureCache::dropPendingWork() {
    {
        std::lock_guard<std::mutex> lock(_requestMutex);
        _requestQueue.clear();
    }
    // A delivery whose callback led here sees this change in its DeliveryEnd and does not count
    // itself.
    ++_loaderStops;
    std::deque<AsyncResult> results;
    {
        std::lock_guard<std::mutex> lock(_resultMutex);
        results.swap(_resultQueue);
    }
    for (AsyncResult& result : results) {
        // Each queued image holds the one reference the loader took.
        safeRelease(result.image);
    }
    if (_deliveryScheduler) {
        _deliveryScheduler->unscheduleSelector(LARK_SCHEDULE_SELECTOR(TextureCache::deliverAsyncResults),
                                               this);
        safeRelease(_deliveryScheduler);
    }
    // The next queueAsync finds zero and schedules delivery anew.
    _pendingAsyncCount = 0;
}

} // namespace lark
