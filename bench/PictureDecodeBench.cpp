// Three advertising pictures of 16384 × 4096 pixels (PNG, the largest size
// the decoders take) arriving on the video screen, on the platform view at
// 640 × 1136:
//
//     PictureDecodeBench [rounds]
//
// Side by side in one run: the main-thread load (each picture decoded into a
// full-size texture in the frame it arrives, as the picture node used to),
// then the picture node (decoded on the texture cache's loader thread and
// shrunk to the size it is shown at). For each: the longest gap between two
// frames, the time until all three show, the texture memory held while they
// show and after they are gone, and the process's resident memory. A first
// row with nothing to load shows the gaps the machine itself causes. Runs on
// SDL's offscreen driver.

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
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 16384;
constexpr int kHeight = 4096;

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void frame(lark::Director* director) {
    lark::LKRunLoop::main()->runOnce();
    director->mainLoop();
    glFinish();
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

/// Megabytes of the textures stored under keys that contain `part`.
double textureMegabytes(const std::string& part) {
    const std::string report = lark::Director::getInstance()->getTextureCache()->describeTextures();
    double kilobytes = 0;
    size_t start = 0;
    while (start < report.size()) {
        const size_t end = report.find('\n', start);
        const std::string line = report.substr(start, end - start);
        const size_t arrow = line.rfind("=> ");
        if (line.find(part) != std::string::npos && arrow != std::string::npos) {
            kilobytes += std::atof(line.c_str() + arrow + 3);
        }
        start = end == std::string::npos ? report.size() : end + 1;
    }
    return kilobytes / 1024;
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
    double longestGap = 0;
    int gapsOver100 = 0;
    double untilShown = 0;
    int frames = 0;
    double heldWhileShown = 0;
    double residentWhileShown = 0;
    double heldAfter = 0;
};

/// Runs frames from the arrival of the pictures until `shown` answers true,
/// then `more` frames; `arrive(i)` runs in frame i (0, 1, 2).
Result run(lark::Director* director, const std::function<void(int)>& arrive,
           const std::function<bool()>& shown, const std::string& pictureFolder) {
    Result result;
    Clock::time_point last = Clock::now();
    const Clock::time_point start = last;
    for (int i = 0; i < 100000; ++i) {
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

    std::vector<std::string> urls, files;
    for (int i = 0; i < 3; ++i) {
        urls.push_back("http://127.0.0.1:1/pictures/huge" + std::to_string(i) + ".png");
        files.push_back(XHttp::cachePathFor(urls.back()));
        if (!writePicture(files.back(), i)) {
            std::fprintf(stderr, "cannot write %s\n", files.back().c_str());
            return 1;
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
    lark::TextureCache* cache = director->getTextureCache();
    for (int round = 0; round < rounds; ++round) {
        // The machine's own gaps: frames for two seconds with nothing to load.
        const Clock::time_point idleStart = Clock::now();
        print("nothing (control)",
              run(
                  director, [](int) {}, [&] { return millisecondsBetween(idleStart, Clock::now()) > 2000; },
                  writable));

        // The main-thread load, as the picture node did it.
        std::vector<lark::Sprite*> sprites;
        Result before = run(
            director,
            [&](int i) {
                lark::Texture2D* texture = cache->loadTexture(files[size_t(i)]);
                lark::Sprite* sprite =
                    texture ? lark::Sprite::createWithTexture(texture) : lark::Sprite::create();
                sprite->setScale(boxes[size_t(i)].width / sprite->getContentSize().width,
                                 boxes[size_t(i)].height / sprite->getContentSize().height);
                sprite->setPosition(320, 300 + 250 * float(i));
                scene->addChild(sprite);
                sprites.push_back(sprite);
            },
            [] { return true; }, writable);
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
            [&] {
                return std::all_of(nodes.begin(), nodes.end(), [](XDrawNode* n) { return n->isLoaded(); });
            },
            writable);
        for (XDrawNode* node : nodes) {
            node->removeFromParent();
        }
        frame(director);
        after.heldAfter = textureMegabytes(writable);
        print("picture node (loader)", after);
    }

    for (const std::string& file : files) {
        std::remove(file.c_str());
    }
    rmdir(folderTemplate);
    director->end();
    frame(director);
    return 0;
}
