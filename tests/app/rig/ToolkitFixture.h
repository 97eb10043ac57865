/*
 * Gives toolkit tests a real GL context, a director running a scene, and helpers that feed touches
 * and the back key into it, plus PNG bytes of one colour. SceneFixture's members must stay in
 * their order so the context exists before the director. SetUp installs the view, runs the scene
 * and runs one frame before any test body.
 */
#pragma once

#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventKeyboard.h"
#include "core/GLView.h"
#include "rendering/Image.h"
#include "scene/Scene.h"
#include "support/DirectorHarness.h"
#include "support/GLTestContext.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace vallorin::test {

/// The bytes of a PNG picture of one colour.
inline std::string pngBytes(int width, int height, uint8_t r = 200, uint8_t g = 40, uint8_t b = 40) {
    // The picture is saved in a temporary folder and read back as bytes; if making or saving it
    // fails the result is empty.
    std::vector<unsigned char> pixels;
    for (int i = 0; i < width * height; ++i) {
        pixels.insert(pixels.end(), {r, g, b, 255});
    }
    auto* image = new lark::Image();
    std::string bytes;
    const lark::test::TempFolder folder;
    const std::string path = folder.path() + "picture.png";
    if (image->initFromRawRGBA(pixels.data(), int64_t(pixels.size()), width, height, 8, false) &&
        image->writeToFile(path, false)) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    image->release();
    return bytes;
}

/// A current GL context, made before the director so that textures and
/// programs can be made.
struct PinnedGLContext {
    PinnedGLContext() {
        lark::test::GLTestContext::pinSystemLibraries();
        context = std::make_unique<lark::test::GLTestContext>(64, 64);
    }
    std::unique_ptr<lark::test::GLTestContext> context;
};

/// A running scene on a fake 640 x 1136 GL view (over a real GL context),
/// with touches given in world (GL) coordinates and the back key.
class SceneFixture : public testing::Test {
public:
    void SetUp() override {
        view = harness.installView();
        scene = lark::Scene::create();
        harness.director()->runWithScene(scene);
        // One frame makes the scene the running one before a test touches it.
        harness.frame();
    }

    void touch(void (lark::GLView::*entry)(int, intptr_t[], float[], float[]), float x, float y) {
        intptr_t id = 0;
        float xs[] = {x};
        // Touches come in world coordinates with y up, and the view takes y from the top: with a
        // 1136-high frame, y 100 becomes 1036.
        float ys[] = {view->getFrameSize().height - y};
        (view->*entry)(1, &id, xs, ys);
    }
    void press(float x, float y) { touch(&lark::GLView::handleTouchesBegin, x, y); }
    void move(float x, float y) { touch(&lark::GLView::handleTouchesMove, x, y); }
    void release(float x, float y) { touch(&lark::GLView::handleTouchesEnd, x, y); }
    void cancel(float x, float y) { touch(&lark::GLView::handleTouchesCancel, x, y); }
    // Press and release come with no frame between them.
    void tap(float x, float y) {
        press(x, y);
        release(x, y);
    }
    void backKey(bool pressed) {
        lark::EventKeyboard event(lark::EventKeyboard::KeyCode::Back, pressed);
        // The back key goes straight to the director's event dispatcher, not through the view.
        harness.director()->getEventDispatcher()->dispatchEvent(&event);
    }

    // Members are built in declaration order, so the GL context exists before the harness makes
    // the director and outlives it at teardown.
    PinnedGLContext gl;
    lark::test::DirectorHarness harness;
    lark::GLView* view = nullptr;
    lark::Scene* scene = nullptr;
};

} // namespace vallorin::test
