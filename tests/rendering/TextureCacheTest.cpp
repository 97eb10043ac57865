#include "rendering/TextureCache.h"
#include "ImageFixtures.h"
#include "core/AutoreleasePool.h"
#include "core/Configuration.h"
#include "core/FileUtils.h"
#include "core/PoolManager.h"
#include "core/Scheduler.h"
#include "platform/FileUtilsLinux.h"
#include "rendering/Image.h"
#include "rendering/Texture2D.h"
#include "support/DirectorHarness.h"
#include "support/GLTestContext.h"
#include "support/HangLimit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using lark::Image;
using lark::Texture2D;
using lark::TextureCache;
using lark::test::DirectorHarness;
using lark::test::GLTestContext;
using lark::test::TempFolder;
namespace fx = lark::test::fixtures;

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<int> threadIds() {
    std::set<int> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') {
                ids.insert(std::atoi(entry->d_name));
            }
        }
        closedir(dir);
    }
    return ids;
}

/// The threads of this process once `settled` holds for them, or as they are
/// at the hang limit. A joined thread is still listed for a moment: the
/// kernel wakes the joiner on the thread's way out, before it takes the
/// thread off /proc/self/task.
std::set<int> threadIdsWhen(const std::function<bool(const std::set<int>&)>& settled) {
    const auto end = std::chrono::steady_clock::now() + lark::test::hangLimit();
    std::set<int> ids = threadIds();
    while (!settled(ids) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ids = threadIds();
    }
    return ids;
}

/// The threads once `id` is no longer among them.
std::set<int> threadIdsWithout(int id) {
    return threadIdsWhen([id](const std::set<int>& ids) { return ids.count(id) == 0; });
}

/// The one thread that is in `after` and not in `before`, or 0.
int newThread(const std::set<int>& before, const std::set<int>& after) {
    int found = 0;
    for (int id : after) {
        if (!before.count(id)) {
            if (found) {
                return 0;
            }
            found = id;
        }
    }
    return found;
}

/// Runs `step` until `done` holds; false at the hang limit.
bool stepUntil(const std::function<void()>& step, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + lark::test::hangLimit();
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/// A GL context, a fresh director (for its scheduler) and a resource folder
/// holding "pic.png" (7 × 5 RGBA), "other.png" (7 × 5 RGB) and "broken.png"
/// (not an image), with the lookup alias "alias.png" -> "pic.png".
class TextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.valid()) << gl.error();
        lark::Configuration::getInstance()->readGpuCapabilities();
        folder.write("pic.png", fileText(fx::imagePath("png_rgba.png")));
        folder.write("other.png", fileText(fx::imagePath("png_rgb.png")));
        folder.write("broken.png", "this is not an image at all");
        lark::FileUtils* files = lark::FileUtils::getInstance();
        ASSERT_NE(files, nullptr);
        files->setSearchPaths({folder.path()});
        files->setFilenameLookupDictionary({{"alias.png", lark::Value("pic.png")}});
        cache = harness.director()->getTextureCache();
        ASSERT_NE(cache, nullptr);
    }

    /// One scheduler step, then the end-of-frame pool drain. The first step
    /// after the delivery is scheduled only starts its clock.
    void step() {
        harness.director()->getScheduler()->update(1.0f / 60);
        lark::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    /// Steps until `done` holds; false at the hang limit.
    bool stepUntil(const std::function<bool()>& done) {
        return ::stepUntil([this] { step(); }, done);
    }
    /// Waits, without steps, until the loader has answered `count` loads whose answers wait
    /// for the main thread: it has nothing left to do for them. False at the hang limit.
    bool waitForResults(size_t count) {
        ::stepUntil([] {}, [&] { return cache->asyncStats().resultsWaiting >= count; });
        return cache->asyncStats().resultsWaiting == count;
    }

    GLTestContext gl{16, 16};
    TempFolder folder;
    DirectorHarness harness;
    TextureCache* cache = nullptr;
};

TEST_F(TextureCacheTest, EveryNameOfOneFileGivesOneTexture) {
    Texture2D* byShortName = cache->loadTexture("pic.png");
    ASSERT_NE(byShortName, nullptr);
    EXPECT_EQ(byShortName->getPixelWidth(), fx::W);
    EXPECT_EQ(cache->loadTexture("pic.png"), byShortName);
    EXPECT_EQ(cache->loadTexture(folder / "pic.png"), byShortName);
    EXPECT_EQ(cache->loadTexture("alias.png"), byShortName);
    EXPECT_EQ(byShortName->getReferenceCount(), 1u) << "only the cache holds it";
    EXPECT_EQ(cache->description(), "<TextureCache | Number of textures = 1>");

    EXPECT_EQ(cache->findTexture("pic.png"), byShortName);
    EXPECT_EQ(cache->findTexture(folder / "pic.png"), byShortName);
    EXPECT_EQ(cache->findTexture("other.png"), nullptr);

    Texture2D* other = cache->loadTexture("other.png");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, byShortName);
    EXPECT_EQ(cache->description(), "<TextureCache | Number of textures = 2>");
}

TEST_F(TextureCacheTest, FilesThatGiveNoTexture) {
    EXPECT_EQ(cache->loadTexture("missing.png"), nullptr);
    EXPECT_EQ(cache->loadTexture("broken.png"), nullptr);
    EXPECT_EQ(cache->loadTexture(""), nullptr);
    EXPECT_EQ(cache->findTexture("broken.png"), nullptr);
    EXPECT_EQ(cache->description(), "<TextureCache | Number of textures = 0>");
}

TEST_F(TextureCacheTest, ImagesInMemoryAreKeptUnderTheCallersKey) {
    Image* first = new Image();
    std::vector<uint8_t> white(2 * 2 * 4, 255);
    ASSERT_TRUE(first->initFromRawRGBA(white.data(), int64_t(white.size()), 2, 2, 8, true));
    Image* second = new Image();
    ASSERT_TRUE(second->initFromRawRGBA(white.data(), int64_t(white.size()), 2, 2, 8, true));

    Texture2D* texture = cache->addTextureFromImage(first, "/lk_fps_images");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getReferenceCount(), 2u) << "the cache's reference and one autoreleased";
    EXPECT_EQ(cache->findTexture("/lk_fps_images"), texture);
    EXPECT_EQ(cache->addTextureFromImage(second, "/lk_fps_images"), texture);
    lark::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(texture->getReferenceCount(), 1u);

    EXPECT_EQ(cache->addTextureFromImage(nullptr, "/nothing"), nullptr);
    EXPECT_EQ(cache->findTexture("/nothing"), nullptr) << "a failed texture is not kept";
    first->release();
    second->release();
}

TEST_F(TextureCacheTest, RemovalReleasesTheCachesReference) {
    Texture2D* pic = cache->loadTexture("pic.png");
    Texture2D* other = cache->loadTexture("other.png");
    ASSERT_TRUE(pic && other);
    pic->retain();
    other->retain();

    cache->removeTexture("nothing-like-it.png");
    EXPECT_EQ(cache->description(), "<TextureCache | Number of textures = 2>");

    cache->removeTexture("pic.png"); // stored under its full path
    EXPECT_EQ(cache->findTexture("pic.png"), nullptr);
    EXPECT_EQ(pic->getReferenceCount(), 1u);
    Texture2D* reloaded = cache->loadTexture("pic.png");
    EXPECT_NE(reloaded, nullptr);

    cache->releaseAllTextures();
    EXPECT_EQ(cache->description(), "<TextureCache | Number of textures = 0>");
    EXPECT_EQ(other->getReferenceCount(), 1u);
    pic->release();
    other->release();
}

TEST_F(TextureCacheTest, DescribeTexturesReportsEachTextureAndTheTotal) {
    Image* image = new Image();
    std::vector<uint8_t> pixels(64 * 64 * 4, 0);
    ASSERT_TRUE(image->initFromRawRGBA(pixels.data(), int64_t(pixels.size()), 64, 64, 8, false));
    Texture2D* big = cache->addTextureFromImage(image, "/big");
    image->release();
    lark::PoolManager::getInstance()->getCurrentPool()->clear();
    Texture2D* pic = cache->loadTexture("pic.png");
    ASSERT_TRUE(big && pic);

    // 64 × 64 × 32 bits = 16 KB; 7 × 5 × 32 bits = 140 bytes, 0 whole KB.
    const std::string bigLine =
        "\"/big\" rc=1 id=" + std::to_string(big->getName()) + " 64 x 64 @ 32 bpp => 16 KB\n";
    const std::string picLine = "\"" + (folder / "pic.png") + "\" rc=1 id=" + std::to_string(pic->getName()) +
                                " 7 x 5 @ 32 bpp => 0 KB\n";
    const std::string total = "TextureCache dumpDebugInfo: 2 textures, for 16 KB (0.02 MB)\n";
    const std::string report = cache->describeTextures();
    EXPECT_TRUE(report == bigLine + picLine + total || report == picLine + bigLine + total) << report;
}

TEST_F(TextureCacheTest, AsyncLoadArrivesOnTheMainThreadThroughTheScheduler) {
    const auto mainThread = std::this_thread::get_id();
    const std::set<int> before = threadIds();

    std::vector<std::pair<std::string, Texture2D*>> arrivals;
    std::thread::id arrivedOn;
    auto expectInFrame = [&](const std::string& name) {
        return [&, name](Texture2D* t) {
            arrivedOn = std::this_thread::get_id();
            arrivals.emplace_back(name, t);
        };
    };
    cache->addImageAsync("pic.png", expectInFrame("pic"));
    cache->addImageAsync("other.png", expectInFrame("other"));
    const int loader = newThread(before, threadIds());
    ASSERT_NE(loader, 0) << "one loader thread started";
    step(); // starts the delivery's clock
    ASSERT_TRUE(waitForResults(2));
    EXPECT_TRUE(arrivals.empty()) << "nothing arrives outside a scheduler step";

    // One result per step, in request order.
    step();
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].first, "pic");
    EXPECT_EQ(arrivedOn, mainThread);
    ASSERT_NE(arrivals[0].second, nullptr);
    EXPECT_EQ(arrivals[0].second, cache->findTexture("pic.png"));
    EXPECT_EQ(arrivals[0].second->getReferenceCount(), 1u)
        << "the extra reference went with the frame's pool";
    step();
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_EQ(arrivals[1].first, "other");
    EXPECT_EQ(arrivals[1].second, cache->findTexture("other.png"));

    // A file already cached is handed over at once, without the loader.
    bool called = false;
    cache->addImageAsync("alias.png", [&](Texture2D* t) {
        called = true;
        EXPECT_EQ(t, arrivals[0].second);
    });
    EXPECT_TRUE(called);

    cache->stopLoaderThread();
    EXPECT_EQ(threadIdsWithout(loader).count(loader), 0u) << "the loader ended and was joined";
}

// A bounded load shrinks the picture on the loader thread and stores it under
// its own key, apart from the file's unbounded texture.
TEST_F(TextureCacheTest, BoundedAsyncLoadsAreShrunkAndKeptUnderTheirOwnKey) {
    struct Case {
        const char* name;
        TextureCache::AsyncBounds bounds;
        int width, height;
    };
    const Case cases[] = {
        {"each side to its bound", {3, 4, false}, 3, 4},
        {"the shape kept", {3, 4, true}, 3, 2},
        {"the shape kept, height bound", {7, 1, true}, 1, 1},
        {"within the bounds", {10, 10, false}, fx::W, fx::H},
        {"the width unbound", {0, 2, false}, fx::W, 2},
    };
    const std::string full = lark::FileUtils::getInstance()->fullPathForFilename("pic.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture2D* got = nullptr;
        bool called = false;
        cache->addImageAsync(
            "pic.png",
            [&](Texture2D* t) {
                got = t;
                called = true;
            },
            c.bounds);
        ASSERT_TRUE(stepUntil([&] { return called; }));
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->getPixelWidth(), c.width);
        EXPECT_EQ(got->getPixelHeight(), c.height);
        EXPECT_EQ(cache->findTexture(TextureCache::boundedKey(full, c.bounds)), got);
    }
    EXPECT_EQ(cache->findTexture("pic.png"), nullptr) << "the file's own key holds nothing";
    EXPECT_EQ(TextureCache::boundedKey(full, TextureCache::AsyncBounds{}), full);
}

TEST_F(TextureCacheTest, SynchronousLoadsWhileTheLoaderDecodes) {
    // The loader checks the stored textures while the main thread stores new ones.
    constexpr int kFiles = 8;
    for (int i = 0; i < kFiles; ++i) {
        folder.write("async" + std::to_string(i) + ".png", fileText(fx::imagePath("png_rgba.png")));
        folder.write("sync" + std::to_string(i) + ".png", fileText(fx::imagePath("png_rgb.png")));
    }
    std::vector<Texture2D*> delivered(kFiles, nullptr);
    for (int i = 0; i < kFiles; ++i) {
        cache->addImageAsync("async" + std::to_string(i) + ".png",
                             [&delivered, i](Texture2D* t) { delivered[i] = t; });
    }
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_NE(cache->loadTexture("sync" + std::to_string(i) + ".png"), nullptr);
    }
    ASSERT_TRUE(stepUntil([&] {
        return std::count_if(delivered.begin(), delivered.end(), [](Texture2D* t) { return t != nullptr; }) ==
               kFiles;
    }));
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_EQ(delivered[i], cache->findTexture("async" + std::to_string(i) + ".png"));
    }
    EXPECT_EQ(cache->description(), "<TextureCache | Number of textures = 16>");
}

TEST_F(TextureCacheTest, AsyncLoadOfACachedFileStartsNoThread) {
    ASSERT_NE(cache->loadTexture("pic.png"), nullptr);
    const std::set<int> before = threadIds();
    Texture2D* got = nullptr;
    cache->addImageAsync("pic.png", [&](Texture2D* t) { got = t; });
    EXPECT_EQ(got, cache->findTexture("pic.png"));
    EXPECT_EQ(threadIds(), before);
    cache->stopLoaderThread(); // never started: returns at once
}

// A callback handed a texture that the cache alone holds may remove it from
// the cache and still use it until it returns: the texture is held for the
// call, whether it was cached when the load was asked for or when its result
// came (a load that relied on another's picture).
TEST_F(TextureCacheTest, ACachedTextureIsHeldForTheCallbackThatRemovesIt) {
    const auto removeAndMeasure = [this](int* wide) {
        return [this, wide](Texture2D* t) {
            ASSERT_NE(t, nullptr);
            cache->removeTexture("pic.png");
            *wide = t->getPixelWidth();
        };
    };
    ASSERT_NE(cache->loadTexture("pic.png"), nullptr);
    step(); // the cache alone holds it now
    int wideAtOnce = 0;
    cache->addImageAsync("pic.png", removeAndMeasure(&wideAtOnce));
    EXPECT_EQ(wideAtOnce, 7);
    EXPECT_EQ(cache->findTexture("pic.png"), nullptr);

    const std::set<int> before = threadIds();
    bool first = false;
    cache->addImageAsync("pic.png", [&](Texture2D* t) { first = t != nullptr; });
    const int loader = newThread(before, threadIds());
    step(); // starts the delivery's clock
    ASSERT_TRUE(loader && waitForResults(1));
    int wideLater = 0;
    cache->addImageAsync("alias.png", removeAndMeasure(&wideLater));
    ASSERT_TRUE(waitForResults(2));
    step(); // the first arrives, and its texture is left to the cache alone
    ASSERT_TRUE(first);
    step(); // the second finds it in the cache
    EXPECT_EQ(wideLater, 7);
    EXPECT_EQ(cache->findTexture("pic.png"), nullptr);
}

TEST_F(TextureCacheTest, SameFileTwiceGivesOneTextureOneFrameApart) {
    const std::set<int> before = threadIds();
    Texture2D* first = nullptr;
    Texture2D* second = nullptr;
    int calls = 0;
    cache->addImageAsync("pic.png", [&](Texture2D* t) { first = t, ++calls; });
    const int loader = newThread(before, threadIds());
    step(); // starts the delivery's clock
    ASSERT_TRUE(loader && waitForResults(1));
    // The first result waits in the queue when the second request is taken.
    cache->addImageAsync("pic.png", [&](Texture2D* t) { second = t, ++calls; });
    ASSERT_TRUE(waitForResults(2));

    step();
    EXPECT_EQ(calls, 1);
    ASSERT_NE(first, nullptr);
    step();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(second, first);
    EXPECT_EQ(cache->description(), "<TextureCache | Number of textures = 1>");
}

TEST_F(TextureCacheTest, UndecodableOrMissingFileDeliversNull) {
    const std::set<int> before = threadIds();
    std::vector<std::pair<std::string, Texture2D*>> arrivals;
    cache->addImageAsync("broken.png", [&](Texture2D* t) { arrivals.emplace_back("broken", t); });
    const int loader = newThread(before, threadIds());
    cache->addImageAsync("missing.png", [&](Texture2D* t) { arrivals.emplace_back("missing", t); });
    step(); // starts the delivery's clock
    ASSERT_TRUE(loader && waitForResults(2));
    step();
    step();
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_EQ(arrivals[0], std::make_pair(std::string("broken"), static_cast<Texture2D*>(nullptr)));
    EXPECT_EQ(arrivals[1], std::make_pair(std::string("missing"), static_cast<Texture2D*>(nullptr)));

    // The loader goes on with the next request.
    Texture2D* next = nullptr;
    cache->addImageAsync("other.png", [&](Texture2D* t) { next = t; });
    EXPECT_TRUE(stepUntil([&] { return next != nullptr; }));
}

TEST_F(TextureCacheTest, UnboundResultsAreStoredWithoutCallingBack) {
    const std::set<int> before = threadIds();
    int calls = 0;
    cache->addImageAsync("pic.png", [&](Texture2D*) { ++calls; });
    const int loader = newThread(before, threadIds());
    cache->addImageAsync("other.png", [&](Texture2D*) { ++calls; });
    step(); // starts the delivery's clock
    ASSERT_TRUE(loader && waitForResults(2));

    cache->unbindImageAsync("missing.png"); // nothing waits for it
    cache->unbindImageAsync("alias.png");   // the result for pic.png
    step();
    EXPECT_EQ(calls, 0);
    EXPECT_NE(cache->findTexture("pic.png"), nullptr) << "the texture is made and kept all the same";

    cache->unbindAllImageAsync();
    step();
    EXPECT_EQ(calls, 0);
    EXPECT_NE(cache->findTexture("other.png"), nullptr);
}

/// File utilities whose reads of files named "gate..." stop until the test
/// opens the gate once for each: the loader then stands still inside a
/// decode while the test queues and abandons loads behind it.
class GatedFiles : public lark::FileUtilsLinux {
public:
    /// Replaces the shared file utilities; null when they cannot start.
    static GatedFiles* install() {
        lark::FileUtils::destroyInstance();
        auto* files = new GatedFiles();
        if (!files->init()) {
            delete files;
            return nullptr;
        }
        s_sharedFileUtils = files;
        return files;
    }
    lark::Data getDataFromFile(const std::string& name) override {
        if (name.find("/gate") != std::string::npos) {
            std::unique_lock<std::mutex> lock(_mutex);
            ++_entered;
            _changed.notify_all();
            _changed.wait(lock, [this] { return _openings > 0; });
            --_openings;
        }
        return FileUtilsLinux::getDataFromFile(name);
    }
    /// Waits until `count` reads have reached a gate; false at the hang limit.
    bool waitUntilEntered(int count) {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, lark::test::hangLimit(), [&] { return _entered >= count; });
    }
    void open(int times = 1) {
        std::lock_guard<std::mutex> lock(_mutex);
        _openings += times;
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _entered = 0;
    int _openings = 0;
};

// Loads whose waiter has gone are dropped before the loader decodes them, or
// their picture as soon as the decode ends; none becomes a texture or calls
// back, and nothing stays behind.
TEST_F(TextureCacheTest, ALoadNobodyWaitsForIsDroppedAndLeavesNothing) {
    folder.write("gate.png", fileText(fx::imagePath("png_rgba.png")));
    folder.write("gate2.png", fileText(fx::imagePath("png_rgb.png")));
    GatedFiles* files = GatedFiles::install();
    ASSERT_NE(files, nullptr);
    struct Restore {
        GatedFiles* files;
        TextureCache* cache;
        ~Restore() {
            files->open(100);
            cache->stopLoaderThread();
            lark::FileUtils::destroyInstance();
        }
    } restore{files, cache};
    files->setSearchPaths({folder.path()});

    std::vector<std::string> calls;
    auto record = [&calls](const char* name) {
        return [&calls, name](Texture2D*) { calls.push_back(name); };
    };
    const auto screen = std::make_shared<int>(0);
    auto gone = std::make_shared<int>(0);
    auto leavesWhileDecoding = std::make_shared<int>(0);
    const std::set<int> before = threadIds();
    cache->addImageAsync("gate.png", record("gate"), {}, screen);
    const int loader = newThread(before, threadIds());
    ASSERT_NE(loader, 0);
    ASSERT_TRUE(files->waitUntilEntered(1)) << "the loader stands in the first gate";
    cache->addImageAsync("pic.png", record("pic"), {}, gone);
    cache->addImageAsync("other.png", record("other"), {3, 3, false}, gone);
    cache->addImageAsync("gate2.png", record("gate2"), {}, leavesWhileDecoding);
    gone.reset();
    files->open();
    ASSERT_TRUE(files->waitUntilEntered(2)) << "the loader decodes the third load";
    leavesWhileDecoding.reset();
    files->open();
    step(); // starts the delivery's clock
    ASSERT_TRUE(waitForResults(4)) << "every load is answered, the dropped ones too";

    TextureCache::AsyncStats stats = cache->asyncStats();
    EXPECT_EQ(stats.decoded, 2u) << "the first gate and the second";
    EXPECT_EQ(stats.droppedBeforeDecoding, 2u) << "pic.png and other.png";
    EXPECT_EQ(stats.droppedAfterDecoding, 1u) << "gate2.png";
    EXPECT_EQ(stats.picturesWaiting, 1u) << "only the first gate's picture is held";

    step();
    EXPECT_EQ(calls, std::vector<std::string>{"gate"});
    EXPECT_NE(cache->findTexture("gate.png"), nullptr);
    EXPECT_EQ(cache->description(), "<TextureCache | Number of textures = 1>") << cache->describeTextures();
    EXPECT_EQ(cache->asyncStats().picturesWaiting, 0u);

    // A waiter already gone queues nothing; the delivery was unscheduled and
    // starts again for the next load.
    cache->addImageAsync("pic.png", record("pic again"), {}, std::weak_ptr<int>());
    Texture2D* got = nullptr;
    cache->addImageAsync(
        "other.png", [&](Texture2D* t) { got = t; }, {}, screen);
    EXPECT_TRUE(stepUntil([&] { return got != nullptr; }));
    EXPECT_EQ(calls, std::vector<std::string>{"gate"});
    EXPECT_EQ(cache->findTexture("pic.png"), nullptr);
}

// A load that relied on a picture decoded for a waiter that then left gets
// that picture: it is decoded once and nobody is left without it.
TEST_F(TextureCacheTest, ALoadThatReliedOnAnAbandonedDecodeStillGetsThePicture) {
    const std::set<int> before = threadIds();
    auto leaves = std::make_shared<int>(0);
    const auto stays = std::make_shared<int>(0);
    int abandonedCalls = 0;
    cache->addImageAsync(
        "pic.png", [&](Texture2D*) { ++abandonedCalls; }, {}, leaves);
    const int loader = newThread(before, threadIds());
    step(); // starts the delivery's clock
    ASSERT_TRUE(loader && waitForResults(1));
    Texture2D* got = nullptr;
    cache->addImageAsync(
        "alias.png", [&](Texture2D* t) { got = t; }, {}, stays);
    ASSERT_TRUE(waitForResults(2));
    leaves.reset();

    step();
    EXPECT_EQ(abandonedCalls, 0);
    ASSERT_NE(got, nullptr) << "delivered in the same frame the abandoned result was dropped";
    EXPECT_EQ(got, cache->findTexture("pic.png"));
    const TextureCache::AsyncStats stats = cache->asyncStats();
    EXPECT_EQ(stats.decoded, 1u);
    EXPECT_EQ(stats.droppedAfterDecoding, 0u) << "the picture was handed over, not dropped";
}

// A load that relied on a picture decoded for an earlier one gets the picture,
// once, even when the texture was removed before its turn (the earlier one's
// only user let go as it arrived): the file is decoded again for it.
TEST_F(TextureCacheTest, ALoadThatReliedOnARemovedTextureStillGetsThePicture) {
    const std::set<int> before = threadIds();
    std::vector<std::pair<std::string, Texture2D*>> arrivals;
    cache->addImageAsync("pic.png", [&](Texture2D* t) {
        arrivals.emplace_back("first", t);
        cache->removeTexture("pic.png");
    });
    const int loader = newThread(before, threadIds());
    step(); // starts the delivery's clock
    ASSERT_TRUE(loader && waitForResults(1));
    cache->addImageAsync("alias.png", [&](Texture2D* t) { arrivals.emplace_back("second", t); });
    ASSERT_TRUE(waitForResults(2));
    EXPECT_EQ(cache->asyncStats().decoded, 1u) << "the second relies on the first's picture";

    step();
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_NE(arrivals[0].second, nullptr);
    EXPECT_EQ(cache->findTexture("pic.png"), nullptr);
    // The second's turn: its picture is gone, the loader decodes it again.
    stepUntil([&] { return arrivals.size() >= 2; });
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_EQ(arrivals[1].first, "second");
    ASSERT_NE(arrivals[1].second, nullptr);
    EXPECT_EQ(arrivals[1].second, cache->findTexture("pic.png"));
    EXPECT_EQ(cache->asyncStats().decoded, 2u);
    step();
    EXPECT_EQ(arrivals.size(), 2u) << "each load is answered once";
}

// A picture held in memory is decoded on the loader, shrunk and stored under
// its name and bounds; the loader lets go of its bytes once decoded. A second
// load of the name relies on that decode and keeps its own bytes until its
// delivery: when the texture was removed before its turn (the first's only
// user let go as it arrived), it decodes them itself.
TEST_F(TextureCacheTest, APictureInMemoryIsDecodedForItsNameAndItsBytesGoOnceDecoded) {
    const std::string name = "http://pictures.test/ad.png";
    const TextureCache::AsyncBounds bounds{3, 4, false};
    const std::string key = TextureCache::boundedKey(name, bounds);
    const auto waiter = std::make_shared<int>(0);
    std::vector<std::pair<std::string, Texture2D*>> arrivals;
    int firstWidth = 0, firstHeight = 0;
    auto first = std::make_shared<const std::string>(fileText(fx::imagePath("png_rgba.png")));
    const std::weak_ptr<const std::string> firstBytes = first;
    cache->addImageDataAsync(
        name, std::move(first),
        [&](Texture2D* t) {
            arrivals.emplace_back("first", t);
            if (t) {
                firstWidth = t->getPixelWidth();
                firstHeight = t->getPixelHeight();
            }
            cache->removeTexture(key);
        },
        bounds, waiter);
    step(); // starts the delivery's clock
    ASSERT_TRUE(waitForResults(1));
    EXPECT_TRUE(firstBytes.expired()) << "decoded and waiting: only the pixels are held";

    auto second = std::make_shared<const std::string>(fileText(fx::imagePath("png_rgba.png")));
    const std::weak_ptr<const std::string> secondBytes = second;
    cache->addImageDataAsync(
        name, std::move(second), [&](Texture2D* t) { arrivals.emplace_back("second", t); }, bounds, waiter);
    ASSERT_TRUE(waitForResults(2));
    EXPECT_EQ(cache->asyncStats().decoded, 1u) << "one decode for one name and size";
    EXPECT_FALSE(secondBytes.expired());

    step();
    ASSERT_EQ(arrivals.size(), 1u);
    ASSERT_NE(arrivals[0].second, nullptr);
    EXPECT_EQ(firstWidth, 3);
    EXPECT_EQ(firstHeight, 4);
    EXPECT_EQ(cache->findTexture(key), nullptr);
    ASSERT_TRUE(stepUntil([&] { return arrivals.size() >= 2; }));
    ASSERT_NE(arrivals[1].second, nullptr) << "decoded from the bytes it kept";
    EXPECT_EQ(arrivals[1].second, cache->findTexture(key));
    EXPECT_EQ(cache->asyncStats().decoded, 2u);
    EXPECT_TRUE(secondBytes.expired());
    EXPECT_EQ(cache->description(), "<TextureCache | Number of textures = 1>");

    // Bytes that are no picture give null, and nothing is stored.
    bool called = false;
    Texture2D* broken = nullptr;
    cache->addImageDataAsync(
        "http://pictures.test/broken.png", std::make_shared<const std::string>("not a picture"),
        [&](Texture2D* t) {
            called = true;
            broken = t;
        },
        bounds, waiter);
    ASSERT_TRUE(stepUntil([&] { return called; }));
    EXPECT_EQ(broken, nullptr);
    EXPECT_EQ(cache->description(), "<TextureCache | Number of textures = 1>");
}

// The second load of a name asks while the main thread is making the first
// one's texture: the loader must see the picture on its way to the cache and
// not decode it again. The window is short, so the race is run many times;
// each round has its own name.
TEST_F(TextureCacheTest, ALoadAskedWhileTheFirstIsStoredIsNotDecodedAgain) {
    const std::string bytes = fileText(fx::imagePath("png_rgba.png"));
    const auto waiter = std::make_shared<int>(0);
    constexpr int kRounds = 150;
    int doubled = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::string name = "http://pictures.test/" + std::to_string(round) + ".png";
        const uint64_t decodedBefore = cache->asyncStats().decoded;
        std::vector<Texture2D*> arrivals;
        auto arrived = [&](Texture2D* t) { arrivals.push_back(t); };
        cache->addImageDataAsync(name, std::make_shared<const std::string>(bytes), arrived, {}, waiter);
        step(); // starts the delivery's clock
        ASSERT_TRUE(waitForResults(1));
        cache->addImageDataAsync(name, std::make_shared<const std::string>(bytes), arrived, {}, waiter);
        ASSERT_TRUE(stepUntil([&] { return arrivals.size() == 2; }));
        ASSERT_NE(arrivals[0], nullptr);
        EXPECT_EQ(arrivals[1], arrivals[0]) << "round " << round;
        doubled += cache->asyncStats().decoded - decodedBefore != 1;
    }
    EXPECT_EQ(doubled, 0) << "rounds of " << kRounds << " that decoded the picture twice";
}

TEST_F(TextureCacheTest, StoppingDropsWhatWasNotDelivered) {
    const std::set<int> before = threadIds();
    int calls = 0;
    cache->addImageAsync("pic.png", [&](Texture2D*) { ++calls; });
    const int loader = newThread(before, threadIds());
    ASSERT_TRUE(loader && waitForResults(1));
    cache->stopLoaderThread();
    EXPECT_EQ(threadIdsWithout(loader).count(loader), 0u);
    step();
    step();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(cache->findTexture("pic.png"), nullptr);

    // A later load starts a new loader.
    Texture2D* got = nullptr;
    cache->addImageAsync("pic.png", [&](Texture2D* t) { got = t; });
    EXPECT_TRUE(stepUntil([&] { return got != nullptr; }));
}

// A callback may stop the loader and queue a new load, or throw. The new load
// starts a new loader and is delivered once; a throw goes on to whoever runs
// the delivery, and the load it came with is over all the same. Either way
// the delivery ends once nothing is pending: the cache then lets go of the
// scheduler it holds while a delivery is scheduled.
TEST_F(TextureCacheTest, ACallbackThatStopsTheLoaderOrThrowsLosesNoLoad) {
    lark::Scheduler* scheduler = harness.director()->getScheduler();
    const unsigned idle = scheduler->getReferenceCount();
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "throws" : "stops the loader and queues again");
        std::vector<std::string> arrivals;
        Texture2D* queuedAfter = nullptr;
        cache->addImageAsync("pic.png", [&](Texture2D* t) {
            arrivals.push_back(t ? "pic" : "null");
            if (!throws) {
                cache->stopLoaderThread();
            }
            cache->addImageAsync("other.png", [&](Texture2D* t) {
                arrivals.push_back(t ? "other" : "null");
                queuedAfter = t;
            });
            if (throws) {
                throw std::runtime_error("callback");
            }
        });
        EXPECT_GT(scheduler->getReferenceCount(), idle) << "a delivery is scheduled";
        step(); // starts the delivery's clock
        ASSERT_TRUE(waitForResults(1));
        if (throws) {
            EXPECT_THROW(cache->deliverAsyncResults(0), std::runtime_error);
        } else {
            step();
        }
        ASSERT_EQ(arrivals, std::vector<std::string>{"pic"});
        ASSERT_TRUE(stepUntil([&] { return arrivals.size() >= 2; })) << "the load queued in the callback";
        step();
        step();
        EXPECT_EQ(arrivals, (std::vector<std::string>{"pic", "other"})) << "each delivered once";
        EXPECT_EQ(queuedAfter, cache->findTexture("other.png"));
        EXPECT_EQ(scheduler->getReferenceCount(), idle) << "the delivery has ended";
        cache->stopLoaderThread();
        cache->releaseAllTextures();
    }
}

// Seeded runs of loads whose callbacks stop the loader, unbind results, remove
// textures and queue new loads, in every order. A load is delivered at most
// once, with the texture stored under its key (null for a picture that cannot
// be decoded); one that no stop or unbinding could have dropped is delivered.
// The order of the steps is the seed's; the loader's pace may move a load's
// delivery by some frames, which these rules allow for.
TEST_F(TextureCacheTest, RandomCallbacksThatStopUnbindRemoveAndQueueAgainLoseNoLoad) {
    const char* const names[] = {"pic.png", "alias.png", "other.png", "broken.png"};
    const TextureCache::AsyncBounds boundsChoices[] = {{}, {3, 3, false}};
    constexpr int kLoadsPerRun = 24;
    struct Load {
        std::string name;
        std::string key;
        int delivered = 0;
        bool mayBeDropped = false; ///< a stop or an unbinding came while it was pending
    };
    struct Run {
        std::mt19937 random;
        std::vector<Load> loads;
        std::vector<std::string> faults;
    };
    std::vector<std::string> failures;
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        Run run{std::mt19937(seed), {}, {}};
        auto pick = [&run](uint32_t n) { return uint32_t(run.random() % n); };
        auto pendingWhere = [&run](const std::function<bool(const Load&)>& affected) {
            for (Load& load : run.loads) {
                if (load.delivered == 0 && affected(load)) {
                    load.mayBeDropped = true;
                }
            }
        };
        std::function<void()> queueOne;
        // What a callback does once its load has arrived: some of these, in this order.
        auto act = [&](const std::string arrivedKey) {
            if (pick(3) == 0) {
                // Its own texture (its last user let go as it arrived), or another.
                cache->removeTexture(pick(2) ? arrivedKey : run.loads[pick(uint32_t(run.loads.size()))].key);
            }
            if (pick(8) == 0) {
                const std::string full = lark::FileUtils::getInstance()->fullPathForFilename(names[pick(4)]);
                cache->unbindImageAsync(full);
                pendingWhere([&](const Load& load) {
                    return lark::FileUtils::getInstance()->fullPathForFilename(load.name) == full;
                });
            } else if (pick(12) == 0) {
                cache->unbindAllImageAsync();
                pendingWhere([](const Load&) { return true; });
            }
            const bool stops = pick(4) == 0;
            if (stops) {
                cache->stopLoaderThread();
                pendingWhere([](const Load&) { return true; });
            }
            // After a stop, mostly one or two; otherwise at times.
            for (uint32_t n = stops || pick(2) ? 1 + pick(2) : 0; n > 0; --n) {
                queueOne();
            }
        };
        queueOne = [&] {
            if (run.loads.size() >= size_t(kLoadsPerRun)) {
                return;
            }
            const size_t index = run.loads.size();
            const std::string name = names[pick(4)];
            const TextureCache::AsyncBounds bounds = boundsChoices[pick(2)];
            run.loads.push_back(
                {name, TextureCache::boundedKey(lark::FileUtils::getInstance()->fullPathForFilename(name),
                                                bounds)});
            cache->addImageAsync(
                name,
                [&, index](Texture2D* texture) {
                    Load& load = run.loads[index];
                    if (++load.delivered > 1) {
                        run.faults.push_back("load " + std::to_string(index) + " delivered twice");
                    }
                    const bool broken = load.name == "broken.png";
                    if (broken ? texture != nullptr : !texture || texture != cache->findTexture(load.key)) {
                        run.faults.push_back("load " + std::to_string(index) + " of " + load.name +
                                             " got the wrong texture");
                    }
                    act(load.key);
                },
                bounds);
        };

        for (int i = 0; i < 4; ++i) {
            queueOne();
        }
        auto settled = [&run] {
            return std::all_of(run.loads.begin(), run.loads.end(),
                               [](const Load& load) { return load.delivered > 0 || load.mayBeDropped; });
        };
        while (run.loads.size() < size_t(kLoadsPerRun)) {
            if (pick(3) == 0) {
                queueOne();
            }
            step();
        }
        if (!stepUntil(settled)) {
            for (size_t i = 0; i < run.loads.size(); ++i) {
                if (run.loads[i].delivered == 0 && !run.loads[i].mayBeDropped) {
                    run.faults.push_back("load " + std::to_string(i) + " of " + run.loads[i].name +
                                         " never delivered");
                }
            }
        }
        for (int i = 0; i < 3; ++i) {
            step();
        }
        cache->stopLoaderThread();
        cache->releaseAllTextures();
        for (const std::string& fault : run.faults) {
            failures.push_back("seed " + std::to_string(seed) + ": " + fault);
        }
        if (!failures.empty()) {
            break; // one failing seed is enough to replay; a lost load costs the hang limit
        }
    }
    EXPECT_EQ(failures, std::vector<std::string>{});
}

TEST(TextureCacheShutdown, DirectorEndStopsARunningLoader) {
    GLTestContext gl(16, 16);
    ASSERT_TRUE(gl.valid()) << gl.error();
    lark::Configuration::getInstance()->readGpuCapabilities();
    TempFolder folder;
    folder.write("pic.png", fileText(fx::imagePath("png_rgba.png")));
    const std::set<int> before = threadIds();
    int calls = 0;
    {
        DirectorHarness harness;
        lark::FileUtils::getInstance()->setSearchPaths({folder.path()});
        harness.director()->startAnimation();
        harness.director()->getTextureCache()->addImageAsync("pic.png", [&](Texture2D* t) { ++calls; });
        harness.director()->getTextureCache()->addImageAsync("pic.png", [&](Texture2D* t) { ++calls; });
        // A frame of the director delivers through its scheduler.
        stepUntil([&] { harness.frame(); }, [&] { return calls > 0; });
        EXPECT_GE(calls, 1);
    } // ends the director with one request possibly still pending
    EXPECT_EQ(threadIdsWhen([&](const std::set<int>& ids) { return ids == before; }), before)
        << "the loader was joined";
}

} // namespace
