#pragma once

#include "core/Ref.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace lark {

class Image;
class Scheduler;
class Texture2D;

/// Shares GL textures by name. A texture loaded from a file is kept under the
/// file's full path, so every name that resolves to that path gets the same
/// texture; textures made from images in memory are kept under the caller's
/// key. The director owns the one cache.
///
/// Files can also load asynchronously: a loader thread decodes them and the
/// main thread turns one decoded image per frame into a texture, through a
/// per-frame call on the director's scheduler, and calls the requester back.
/// Everything but the loader itself runs on the main thread.
class TextureCache : public Ref {
public:
    using Callback = std::function<void(Texture2D*)>;

    /// How large a picture loaded asynchronously may become; 0 for no bound.
    struct AsyncBounds {
        int maxWidth = 0;
        int maxHeight = 0;
        /// Shrink both sides by one factor (the picture keeps its shape)
        /// rather than each side to its own bound.
        bool keepShape = false;
    };
    /// Whoever waits for an asynchronous load: once it has expired, nobody
    /// waits any more.
    using Waiter = std::weak_ptr<const void>;
    /// The encoded bytes of a picture held in memory (a file's content).
    using EncodedBytes = std::shared_ptr<const std::string>;
    struct AsyncRequest {
        std::string path; ///< full path; for a picture in memory, its name
        Callback callback;
        std::string key; ///< what the texture is stored under
        AsyncBounds bounds;
        Waiter waiter;
        bool hasWaiter = false; ///< the request was given a waiter (an empty one never expires)
        /// The picture in memory to decode instead of the file; null for a
        /// file. The loader lets go of it once it has decoded it.
        EncodedBytes bytes;
        /// The waiter was given and has expired (safe on either thread).
        bool nobodyWaits() const { return hasWaiter && waiter.expired(); }
    };
    struct AsyncResult {
        AsyncRequest request;
        Image* image = nullptr; ///< one reference, or null when nothing was decoded
        /// Not decoded because the key was stored, or its picture decoded and
        /// waiting, when the loader took the request.
        bool reliesOnOther = false;
    };

    TextureCache();
    /// Stops the loader when it still runs and releases every stored texture.
    ~TextureCache() override;

    /// "<TextureCache | Number of textures = %d>".
    virtual std::string description() const;

    /// The texture of a file, loaded and stored under its full path the first
    /// time. Null when the file is not found, cannot be decoded or cannot
    /// become a texture. The cache owns the result; keepers retain it.
    Texture2D* loadTexture(const std::string& name);

    /// Starts decoding a file on a thread of its own, so that the first
    /// loadTexture of it finds its pixels decoded, or waits only for the rest
    /// of the decode, and only makes the texture. Needs no GL context: a
    /// program calls it for the pictures of its first frame before it makes
    /// its window and context, and the two overlap. Nothing happens for a file
    /// that is not found, already stored or already being decoded.
    void decodeAhead(const std::string& name);

    /// The texture stored under `key` exactly as given; otherwise a new one
    /// made from the image, stored under the key and returned autoreleased
    /// once more (it outlives the frame even when nobody retains it). Null
    /// when the image cannot become a texture.
    Texture2D* addTextureFromImage(Image* image, const std::string& key);

    /// The texture under the key as given, else under its full path; or null.
    Texture2D* findTexture(const std::string& key) const;
    /// Forgets the texture under the key as given, else under its full path,
    /// and releases the cache's reference to it.
    void removeTexture(const std::string& key);
    /// Releases every stored texture and empties the cache.
    void releaseAllTextures();

    /// One line per stored texture (key, reference count, GL name, size,
    /// bits per pixel, kilobytes) and a total line.
    std::string describeTextures() const;

    /// Loads a file on the loader thread. The callback (may be empty) runs on
    /// the main thread with the texture, or with null when the file could not
    /// be decoded or made into a texture; at once when the file is already
    /// cached. The texture is held for the call, cached or new: the callback
    /// may remove it from the cache.
    virtual void addImageAsync(const std::string& name, const Callback& callback);
    /// The same, with the picture shrunk on the loader thread to the bounds
    /// (when it is larger). The texture is stored under boundedKey(), not
    /// under the file's path, so that differently bounded loads of one file
    /// do not share a texture.
    void addImageAsync(const std::string& name, const Callback& callback, const AsyncBounds& bounds);
    /// The same, for a waiter: once the waiter has expired the load is
    /// dropped, before the loader decodes it or as soon as the decode ends,
    /// and its picture is neither made into a texture nor stored nor handed
    /// to the callback. A later load of the same picture that relied on this
    /// decode gets the picture all the same.
    void addImageAsync(const std::string& name, const Callback& callback, const AsyncBounds& bounds,
                       const Waiter& waiter);
    /// Decodes a picture held in memory on the loader thread, shrunk to the
    /// bounds, for a waiter, as the loads of a file do. Its texture is stored
    /// under boundedKey(name, bounds), so loads of one name and bounds share
    /// one decode and one texture: the name must stand for these bytes alone
    /// (a downloaded picture's address, say). The bytes are let go of as soon
    /// as they are decoded or the load is dropped; a load that relied on
    /// another's decode keeps them until its delivery, in case it must decode
    /// them itself. The callback gets null when they cannot be decoded.
    void addImageDataAsync(const std::string& name, EncodedBytes bytes, const Callback& callback,
                           const AsyncBounds& bounds, const Waiter& waiter);
    /// The key a bounded asynchronous load of the file stores its texture under.
    static std::string boundedKey(const std::string& fullPath, const AsyncBounds& bounds);
    /// The first decoded result waiting for the file loses its callback: the
    /// texture is still made and stored, nobody is called.
    virtual void unbindImageAsync(const std::string& name);
    /// Every decoded result waiting loses its callback.
    virtual void unbindAllImageAsync();

    /// What the loader did, for memory accounts: pictures decoded, loads
    /// dropped before decoding and after decoding because nobody waited any
    /// more, and decoded pictures waiting for the main thread now; and the
    /// loader's answers (one a load, with or without a picture) waiting for
    /// the main thread now.
    struct AsyncStats {
        uint64_t decoded = 0;
        uint64_t droppedBeforeDecoding = 0;
        uint64_t droppedAfterDecoding = 0;
        size_t picturesWaiting = 0;
        size_t resultsWaiting = 0;
    };
    AsyncStats asyncStats();

    /// Asks the loader to finish, wakes it and waits for it; what it had not
    /// delivered yet is dropped. Returns at once when no loader was started.
    /// A load queued after it (a callback may stop the loader and queue again)
    /// starts a new loader and is delivered once.
    void stopLoaderThread();

    /// Scheduled every frame while asynchronous loads are pending: turns at
    /// most one decoded result into a texture and calls its requester.
    /// Results nobody waits for are dropped on the way, without a texture;
    /// a decoded picture among them goes to a later result of the same key
    /// that relied on it. A result that relied on a texture removed before
    /// it came up goes back to the loader, so its requester still gets the
    /// picture, once. A callback that throws: the exception goes on to the
    /// caller, and that load is over all the same.
    void deliverAsyncResults(float dt);

private:
    void queueAsync(AsyncRequest request);
    /// Hands a request to the loader and wakes it.
    void giveToLoader(AsyncRequest request);
    void loaderThreadMain();
    bool requestWaiting();
    /// Queues a result without a picture when a decoded picture of the key
    /// already waits, is being made a texture or is stored (checked and
    /// queued under one lock); false otherwise.
    bool queueIfDecodedWaiting(AsyncRequest& request);
    /// Hands a dropped result's picture to the first later result of its key
    /// that relied on it; false when there is none.
    bool handOverPicture(AsyncResult& dropped);
    /// Counts a delivered or dropped result; unschedules the delivery after the last.
    void countDelivered();
    bool isStored(const std::string& path) const;
    /// Stores under the key (the loader reads the map, so writes are locked).
    void store(const std::string& key, Texture2D* texture);
    std::unordered_map<std::string, Texture2D*>::const_iterator lookUp(const std::string& key) const;
    void dropPendingWork();

    std::thread* _loaderThread = nullptr;
    std::deque<AsyncRequest> _requestQueue;
    std::deque<AsyncResult> _resultQueue;
    /// The key whose picture the main thread has taken from the result queue
    /// and not stored yet; guarded by the result lock. Without it the loader
    /// would see the picture in neither place and decode it a second time.
    std::string _keyBeingStored;
    std::mutex _requestMutex;
    std::mutex _resultMutex;
    std::mutex _idleMutex;
    std::condition_variable _idleCondition;
    bool _quitRequested = false; ///< guarded by _idleMutex
    std::atomic<uint64_t> _decodedCount{0};
    std::atomic<uint64_t> _droppedBeforeDecoding{0};
    std::atomic<uint64_t> _droppedAfterDecoding{0};
    int32_t _pendingAsyncCount = 0;
    /// How many times the loader was stopped and what it had pending dropped.
    uint64_t _loaderStops = 0;
    Scheduler* _deliveryScheduler = nullptr; ///< retained while delivery is scheduled
    /// Files being decoded ahead, by full path; each future yields one
    /// reference to the decoded image, or null. Main thread only.
    std::unordered_map<std::string, std::future<Image*>> _decodingAhead;
    std::unordered_map<std::string, Texture2D*> _textures;
    mutable std::mutex _texturesMutex; ///< taken by the main thread's writes and the loader's reads
};

} // namespace lark
