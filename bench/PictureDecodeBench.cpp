// Advertising pictures arriving on the video screen, on the platform view at
// 640 × 1136, frames paced at 60 a second:
//
//     PictureDecodeBench [rounds]
//
// First, three pictures of 16384 × 4096 pixels (PNG, the largest size the
// decoders take), side by side in one run: the main-thread load (each
// picture decoded into a full-size texture in the frame it arrives, as the
// picture node used to), then the picture node (decoded on the texture
// cache's loader thread and shrunk to the size it is shown at). For each:
// the longest gap between two frames, the time until all three show, the
// texture memory held while they show and after they are gone, and the
// process's resident memory. A first row with nothing to load shows the gaps
// the machine itself causes.
//
// Then a screen of three picture nodes in the video screen's boxes is
// opened, given three new pictures from the picture cache and left, over and
// over (every 10 frames 100 times, with pictures 6 times the boxes' size;
// every second 20 times, with pictures 16 times their size, which take the
// loader longer than a second a screen), before a last screen is opened and
// its pictures waited for: the textures of the left screens' pictures still
// cached after it, and the resident memory before and after, beside the same
// screens with their pictures waited for (the comparator: nothing is left).
//
// The bench fails, saying so, when pictures are not shown within a minute.
// Runs on SDL's offscreen driver.

#include "net/XHttp.h"
#include "toolkit/XDrawNode.h"

#include "PhoneView.h"

#include "core/Director.h"
#include "core/FileUtils.h"
#include "core/GLView.h"
#include "platform/GLViewImpl.h"
#include "platform/LKEAGLView.h"
#include "platform/LKRunLoop.h"
#include "platform/LKScreen.h"
#include "rendering/Image.h"
#include "rendering/Texture2D.h"
#include "rendering/TextureCache.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 16384;
constexpr int kHeight = 4096;

using Clock = std::chrono::steady_clock;

/// Frames at 60 a second, as the display would pace them.
constexpr std::chrono::microseconds kFramePeriod(16667);
/// How long pictures may take to show before the bench fails.
constexpr std::chrono::seconds kShowCap(60);

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

/// One frame at the next 60 Hz tick (at once when late).
void frame(lark::Director* director) {
    static Clock::time_point next = Clock::now();
    std::this_thread::sleep_until(next);
    next = std::max(next + kFramePeriod, Clock::now());
    lark::LKRunLoop::main()->runOnce();
    director->mainLoop();
    glFinish();
}

/// Whether a picture node shows a picture (not merely finished: a failure
/// also ends the load, showing nothing).
bool shows(const XDrawNode* node) {
    return node->isLoaded() && node->getTextureRect().size.width > 0;
}

/// A picture of horizontal colour bands over a gradient: every row repeats,
/// so the file stays small (a few hundred kilobytes) while decoding is full size.
bool writePicture(const std::string& path, int seed) {
    const size_t row = size_t(kWidth) * 4;
    std::vector<unsigned char> pixels(row * kHeight);
    for (int x = 0; x < kWidth; ++x) {
        unsigned char* p = &pixels[size_t(x) * 4];
        p[0] = static_cast<unsigned char>((x / 64 + seed * 40) & 0xff);
        p[1] = static_cast<unsigned char>((x / 32) & 0xff);
        p[2] = static_cast<unsigned char>(200 - seed * 50);
        p[3] = 255;
    }
    for (int y = 1; y < kHeight; ++y) {
        std::copy(pixels.begin(), pixels.begin() + long(row), pixels.begin() + long(row * size_t(y)));
    }
    const std::string png = path + ".png";
    auto* image = new lark::Image();
    const bool written =
        image->initFromRawRGBA(pixels.data(), int64_t(pixels.size()), kWidth, kHeight, 8, false) &&
        image->writeToFile(png, false);
    image->release();
    return written && std::rename(png.c_str(), path.c_str()) == 0;
}

struct Textures {
    int count = 0;
    double megabytes = 0;
};

/// The textures stored under keys that contain `part`.
Textures texturesUnder(const std::string& part) {
    const std::string report = lark::Director::getInstance()->getTextureCache()->describeTextures();
    Textures textures;
    size_t start = 0;
    while (start < report.size()) {
        const size_t end = report.find('\n', start);
        const std::string line = report.substr(start, end - start);
        const size_t arrow = line.rfind("=> ");
        if (line.find(part) != std::string::npos && arrow != std::string::npos) {
            ++textures.count;
            textures.megabytes += std::atof(line.c_str() + arrow + 3) / 1024;
        }
        start = end == std::string::npos ? report.size() : end + 1;
    }
    return textures;
}

double textureMegabytes(const std::string& part) {
    return texturesUnder(part).megabytes;
}

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atof(line.c_str() + 6) / 1024;
        }
    }
    return 0;
}

struct Result {
    bool shown = false;
    double longestGap = 0;
    int gapsOver100 = 0;
    double untilShown = 0;
    int frames = 0;
    double heldWhileShown = 0;
    double residentWhileShown = 0;
    double heldAfter = 0;
};

/// Runs frames from the arrival of the pictures until `shown` answers true,
/// for a minute at most; `arrive(i)` runs in frame i (0, 1, 2).
Result run(lark::Director* director, const std::function<void(int)>& arrive,
           const std::function<bool()>& shown, const std::string& pictureFolder) {
    Result result;
    Clock::time_point last = Clock::now();
    const Clock::time_point start = last;
    for (int i = 0; last - start < kShowCap; ++i) {
        if (i < 3) {
            arrive(i);
        }
        frame(director);
        const Clock::time_point now = Clock::now();
        const double gap = millisecondsBetween(last, now);
        result.longestGap = std::max(result.longestGap, gap);
        result.gapsOver100 += gap > 100;
        last = now;
        ++result.frames;
        if (i >= 2 && shown()) {
            result.shown = true;
            break;
        }
    }
    result.untilShown = millisecondsBetween(start, last);
    result.heldWhileShown = textureMegabytes(pictureFolder);
    result.residentWhileShown = residentMegabytes();
    return result;
}

void print(const char* name, const Result& r) {
    std::printf("%-22s %12.0f ms %10d %12.0f ms %8d %12.1f MB %12.1f MB %12.1f MB\n", name, r.longestGap,
                r.gapsOver100, r.untilShown, r.frames, r.heldWhileShown, r.heldAfter, r.residentWhileShown);
    std::fflush(stdout);
}

bool failShowing(const char* what) {
    std::fprintf(stderr, "PictureDecodeBench: FAILED: %s not shown within %lld s\n", what,
                 (long long)kShowCap.count());
    return false;
}

/// The video screen's three picture boxes, given pictures from the picture
/// cache; a screen of picture nodes stands for it.
class Screens {
public:
    Screens(lark::Director* director, lark::Scene* scene, std::string writable)
        : _director(director), _scene(scene), _writable(std::move(writable)) {}

    /// Source pictures (PNG bytes) `scale` times the size of each box per
    /// side: the loader decodes and shrinks every one.
    bool makeSources(int scale) {
        if (scale == _scale) {
            return true;
        }
        _scale = scale;
        const int sizes[3][2] = {{640, 260}, {315, 200}, {315, 200}};
        for (int i = 0; i < 3; ++i) {
            const int width = sizes[i][0] * scale, height = sizes[i][1] * scale;
            std::vector<unsigned char> pixels(size_t(width) * height * 4);
            for (size_t p = 0; p < pixels.size(); p += 4) {
                const size_t x = (p / 4) % size_t(width), y = (p / 4) / size_t(width);
                pixels[p] = static_cast<unsigned char>(x * 255 / size_t(width));
                pixels[p + 1] = static_cast<unsigned char>(y * 255 / size_t(height));
                pixels[p + 2] = static_cast<unsigned char>(80 * i);
                pixels[p + 3] = 255;
            }
            const std::string path = _writable + "source" + std::to_string(i) + ".png";
            auto* image = new lark::Image();
            const bool written =
                image->initFromRawRGBA(pixels.data(), int64_t(pixels.size()), width, height, 8, false) &&
                image->writeToFile(path, false);
            image->release();
            std::ifstream in(path, std::ios::binary);
            _sources[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            std::remove(path.c_str());
            if (!written || _sources[i].empty()) {
                return false;
            }
        }
        return true;
    }

    /// Opens a screen and gives it three pictures never seen before.
    std::vector<XDrawNode*> open() {
        lark::Layer* screen = lark::Layer::create();
        std::vector<XDrawNode*> nodes;
        for (int i = 0; i < 3; ++i) {
            XDrawNode* node = XDrawNode::create(i == 0 ? "21guanggao.png" : "20gauanggao.png", false);
            node->setPosition(320, 300 + 250 * float(i));
            screen->addChild(node);
            nodes.push_back(node);
        }
        _scene->addChild(screen);
        _shown = screen;
        for (int i = 0; i < 3; ++i) {
            const std::string url =
                "http://127.0.0.1:1/ads/" + std::to_string(_opened) + "-" + std::to_string(i) + ".png";
            const std::string file = XHttp::cachePathFor(url);
            std::ofstream(file, std::ios::binary) << _sources[i];
            _files.push_back(file);
            const lark::Size box = nodes[size_t(i)]->getContentSize();
            nodes[size_t(i)]->changImg(url);
            nodes[size_t(i)]->setShowSize(box);
        }
        ++_opened;
        return nodes;
    }
    void leave() {
        if (_shown) {
            _shown->removeFromParent();
            _shown = nullptr;
        }
    }
    void removeFiles() {
        for (const std::string& file : _files) {
            std::remove(file.c_str());
        }
        _files.clear();
    }

    /// `rounds` screens, each left after `framesShown` frames (or, waiting,
    /// once its pictures show), then a last screen whose pictures are waited
    /// for: the loader and the delivery keep their order, so everything the
    /// left screens asked for has been dealt with by then.
    bool openAndLeave(const char* name, int scale, int rounds, int framesShown, bool waiting) {
        if (!makeSources(scale)) {
            std::fprintf(stderr, "cannot make the screens' pictures\n");
            return false;
        }
        const Textures before = texturesUnder(_writable);
        const double residentBefore = residentMegabytes();
        const Clock::time_point start = Clock::now();
        for (int round = 0; round < rounds; ++round) {
            std::vector<XDrawNode*> nodes = open();
            const Clock::time_point opened = Clock::now();
            for (int i = 0; i < framesShown || (waiting && !std::all_of(nodes.begin(), nodes.end(), shows));
                 ++i) {
                if (Clock::now() - opened > kShowCap) {
                    return failShowing("a screen's pictures");
                }
                frame(_director);
            }
            leave();
        }
        const double seconds = millisecondsBetween(start, Clock::now()) / 1000;
        std::vector<XDrawNode*> last = open();
        const Clock::time_point opened = Clock::now();
        while (!std::all_of(last.begin(), last.end(), shows)) {
            if (Clock::now() - opened > kShowCap) {
                return failShowing("the last screen's pictures");
            }
            frame(_director);
        }
        const Textures shownLast = texturesUnder(_writable);
        leave();
        frame(_director);
        frame(_director);
        const Textures left = texturesUnder(_writable);
        std::printf("%-34s %4d %6d %8.1f s %10d %10.1f MB %9d %9.0f MB %9.0f MB\n", name, scale, rounds,
                    seconds, left.count - before.count, left.megabytes - before.megabytes, shownLast.count,
                    residentBefore, residentMegabytes());
        std::fflush(stdout);
        return true;
    }

private:
    lark::Director* _director;
    lark::Scene* _scene;
    std::string _writable;
    std::string _sources[3];
    std::vector<std::string> _files;
    lark::Node* _shown = nullptr;
    int _opened = 0;
    int _scale = 0;
};

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    char folderTemplate[] = "/tmp/picture-decode-bench-XXXXXX";
    if (!mkdtemp(folderTemplate)) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const std::string writable = std::string(folderTemplate) + "/";
    setenv("LARK_WRITABLE_DIR", writable.c_str(), 1);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;

    lark::Director* director = startPhoneView(VALLORIN_RESOURCES);
    if (!director) {
        return 1;
    }
    lark::Scene* scene = lark::Scene::create();
    director->runWithScene(scene);
    frame(director);
    lark::TextureCache* cache = director->getTextureCache();

    std::vector<std::string> urls, files;
    // Nothing the loader may still read is removed before it has stopped.
    auto finish = [&](bool ok) {
        cache->stopLoaderThread();
        for (const std::string& file : files) {
            std::remove(file.c_str());
        }
        rmdir(folderTemplate);
        director->end();
        lark::LKRunLoop::main()->runOnce();
        director->mainLoop();
        return ok ? 0 : 1;
    };

    for (int i = 0; i < 3; ++i) {
        urls.push_back("http://127.0.0.1:1/pictures/huge" + std::to_string(i) + ".png");
        files.push_back(XHttp::cachePathFor(urls.back()));
        if (!writePicture(files.back(), i)) {
            std::fprintf(stderr, "cannot write %s\n", files.back().c_str());
            return finish(false);
        }
        std::ifstream in(files.back(), std::ios::binary | std::ios::ate);
        std::printf("picture %d: %d x %d, %lld KB\n", i + 1, kWidth, kHeight, (long long)in.tellg() / 1024);
    }
    // The video screen's picture boxes: its two bundle pictures' sizes.
    std::vector<lark::Size> boxes;
    for (const char* bundle : {"21guanggao.png", "20gauanggao.png", "20gauanggao.png"}) {
        XDrawNode* picture = XDrawNode::create(bundle, false);
        boxes.push_back(picture->getContentSize());
    }
    std::printf("shown at %.0f x %.0f, %.0f x %.0f and %.0f x %.0f points\n\n", boxes[0].width,
                boxes[0].height, boxes[1].width, boxes[1].height, boxes[2].width, boxes[2].height);

    std::printf("%-22s %15s %10s %15s %8s %15s %15s %15s\n", "", "longest gap", "gaps>100ms", "until shown",
                "frames", "textures held", "after leaving", "resident");
    for (int round = 0; round < rounds; ++round) {
        // The machine's own gaps: frames for two seconds with nothing to load.
        const Clock::time_point idleStart = Clock::now();
        print("nothing (control)",
              run(
                  director, [](int) {}, [&] { return millisecondsBetween(idleStart, Clock::now()) > 2000; },
                  writable));

        // The main-thread load, as the picture node did it.
        std::vector<lark::Sprite*> sprites;
        bool loaded = true;
        Result before = run(
            director,
            [&](int i) {
                lark::Texture2D* texture = cache->loadTexture(files[size_t(i)]);
                loaded = loaded && texture;
                lark::Sprite* sprite =
                    texture ? lark::Sprite::createWithTexture(texture) : lark::Sprite::create();
                sprite->setScale(boxes[size_t(i)].width / sprite->getContentSize().width,
                                 boxes[size_t(i)].height / sprite->getContentSize().height);
                sprite->setPosition(320, 300 + 250 * float(i));
                scene->addChild(sprite);
                sprites.push_back(sprite);
            },
            [] { return true; }, writable);
        if (!loaded) {
            failShowing("the main-thread load's pictures");
            return finish(false);
        }
        for (lark::Sprite* sprite : sprites) {
            sprite->removeFromParent();
        }
        frame(director);
        before.heldAfter = textureMegabytes(writable);
        print("main-thread load", before);
        for (const std::string& file : files) {
            cache->removeTexture(file);
        }

        // The picture node, as the video screen uses it.
        std::vector<XDrawNode*> nodes;
        Result after = run(
            director,
            [&](int i) {
                XDrawNode* node = XDrawNode::create(i == 0 ? "21guanggao.png" : "20gauanggao.png", false);
                node->setPosition(320, 300 + 250 * float(i));
                scene->addChild(node);
                node->changImg(urls[size_t(i)]);
                node->setShowSize(boxes[size_t(i)]);
                nodes.push_back(node);
            },
            [&] { return std::all_of(nodes.begin(), nodes.end(), shows); }, writable);
        if (!after.shown) {
            failShowing("the picture nodes' pictures");
            return finish(false);
        }
        for (XDrawNode* node : nodes) {
            node->removeFromParent();
        }
        frame(director);
        after.heldAfter = textureMegabytes(writable);
        print("picture node (loader)", after);
    }

    // Screens opened and left.
    Screens screens(director, scene, writable);
    std::printf("\n%-34s %4s %6s %10s %10s %13s %9s %12s %12s\n", "screens opened and left", "size", "rounds",
                "took", "textures", "left over", "last shown", "resident", "after");
    // Pictures 6 times their boxes decode faster than a screen left every 10
    // frames is shown, mostly; 16 times, slower than one left every second.
    bool ok = screens.openAndLeave("pictures waited for (comparator)", 6, 20, 0, true) &&
              screens.openAndLeave("left every 10 frames", 6, 100, 10, false) &&
              screens.openAndLeave("pictures waited for (comparator)", 16, 10, 0, true) &&
              screens.openAndLeave("left every second", 16, 20, 60, false);
    cache->stopLoaderThread();
    screens.removeFiles();
    return finish(ok);
}
