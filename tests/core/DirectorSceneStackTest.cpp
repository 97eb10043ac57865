#include "core/AutoreleasePool.h"
#include "core/Director.h"
#include "core/PoolManager.h"
#include "core/RefHold.h"
#include "scene/ActionInterval.h"
#include "scene/Scene.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using lark::Director;
using lark::RefHold;
using lark::test::DirectorHarness;

// An action that never ends and counts its steps.
class StepCount : public lark::ActionInterval {
public:
    static StepCount* create(int* steps) {
        return lark::makeRef<StepCount>([steps](StepCount* action) {
            action->_steps = steps;
            return action->initWithDuration(1.0e9f);
        });
    }
    void update(float t) override { ++*_steps; }

private:
    int* _steps = nullptr;
};

// A scene with a timer and an action of its own, that counts its cleanups
// and can run a call once from its exit.
class StackScene : public lark::Scene {
public:
    static StackScene* create(std::string name) {
        return lark::makeRef<StackScene>([&name](StackScene* scene) {
            scene->name = std::move(name);
            if (!scene->init()) {
                return false;
            }
            scene->scheduleCallback([scene](float) { ++scene->ticks; }, 0.0f, "tick");
            scene->runAction(StepCount::create(&scene->steps));
            return true;
        });
    }
    void onExit() override {
        Scene::onExit();
        if (exitHook) {
            std::exchange(exitHook, nullptr)();
        }
    }
    void cleanup() override {
        ++cleanups;
        Scene::cleanup();
    }

    std::string name;
    int ticks = 0;
    int steps = 0;
    int cleanups = 0;
    std::function<void()> exitHook;
};

enum class Op { Push, PushAgain, Pop, Replace };

const char* nameOf(Op op) {
    switch (op) {
    case Op::Push:
        return "push";
    case Op::PushAgain:
        return "push again";
    case Op::Pop:
        return "pop";
    case Op::Replace:
        return "replace";
    }
    return "?";
}

// The scene stack as the test expects it, and the scenes of one case.
class StackModel {
public:
    explicit StackModel(Director* director) : _director(director) {}

    StackScene* make() {
        StackScene* scene = StackScene::create("S" + std::to_string(_scenes.size()));
        _scenes.emplace_back(scene);
        return scene;
    }
    void run() {
        StackScene* scene = make();
        _stack.push_back(scene);
        _director->runWithScene(scene);
    }
    // Applies `op` to the director and to the model. "Push again" pushes the
    // bottom scene, which is on the stack already (the first scene made once
    // the stack is empty).
    void apply(Op op) {
        switch (op) {
        case Op::Push: {
            StackScene* scene = make();
            _stack.push_back(scene);
            _director->pushScene(scene);
            break;
        }
        case Op::PushAgain: {
            StackScene* scene = _stack.empty() ? _scenes.front().get() : _stack.front();
            _stack.push_back(scene);
            _director->pushScene(scene);
            break;
        }
        case Op::Pop:
            if (!_stack.empty()) {
                _stack.pop_back();
                _emptied = _emptied || _stack.empty();
            }
            _director->popScene();
            break;
        case Op::Replace: {
            StackScene* scene = make();
            if (_stack.empty()) {
                _stack.push_back(scene);
            } else {
                _stack.back() = scene;
            }
            _director->replaceScene(scene);
            break;
        }
        }
    }
    bool onStack(const StackScene* scene) const {
        return std::find(_stack.begin(), _stack.end(), scene) != _stack.end();
    }
    const std::vector<StackScene*>& stack() const { return _stack; }
    const std::vector<RefHold<StackScene>>& scenes() const { return _scenes; }
    /// A pop emptied the stack: the director ends at its next pass.
    bool emptied() const { return _emptied; }

private:
    Director* _director;
    std::vector<RefHold<StackScene>> _scenes; // every scene of the case, held by the test
    std::vector<StackScene*> _stack;
    bool _emptied = false;
};

std::string describe(size_t depth, const std::vector<Op>& ops, bool lastFromExit) {
    std::string text = "from " + std::to_string(depth) + " scene(s):";
    for (Op op : ops) {
        text += std::string(" ") + nameOf(op);
    }
    if (lastFromExit) {
        text += " (the last from the leaving scene's exit)";
    }
    return text;
}

// After the director's end: no scene runs, none was cleaned up twice, and
// the test's hold is the last on each.
void expectEndedCleanly(const StackModel& model) {
    // The pass that ended the director cleared no pool.
    lark::PoolManager::getInstance()->getCurrentPool()->clear();
    for (const RefHold<StackScene>& scene : model.scenes()) {
        SCOPED_TRACE(scene->name);
        EXPECT_FALSE(scene->isRunning());
        EXPECT_LE(scene->cleanups, 1);
        EXPECT_EQ(scene->getReferenceCount(), 1u) << "something still holds a scene of the ended director";
    }
}

// The frame after the changes: the top of the model runs, each scene that
// left the stack was cleaned up once and nothing holds it, each scene on it
// keeps its timer and action. Then the stack is popped one frame at a time
// to show that each scene on it still has its timer and action, and the last
// pop ends the director.
void expectStackAsModelled(DirectorHarness& h, StackModel& model) {
    Director* director = h.director();
    ASSERT_FALSE(model.stack().empty());
    EXPECT_EQ(director->getRunningScene(), model.stack().back()) << "the entered scene is not the top";
    for (const RefHold<StackScene>& scene : model.scenes()) {
        SCOPED_TRACE(scene->name);
        if (model.onStack(scene.get())) {
            EXPECT_EQ(scene->cleanups, 0) << "a scene still on the stack was cleaned up";
        } else {
            EXPECT_EQ(scene->cleanups, 1) << "a scene that left the stack";
            EXPECT_FALSE(scene->isRunning());
            EXPECT_EQ(scene->getReferenceCount(), 1u) << "something still holds a scene that left the stack";
        }
    }
    while (!model.stack().empty()) {
        auto* top = static_cast<StackScene*>(director->getRunningScene());
        ASSERT_EQ(top, model.stack().back());
        const int ticks = top->ticks;
        const int steps = top->steps;
        h.frame();
        h.frame();
        EXPECT_GT(top->ticks, ticks) << top->name << "'s timer no longer fires";
        EXPECT_GT(top->steps, steps) << top->name << "'s action no longer steps";
        EXPECT_EQ(top->cleanups, 0) << top->name;
        model.apply(Op::Pop);
        h.frame();
    }
    h.forget(); // the last pop ended it
    expectEndedCleanly(model);
}

void playStackCase(size_t depth, const std::vector<Op>& ops, bool lastFromExit) {
    SCOPED_TRACE(describe(depth, ops, lastFromExit));
    DirectorHarness h;
    Director* director = h.director();
    StackModel model(director);
    model.run();
    h.frame();
    while (model.stack().size() < depth) {
        model.apply(Op::Push);
        h.frame();
    }
    ASSERT_EQ(director->getRunningScene(), model.stack().back());

    const size_t now = lastFromExit ? ops.size() - 1 : ops.size();
    for (size_t i = 0; i < now; ++i) {
        model.apply(ops[i]);
    }
    const bool emptiedBefore = model.emptied();
    if (lastFromExit) {
        if (emptiedBefore) {
            return; // the director ends without a switch: no scene's exit asks for more
        }
        auto* leaving = static_cast<StackScene*>(director->getRunningScene());
        leaving->exitHook = [&model, op = ops.back()] { model.apply(op); };
    }
    h.frame();
    if (model.emptied()) {
        if (!emptiedBefore) {
            h.frame(); // emptied during that frame: this pass ends the director
        }
        h.forget();
        expectEndedCleanly(model);
        return;
    }
    expectStackAsModelled(h, model);
}

// Every pair and triple of push, push of a scene already on the stack, pop
// and replace in one frame, from stacks of one, two and three scenes, all
// asked for before the frame or the last one from the leaving scene's exit
// during the switch.
TEST(DirectorSceneStack, ChangesInOneFrameLeaveTheStackAsModelled) {
    const std::vector<Op> all = {Op::Push, Op::PushAgain, Op::Pop, Op::Replace};
    std::vector<std::vector<Op>> sequences;
    for (Op a : all) {
        for (Op b : all) {
            sequences.push_back({a, b});
            for (Op c : all) {
                sequences.push_back({a, b, c});
            }
        }
    }
    for (size_t depth = 1; depth <= 3; ++depth) {
        for (const std::vector<Op>& ops : sequences) {
            for (bool lastFromExit : {false, true}) {
                playStackCase(depth, ops, lastFromExit);
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

} // namespace
