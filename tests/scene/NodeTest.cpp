#include "scene/Node.h"
#include "core/Director.h"
#include "core/Scheduler.h"
#include "rendering/Camera.h"
#include "rendering/GLProgram.h"
#include "rendering/GLProgramState.h"
#include "scene/ColourStep.h"
#include "scene/OnceHook.h"
#include "scene/ProtectedNode.h"
#include "scene/Scene.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using lark::Node;
using lark::test::DirectorHarness;

// A node that records its life cycle, its draws and its timer calls.
class Probe : public Node {
public:
    Probe(std::vector<std::string>* log, std::string label) : _log(log), _label(std::move(label)) {
        setName(_label);
    }
    ~Probe() override { record("gone"); }
    void onEnter() override {
        record("enter");
        Node::onEnter();
    }
    void onEnterTransitionFinished() override {
        record("entered");
        Node::onEnterTransitionFinished();
    }
    void onExitTransitionStarted() override {
        record("exiting");
        Node::onExitTransitionStarted();
    }
    void onExit() override {
        record("exit");
        Node::onExit();
    }
    void cleanup() override {
        record("cleanup");
        Node::cleanup();
    }
    void draw(lark::Renderer* renderer, const lark::Mat4& transform, uint32_t flags) override {
        record("draw");
        drawnWith = transform;
        stackTopAtDraw =
            lark::Director::getInstance()->getMatrix(lark::MatrixStackKind::MATRIX_STACK_MODELVIEW);
    }
    void tick(float) { record("tick"); }
    const std::string& label() const { return _label; }

    lark::Mat4 drawnWith;
    lark::Mat4 stackTopAtDraw;

private:
    void record(const char* what) {
        if (_log) {
            _log->push_back(_label + " " + what);
        }
    }
    std::vector<std::string>* _log;
    std::string _label;
};

// The tests own their nodes: made with one reference, released at the end.
class NodeTest : public ::testing::Test {
protected:
    Probe* make(const std::string& label) {
        auto* node = new Probe(&log, label);
        owned.push_back(node);
        return node;
    }
    void TearDown() override {
        for (Probe* node : owned) {
            node->release();
        }
        owned.clear();
    }
    std::vector<std::string> drawOrder(Node* root) {
        log.clear();
        root->visit();
        return log;
    }

    std::vector<std::string> log;
    DirectorHarness harness;
    std::vector<Probe*> owned;
};

// Siblings sort by local z order, then by order of arrival; a z change moves
// a child behind every sibling of its new z; negative z draws before the parent.
TEST_F(NodeTest, ChildOrderIsStableAndFollowsZChanges) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> children; // label, z
        std::function<void(Probe* parent, std::vector<Probe*>& kids)> change;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        {"equal z keeps the order of adding",
         {{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}},
         nullptr,
         {"p draw", "a draw", "b draw", "c draw", "d draw"}},
        {"z orders first, negative z before the parent",
         {{"a", 2}, {"b", -1}, {"c", 0}, {"d", -5}, {"e", 2}},
         nullptr,
         {"d draw", "b draw", "p draw", "c draw", "a draw", "e draw"}},
        {"a new z moves the child behind its equals",
         {{"a", 1}, {"b", 1}, {"c", 0}},
         [](Probe*, std::vector<Probe*>& kids) { kids[2]->setLocalZOrder(1); },
         {"p draw", "a draw", "b draw", "c draw"}},
        {"setting the same z again changes nothing",
         {{"a", 1}, {"b", 1}},
         [](Probe*, std::vector<Probe*>& kids) { kids[0]->setLocalZOrder(1); },
         {"p draw", "a draw", "b draw"}},
        {"reorderChild to the same z still moves the child back",
         {{"a", 1}, {"b", 1}, {"c", 1}},
         [](Probe* parent, std::vector<Probe*>& kids) { parent->reorderChild(kids[0], 1); },
         {"p draw", "b draw", "c draw", "a draw"}},
        {"going negative draws before the parent",
         {{"a", 0}, {"b", 0}},
         [](Probe*, std::vector<Probe*>& kids) { kids[1]->setLocalZOrder(-1); },
         {"b draw", "p draw", "a draw"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe* parent = make("p");
        std::vector<Probe*> kids;
        for (auto& [label, z] : c.children) {
            kids.push_back(make(label));
            parent->addChild(kids.back(), z);
        }
        drawOrder(parent); // sorted once already: the change must re-sort
        if (c.change) {
            c.change(parent, kids);
        }
        EXPECT_EQ(drawOrder(parent), c.drawn);
        parent->removeAllChildren();
    }
}

TEST_F(NodeTest, OrderOfArrivalComesFromOneCounter) {
    Probe* parent = make("p");
    Probe* a = make("a");
    Probe* b = make("b");
    parent->addChild(a);
    parent->addChild(b);
    EXPECT_EQ(b->getOrderOfArrival(), a->getOrderOfArrival() + 1);
    int before = b->getOrderOfArrival();
    b->setLocalZOrder(b->getLocalZOrder());
    EXPECT_EQ(b->getOrderOfArrival(), before);
    a->setLocalZOrder(3);
    EXPECT_EQ(a->getOrderOfArrival(), before + 1);
    parent->removeAllChildren();
}

// A node added below itself (as its own child, or under one of its
// descendants) would make a loop that every walk follows for ever: it is
// refused with a line and the tree stays as it was, in either list and
// whatever the child's overridable setters did in the meantime.
TEST_F(NodeTest, ANodeAddedBelowItselfIsRefused) {
    class MovesItsParentBelowIt : public Node {
    public:
        Node* parent = nullptr;
        void setTag(int32_t tag) override {
            Node::setTag(tag);
            if (parent) {
                Node* held = std::exchange(parent, nullptr);
                addChild(held);
            }
        }
    };
    Probe* root = make("root");
    Probe* child = make("child");
    Probe* grandchild = make("grandchild");
    root->addChild(child);
    child->addChild(grandchild);
    auto* holder = new lark::ProtectedNode();
    holder->addProtectedChild(root);
    struct Case {
        const char* name;
        std::function<void()> add;
        const char* said;
    };
    const Case cases[] = {
        {"itself", [&] { root->addChild(root); }, "Node::addChild"},
        {"under its child", [&] { child->addChild(root); }, "Node::addChild"},
        {"under its grandchild", [&] { grandchild->addChild(root, 3, "again"); }, "Node::addChild"},
        {"a protected child under its child", [&] { root->addChild(holder); }, "Node::addChild"},
        {"a holder of protected children into its own", [&] { holder->addProtectedChild(holder); },
         "ProtectedNode::addProtectedChild"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        c.add();
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string(c.said) + ": a node cannot be added below itself\n");
        EXPECT_EQ(root->getParent(), holder);
        EXPECT_EQ(holder->getParent(), nullptr);
        EXPECT_EQ(root->getChildrenCount(), 1u);
        EXPECT_EQ(child->getChildrenCount(), 1u);
        EXPECT_EQ(grandchild->getChildrenCount(), 0u);
    }
    // The child's tag setter moves the would-be parent below the child: the
    // child, once its setter is over, is not added.
    auto* mover = new MovesItsParentBelowIt();
    auto* top = new Node();
    mover->parent = top;
    testing::internal::CaptureStdout();
    top->addChild(mover, 0, 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Node::addChild: a node cannot be added below itself\n");
    EXPECT_EQ(top->getParent(), mover);
    EXPECT_EQ(mover->getParent(), nullptr);
    EXPECT_EQ(top->getChildrenCount(), 0u);
    mover->removeAllChildren();
    top->release();
    mover->release();
    // The walks end.
    EXPECT_EQ(drawOrder(root).size(), 3u);
    holder->removeProtectedChild(root, true);
    holder->release();
}

TEST_F(NodeTest, EnterExitAndCleanupOrders) {
    Probe* root = make("root");
    Probe* child = make("child");
    Probe* grandchild = make("grandchild");
    child->addChild(grandchild);
    root->addChild(child);
    std::vector<std::string> calls;
    root->setOnEnterCallback(
        [&] { calls.push_back("root callback, running " + std::to_string(root->isRunning())); });

    log.clear();
    root->onEnter();
    root->onEnterTransitionFinished();
    EXPECT_EQ(log, (std::vector<std::string>{"root enter", "child enter", "grandchild enter", "root entered",
                                             "child entered", "grandchild entered"}));
    EXPECT_EQ(calls, std::vector<std::string>{"root callback, running 0"});
    EXPECT_TRUE(grandchild->isRunning());

    // A child added to a running node whose transition has finished enters at once.
    Probe* late = make("late");
    log.clear();
    root->addChild(late);
    EXPECT_EQ(log, (std::vector<std::string>{"late enter", "late entered"}));

    // A child removed from a running node exits before its cleanup.
    log.clear();
    root->removeChild(late, true);
    EXPECT_EQ(log, (std::vector<std::string>{"late exiting", "late exit", "late cleanup"}));
    EXPECT_FALSE(late->isRunning());
    EXPECT_EQ(late->getParent(), nullptr);

    // The node stops running before its children exit.
    std::vector<bool> runningAtChildExit;
    child->setOnExitCallback([&] { runningAtChildExit.push_back(root->isRunning()); });
    log.clear();
    root->onExitTransitionStarted();
    root->onExit();
    root->cleanup();
    EXPECT_EQ(log, (std::vector<std::string>{"root exiting", "child exiting", "grandchild exiting",
                                             "root exit", "child exit", "grandchild exit", "root cleanup",
                                             "child cleanup", "grandchild cleanup"}));
    EXPECT_EQ(runningAtChildExit, std::vector<bool>{false});
    root->removeAllChildren();
}

// A life-cycle callback that sets another one in its place runs to its end
// (its captures stay alive), and the new one answers the next call.
TEST_F(NodeTest, ALifeCallbackThatReplacesItselfRunsToItsEnd) {
    using Setter = void (Node::*)(const std::function<void()>&);
    struct Case {
        const char* name;
        Setter set;
        void (Node::*call)();
    };
    const Case cases[] = {
        {"enter", &Node::setOnEnterCallback, &Node::onEnter},
        {"enter transition finished", &Node::setOnEnterTransitionFinishedCallback,
         &Node::onEnterTransitionFinished},
        {"exit transition started", &Node::setOnExitTransitionStartedCallback,
         &Node::onExitTransitionStarted},
        {"exit", &Node::setOnExitCallback, &Node::onExit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe* node = make(c.name);
        std::vector<std::string> calls;
        // Long enough to live on the heap, where a destroyed capture shows.
        const std::string first = std::string("the first callback of ") + c.name + ", replaced while it runs";
        (node->*c.set)([node, &calls, set = c.set, first] {
            (node->*set)([&calls] { calls.push_back("second"); });
            calls.push_back(first);
        });
        (node->*c.call)();
        (node->*c.call)();
        EXPECT_EQ(calls, (std::vector<std::string>{first, "second"}));
    }
}

TEST_F(NodeTest, TimersStartPausedOffStageAndResumeOnEnter) {
    lark::Scheduler* scheduler = harness.director()->getScheduler();
    Probe* root = make("root");
    Probe* node = make("node");
    node->scheduleSelector(LARK_SCHEDULE_SELECTOR(Probe::tick));
    int calls = 0;
    node->scheduleCallback([&calls](float) { ++calls; }, 0.0f, "count");
    log.clear();
    for (int i = 0; i < 3; ++i) {
        scheduler->update(0.1f);
    }
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(calls, 0);

    root->onEnter();
    root->addChild(node);
    log.clear();
    scheduler->update(0.1f); // clocks start
    scheduler->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"node tick"}));
    EXPECT_EQ(calls, 1);

    // Removed without cleanup: the timers stay, paused; added back they resume.
    root->removeChild(node, false);
    log.clear();
    scheduler->update(0.1f);
    EXPECT_TRUE(log.empty());
    root->addChild(node);
    scheduler->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"node enter", "node tick"}));

    // A one-shot callback fires once after its delay.
    int once = 0;
    node->scheduleCallbackOnce([&once](float) { ++once; }, 0.25f, "once");
    for (int i = 0; i < 6; ++i) {
        scheduler->update(0.1f);
    }
    EXPECT_EQ(once, 1);

    node->unscheduleSelector(LARK_SCHEDULE_SELECTOR(Probe::tick));
    node->unscheduleByKey("count");
    log.clear();
    scheduler->update(0.1f);
    EXPECT_TRUE(log.empty());

    // Cleanup removes what is left.
    node->scheduleCallback([&calls](float) { ++calls; }, 0.0f, "again");
    root->removeChild(node, true);
    root->addChild(node);
    int before = calls;
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    EXPECT_EQ(calls, before);
    root->onExit();
    root->removeAllChildren();
}

TEST_F(NodeTest, LookupsByTagNameAndPath) {
    Probe* root = make("root");
    Probe* a = make("a");
    Probe* b = make("b");
    Probe* a2 = make("a");
    root->addChild(a, 0, 5);
    root->addChild(b);
    root->addChild(a2, 0, std::string("a"));
    EXPECT_EQ(root->getChildByTag(5), a);
    EXPECT_EQ(root->getChildByTag(-1), b) << "the first child whose tag was never set";
    EXPECT_EQ(root->getChildByTag(9), nullptr);
    EXPECT_EQ(root->getChildByName("a"), a);
    EXPECT_EQ(root->getChildByName("c"), nullptr);

    // A small tree for name paths: root / {a / {x, y}, b / {x / {x}}, a2 "a" }.
    Probe* ax = make("x");
    Probe* ay = make("y");
    Probe* bx = make("x");
    Probe* bxx = make("x");
    a->addChild(ax);
    a->addChild(ay);
    b->addChild(bx);
    bx->addChild(bxx);
    struct Case {
        const char* path;
        std::vector<Node*> found;
    };
    const Case cases[] = {
        {"a", {a, a2}},
        {"a/x", {ax}},
        {"[ab]/x", {ax, bx}},
        {"//x", {ax, bx, bxx}},
        {"x/..", {ax, bx}},
        {"b", {b}},
        {"//b", {b}},
        {"/b", {}},
        {"a.", {}},
        // Segments that are not valid expressions match nothing.
        {"[", {}},
        {"//(x", {}},
        {"a/x[", {}},
    };
    for (const Case& c : cases) {
        std::vector<Node*> found;
        root->enumerateChildren(c.path, [&found](Node* node) {
            found.push_back(node);
            return false;
        });
        EXPECT_EQ(found, c.found) << c.path;
    }
    int calls = 0;
    root->enumerateChildren("//x", [&calls](Node*) { return ++calls == 2; });
    EXPECT_EQ(calls, 2) << "the search stops at the first callback that answers true";

    root->removeChildByTag(5);
    root->removeChildByName("a");
    EXPECT_EQ(root->getChildrenCount(), 1u);
    a->removeAllChildren();
    bx->removeAllChildren();
    b->removeAllChildren();
    root->removeAllChildren();
}

// A search takes any name and any path: a name of 100,000 bytes, an
// expression that a backtracking matcher would take exponential time over, a
// segment nested or repeated beyond what the matcher takes (refused with one
// line, shortened), none of them crashes or hangs the search.
TEST_F(NodeTest, NameSearchTakesAnyNameOrPath) {
    Probe* root = make("root");
    Probe* parent = make("p");
    Probe* longName = make("long");
    longName->setName(std::string(100000, 'a'));
    root->addChild(parent);
    parent->addChild(longName);
    struct Case {
        std::string path;
        std::vector<Node*> found;
        bool refused;
    };
    const Case cases[] = {
        {"p/.*", {longName}, false},
        {"//a+", {longName}, false},
        {"p/(a|aa)*", {longName}, false},
        {"//[[:alnum:]]*", {parent, longName}, false},
        {"a*/..", {longName}, false},
        {"p/(a*)*b", {}, false},
        {"p/(a|a)*b", {}, false},
        {"p/" + std::string(100000, '('), {}, true},
        {"p/" + std::string(100000, 'a'), {}, true},
        {"p/(?:(?:(?:a){4000}){4000}){4000}", {}, true},
        {"p/(a)\\1", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 40));
        std::vector<Node*> found;
        testing::internal::CaptureStdout();
        root->enumerateChildren(c.path, [&found](Node* node) {
            found.push_back(node);
            return false;
        });
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(found, c.found);
        if (c.refused) {
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out.substr(0, 200);
            EXPECT_NE(out.find("Node::enumerateChildren: \""), std::string::npos) << out.substr(0, 200);
            EXPECT_LT(out.size(), 200u) << "the refused segment is shown shortened";
        } else {
            EXPECT_EQ(out, "");
        }
    }
    parent->removeAllChildren();
    root->removeAllChildren();
}

// A search's callback may change the tree it searches, as the most common
// callback does (it removes what it finds): each list is walked as it was
// when the search got there, every match is reached once, and what the
// callback lets go of is freed once the search is done with it. The parents
// hold their children alone, as after a frame has drained the pool.
TEST_F(NodeTest, ASearchCallbackMayRemoveWhatItFinds) {
    struct Case {
        const char* name;
        const char* path;
        // Removes (or moves) something for a match.
        std::function<void(Node* match, Node* elsewhere)> change;
        // The labels of the matches reached, in order, and of the nodes
        // freed by the end of the search.
        std::vector<std::string> reached;
        std::vector<std::string> gone;
    };
    const Case cases[] = {
        {"each match",
         "x",
         [](Node* match, Node*) { match->removeFromParent(); },
         {"x1", "x2", "x3", "x4"},
         {"x1", "x2", "x3", "x4"}},
        {"each match, in the subtree",
         "//x",
         [](Node* match, Node*) { match->removeFromParent(); },
         {"x1", "x2", "x3", "x4", "p1 x", "p2 x"},
         {"x1", "x2", "x3", "x4", "p1 x", "p2 x"}},
        {"the match's parent",
         "p/x",
         [](Node* match, Node*) { match->getParent()->removeFromParent(); },
         {"p1 x", "p2 x"},
         {"p1", "p1 x", "p2", "p2 x"}},
        {"the match's parent, in the subtree",
         "//x",
         [](Node* match, Node*) {
             if (match->getParent()->getName() == "p") {
                 match->getParent()->removeFromParent();
             }
         },
         {"x1", "x2", "x3", "x4", "p1 x", "p2 x"},
         {"p1", "p1 x", "p2", "p2 x"}},
        {"each match moved",
         "x",
         [](Node* match, Node* elsewhere) {
             match->removeFromParent();
             elsewhere->addChild(match);
         },
         {"x1", "x2", "x3", "x4"},
         {}},
        {"every child",
         "x",
         [](Node* match, Node*) { match->getParent()->removeAllChildren(); },
         {"x1"},
         {"x1", "x2", "x3", "x4", "p1", "p1 x", "p2", "p2 x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* root = new Probe(&log, "root");
        auto* elsewhere = new Probe(&log, "elsewhere");
        const auto adopt = [&](Node* parent, const std::string& label, const std::string& name) {
            auto* node = new Probe(&log, label);
            parent->addChild(node);
            node->setName(name);
            node->release();
            return node;
        };
        for (const char* label : {"x1", "x2", "x3", "x4"}) {
            adopt(root, label, "x");
        }
        adopt(adopt(root, "p1", "p"), "p1 x", "x");
        adopt(adopt(root, "p2", "p"), "p2 x", "x");
        log.clear();
        std::vector<std::string> reached;
        root->enumerateChildren(c.path, [&](Node* match) {
            reached.push_back(static_cast<Probe*>(match)->label());
            c.change(match, elsewhere);
            return false;
        });
        EXPECT_EQ(reached, c.reached);
        std::vector<std::string> gone;
        for (const std::string& line : log) {
            if (line.size() > 5 && line.compare(line.size() - 5, 5, " gone") == 0) {
                gone.push_back(line.substr(0, line.size() - 5));
            }
        }
        std::vector<std::string> expected = c.gone;
        std::sort(gone.begin(), gone.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(gone, expected) << "what left the tree, freed once the search let go of it";
        root->release();
        elsewhere->release();
    }
}

TEST_F(NodeTest, DescriptionsAndScene) {
    Probe* node = make("n");
    node->setTag(7);
    EXPECT_EQ(node->description(), "<Node | Tag = 7");
    EXPECT_EQ(node->getScene(), nullptr);

    lark::Scene* scene = lark::Scene::create();
    scene->setTag(3);
    EXPECT_EQ(scene->description(), "<Scene | tag = 3>");
    EXPECT_EQ(scene->getScene(), nullptr);
    Probe* layer = make("layer");
    scene->addChild(layer);
    layer->addChild(node);
    EXPECT_EQ(node->getScene(), scene);
    EXPECT_EQ(layer->getScene(), scene);
    Probe* loose = make("loose");
    Probe* looseChild = make("loose child");
    loose->addChild(looseChild);
    EXPECT_EQ(looseChild->getScene(), nullptr);
    loose->removeAllChildren();
    layer->removeAllChildren();
    scene->removeChild(layer);
}

TEST_F(NodeTest, VisitWalksTheModelViewStack) {
    lark::Director* director = harness.director();
    const lark::Mat4 top = director->getMatrix(lark::MatrixStackKind::MATRIX_STACK_MODELVIEW);
    Probe* parent = make("p");
    Probe* child = make("c");
    Probe* hidden = make("h");
    Probe* underHidden = make("u");
    parent->addChild(child);
    parent->addChild(hidden);
    hidden->addChild(underHidden);
    parent->setPosition(lark::Vec2(10, 20));
    child->setPosition(lark::Vec2(1, 2));
    hidden->setVisible(false);

    EXPECT_EQ(drawOrder(parent), (std::vector<std::string>{"p draw", "c draw"}));
    lark::Mat4 expected;
    expected.translate(11, 22, 0);
    EXPECT_EQ(child->drawnWith, expected);
    EXPECT_EQ(child->stackTopAtDraw, expected);
    EXPECT_EQ(director->getMatrix(lark::MatrixStackKind::MATRIX_STACK_MODELVIEW), top);

    // Moving the parent reaches the child at the next visit.
    parent->setPosition(lark::Vec2(0, 0));
    drawOrder(parent);
    expected = lark::Mat4();
    expected.translate(1, 2, 0);
    EXPECT_EQ(child->drawnWith, expected);
    hidden->removeAllChildren();
    parent->removeAllChildren();
}

TEST_F(NodeTest, CameraMaskDecidesOnlyTheNodesOwnDraw) {
    lark::Camera* camera = lark::Camera::create();
    camera->setCameraFlag(2);
    Probe* parent = make("p");
    Probe* child = make("c");
    parent->addChild(child);
    child->setCameraMask(2);
    lark::Camera::setVisitingCamera(camera);
    EXPECT_EQ(drawOrder(parent), (std::vector<std::string>{"c draw"}));
    lark::Camera::setVisitingCamera(nullptr);
    EXPECT_EQ(drawOrder(parent), (std::vector<std::string>{"p draw", "c draw"}));
    parent->removeAllChildren();
}

TEST_F(NodeTest, AnchorPositionAndTransforms) {
    Probe* parent = make("p");
    Probe* node = make("n");
    parent->addChild(node);
    parent->setPosition(lark::Vec2(5, 5));
    node->setContentSize(lark::Size(100, 50));
    node->setAnchorPoint(lark::Vec2(0.5f, 0.5f));
    node->setPosition(lark::Vec2(200, 300));
    lark::Vec2 centre = node->convertToWorldSpace(lark::Vec2(50, 25));
    EXPECT_FLOAT_EQ(centre.x, 205);
    EXPECT_FLOAT_EQ(centre.y, 305);
    lark::Rect box = node->getBoundingBox();
    EXPECT_TRUE(box.equals(lark::Rect(150, 275, 100, 50)));

    node->setIgnoreAnchorPointForPosition(true);
    lark::Vec2 corner = node->convertToWorldSpace(lark::Vec2(0, 0));
    EXPECT_FLOAT_EQ(corner.x, 205);
    EXPECT_FLOAT_EQ(corner.y, 305);
    lark::Vec2 back = node->convertToNodeSpace(lark::Vec2(205, 305));
    EXPECT_NEAR(back.x, 0, 1e-4);
    EXPECT_NEAR(back.y, 0, 1e-4);

    node->setRotation(30);
    lark::Vec3 rotation = node->getRotation3D();
    EXPECT_EQ(rotation.x, 0);
    EXPECT_EQ(rotation.y, 0);
    EXPECT_EQ(rotation.z, 30);
    node->setPosition3D(lark::Vec3(1, 2, 3));
    EXPECT_EQ(node->getPosition3D(), lark::Vec3(1, 2, 3));
    node->setScale(2);
    EXPECT_EQ(node->getScaleZ(), 2);
    parent->removeAllChildren();
}

TEST_F(NodeTest, OpacityAndColourCascade) {
    Probe* parent = make("p");
    Probe* child = make("c");
    parent->addChild(child);
    parent->setCascadeOpacityEnabled(true);
    parent->setOpacity(128);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    child->setOpacity(200);
    parent->setOpacity(127);
    EXPECT_EQ(child->getDisplayedOpacity(), 99);
    parent->setCascadeOpacityEnabled(false);
    EXPECT_EQ(child->getDisplayedOpacity(), 200);

    parent->setCascadeColorEnabled(true);
    parent->setColor(lark::Color3B(255, 128, 0));
    EXPECT_EQ(child->getDisplayedColor(), lark::Color3B(255, 128, 0));
    Probe* late = make("l");
    late->setColor(lark::Color3B(128, 255, 255));
    parent->addChild(late);
    EXPECT_EQ(late->getDisplayedColor(), lark::Color3B(128, 128, 0));
    parent->setCascadeColorEnabled(false);
    EXPECT_EQ(child->getDisplayedColor(), lark::Color3B::WHITE);
    EXPECT_EQ(parent->getDisplayedColor(), lark::Color3B(255, 128, 0));
    parent->removeAllChildren();
}

using lark::test::ColourStep;
using lark::test::runOnce;

// The cascade calls each child's colour step, which may remove a sibling,
// the child itself or the parent, or add children: the walk goes over the
// children there when it began, held, passes over one that has left, and
// hands each the parent's displayed value as it stands at its turn.
TEST(NodeCascade, ColourStepsMayChangeTheTree) {
    struct Tree {
        ColourStep* g;
        ColourStep* p;
        ColourStep* a;
        ColourStep* b;
        ColourStep* c;
    };
    struct Case {
        const char* name;
        std::function<void(Tree&)> arrange;
        std::function<void(Tree&)> act;
        std::vector<std::string> expected;
    };
    const auto fade = [](Tree& t) { t.p->setOpacity(100); };
    const auto stopCascade = [](Tree& t) { t.p->setCascadeOpacityEnabled(false); };
    const Case cases[] = {
        {"a child removes a later sibling",
         [](Tree& t) { t.a->onColour = [&t](ColourStep*) { t.p->removeChild(t.b); }; },
         fade,
         {"p 100", "a 100", "c 100", "b gone"}},
        {"a child removes itself",
         [](Tree& t) { t.a->onColour = [](ColourStep* self) { self->removeFromParent(); }; },
         fade,
         {"p 100", "a 100", "b 100", "c 100", "a gone"}},
        {"a child takes its parent away",
         [](Tree& t) { t.a->onColour = [&t](ColourStep*) { t.p->removeFromParent(); }; },
         fade,
         {"p 100", "a 100", "b 100", "c 100", "p gone", "a gone", "b gone", "c gone"}},
        {"a child changes its parent's opacity: the later children get the new value",
         [](Tree& t) { t.a->onColour = [&t](ColourStep*) { t.p->setOpacity(50); }; },
         fade,
         {"p 100", "a 100", "p 50", "a 50", "b 50", "c 50", "b 50", "c 50"}},
        {"the parent's own step removes it, from a colour change",
         [](Tree& t) { t.p->onColour = [](ColourStep* self) { self->removeFromParent(); }; },
         [](Tree& t) { t.p->setColor(lark::Color3B::RED); },
         {"p 255", "a 255", "b 255", "c 255", "p gone", "a gone", "b gone", "c gone"}},
        {"turning the cascade off: a child removes a later sibling",
         [](Tree& t) {
             t.p->setOpacity(100);
             t.b->onColour = [&t](ColourStep*) { t.p->removeChild(t.c); };
         },
         stopCascade,
         {"a 255", "b 255", "c gone"}},
        {"turning the cascade off: a child removes its parent",
         [](Tree& t) {
             t.p->setOpacity(100);
             t.a->onColour = [&t](ColourStep*) { t.p->removeFromParent(); };
         },
         stopCascade,
         {"a 255", "b 255", "c 255", "p gone", "a gone", "b gone", "c gone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        DirectorHarness harness;
        Tree t{};
        t.g = new ColourStep(&log, "g");
        t.p = new ColourStep(&log, "p");
        t.g->addChild(t.p);
        t.p->release();
        t.p->setCascadeOpacityEnabled(true);
        t.p->setCascadeColorEnabled(true);
        for (auto [slot, label] : {std::pair{&t.a, "a"}, std::pair{&t.b, "b"}, std::pair{&t.c, "c"}}) {
            *slot = new ColourStep(&log, label);
            t.p->addChild(*slot);
            (*slot)->release();
        }
        c.arrange(t);
        log.clear();
        c.act(t);
        EXPECT_EQ(log, c.expected);
        log.clear();
        t.g->release();
    }
}

// Adding children from inside the cascade grows the list it walks: the walk
// is not disturbed, and every child ends with the parent's value.
TEST(NodeCascade, ColourStepsMayAddChildren) {
    std::vector<std::string> log;
    DirectorHarness harness;
    auto* p = new ColourStep(&log, "p");
    p->setCascadeOpacityEnabled(true);
    std::vector<ColourStep*> children;
    for (int i = 0; i < 4; ++i) {
        children.push_back(new ColourStep(&log, "c" + std::to_string(i)));
        p->addChild(children.back());
        children.back()->release();
    }
    children[0]->onColour = [p, &log](ColourStep*) {
        for (int i = 0; i < 20; ++i) {
            auto* added = new ColourStep(&log, "added");
            p->addChild(added);
            added->release();
        }
    };
    p->setOpacity(64);
    ASSERT_EQ(p->getChildrenCount(), 24u);
    for (Node* child : p->getChildren()) {
        EXPECT_EQ(child->getDisplayedOpacity(), 64);
    }
    p->release();
}

// A node whose resume and pause, overridable steps of its enter and exit,
// run a hook once.
class Pausing : public Node {
public:
    void resume() override {
        Node::resume();
        runOnce(onResume, this);
    }
    void pause() override {
        Node::pause();
        runOnce(onPause, this);
    }
    std::function<void(Pausing*)> onResume;
    std::function<void(Pausing*)> onPause;
};

// A resume that takes its node out as it enters leaves it not running; a
// pause that puts it back as it exits leaves it running: the enter or exit
// under way is overtaken and makes no later step.
TEST(NodeLifeSteps, ResumeAndPauseMayMoveTheirNode) {
    DirectorHarness harness;
    auto* parent = new Node();
    parent->onEnter();

    auto* leaving = new Pausing();
    leaving->onResume = [](Pausing* self) { self->removeFromParentAndCleanup(false); };
    parent->addChild(leaving);
    EXPECT_EQ(leaving->getParent(), nullptr);
    EXPECT_FALSE(leaving->isRunning()) << "taken out as it entered";

    auto* staying = new Pausing();
    parent->addChild(staying);
    staying->onPause = [parent](Pausing* self) { parent->addChild(self); };
    parent->removeChild(staying, false);
    EXPECT_EQ(staying->getParent(), parent);
    EXPECT_TRUE(staying->isRunning()) << "put back as it exited";

    parent->onExit();
    EXPECT_FALSE(staying->isRunning());
    parent->release();
    leaving->release();
    staying->release();
}

// A node whose overridable setters and removal run a hook first, once.
class Hooked : public Node {
public:
    void setTag(int32_t tag) override {
        runOnce(onSetTag);
        Node::setTag(tag);
    }
    void setParent(Node* parent) override {
        runOnce(onSetParent);
        Node::setParent(parent);
    }
    void removeChild(Node* child, bool cleanup) override {
        runOnce(onRemoveChild);
        Node::removeChild(child, cleanup);
    }
    void reorderChild(Node* child, int32_t localZOrder) override {
        runOnce(onReorderChild);
        Node::reorderChild(child, localZOrder);
    }
    std::function<void()> onSetTag;
    std::function<void()> onReorderChild;
    std::function<void()> onSetParent;
    std::function<void()> onRemoveChild;
};

struct Thrown {};

// Whether `parent` lists `child` once and `child` names it, or neither.
::testing::AssertionResult linked(const Node* parent, const Node* child) {
    const auto& list = parent->getChildren();
    const auto times = std::count(list.begin(), list.end(), child);
    if (times == 1 && child->getParent() == parent) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "listed " << times << " times, names " << (child->getParent() == parent ? "it" : "another");
}

// The setters that adding and removing a child call are the child's own,
// and a subclass may override them: they may move the child or throw, and
// the tree stays sound. A guard's end, and a destructor, call none of them.
TEST(NodeSetters, OverridableStepsOfAddingAndRemovingMayMoveOrThrow) {
    DirectorHarness harness;
    auto* parent = new Node();
    auto* other = new Node();
    {
        SCOPED_TRACE("a tag setter that adds the child elsewhere: it stays there");
        auto* child = new Hooked();
        child->onSetTag = [other, child] { other->addChild(child); };
        parent->addChild(child, 0, 7);
        EXPECT_TRUE(linked(other, child));
        EXPECT_EQ(parent->getChildrenCount(), 0u);
        other->removeChild(child);
        child->release();
    }
    {
        SCOPED_TRACE("a parent setter that throws as the child is added: listed and named");
        auto* child = new Hooked();
        child->onSetParent = [] { throw Thrown{}; };
        EXPECT_THROW(parent->addChild(child), Thrown);
        EXPECT_TRUE(linked(parent, child));
        parent->removeChild(child);
        EXPECT_EQ(child->getParent(), nullptr);
        child->release();
    }
    {
        SCOPED_TRACE("a parent setter that throws as the child is removed: out, its parent cleared");
        auto* child = new Hooked();
        parent->addChild(child);
        child->onSetParent = [] { throw Thrown{}; };
        EXPECT_THROW(parent->removeChild(child), Thrown);
        EXPECT_EQ(parent->getChildrenCount(), 0u);
        EXPECT_EQ(child->getParent(), nullptr);
        child->release();
    }
    parent->release();
    other->release();
}

// The child's removeFromParent and z setter call its parent's removeChild
// and reorderChild, which a subclass may override: one that takes the
// parent away finds it held through the call.
TEST(NodeSetters, AParentsMembersCalledFromItsChildHoldTheParent) {
    DirectorHarness harness;
    auto* parent = new Node();
    {
        SCOPED_TRACE("a parent whose removeChild takes it away, reached by the child's removeFromParent");
        auto* holder = new Hooked();
        parent->addChild(holder);
        holder->release(); // the parent holds it alone
        auto* child = new Node();
        holder->addChild(child);
        holder->onRemoveChild = [holder] { holder->removeFromParent(); };
        child->removeFromParent();
        EXPECT_EQ(child->getParent(), nullptr);
        EXPECT_EQ(parent->getChildrenCount(), 0u);
        child->release();
    }
    {
        SCOPED_TRACE("a parent whose reorderChild takes it away, reached by the child's z setter");
        auto* holder = new Hooked();
        parent->addChild(holder);
        holder->release(); // the parent holds it alone
        auto* child = new Node();
        holder->addChild(child);
        holder->onReorderChild = [holder] { holder->removeFromParent(); };
        child->setLocalZOrder(4);
        EXPECT_EQ(child->getLocalZOrder(), 4);
        EXPECT_EQ(parent->getChildrenCount(), 0u);
        child->release();
    }
    parent->release();
}

// A protected node's end clears its protected children's parent by Node's
// own step: an overriding setter that throws is not called from there.
TEST(NodeSetters, DestroyingAProtectedNodeCallsNoSetterOfItsChildren) {
    DirectorHarness harness;
    auto* node = new lark::ProtectedNode();
    auto* inner = new Hooked();
    node->addProtectedChild(inner);
    inner->onSetParent = [] { throw Thrown{}; };
    node->release();
    EXPECT_EQ(inner->getParent(), nullptr);
    EXPECT_TRUE(static_cast<bool>(inner->onSetParent)) << "not called";
    inner->release();
}

// A node whose transform step, once, adds siblings.
class AddsSiblings : public Node {
public:
    void updateTransform() override {
        if (Node* parent = std::exchange(grow, nullptr)) {
            for (int i = 0; i < 24; ++i) {
                auto* sibling = new Node();
                parent->addChild(sibling);
                sibling->release();
            }
        }
        Node::updateTransform();
    }
    Node* grow = nullptr;
};

// Node::updateTransform, a step of the draw pass, goes over the children as
// they stand at each step: an override that adds children meanwhile leaves
// it sound, and the new ones have their step too.
TEST(NodeDrawSteps, ATransformStepThatAddsChildrenLeavesTheWalkSound) {
    DirectorHarness harness;
    auto* parent = new Node();
    auto* first = new AddsSiblings();
    parent->addChild(first);
    first->release();
    auto* second = new Node();
    parent->addChild(second);
    second->release();
    first->grow = parent;
    parent->updateTransform();
    EXPECT_EQ(parent->getChildrenCount(), 26u);
    parent->release();
}

TEST_F(NodeTest, ParentRetainsChildrenAndRemovalReleases) {
    Probe* parent = make("p");
    auto* child = new Probe(&log, "c");
    parent->addChild(child);
    EXPECT_EQ(child->getReferenceCount(), 2u);
    child->release();
    log.clear();
    parent->removeChild(child);
    EXPECT_EQ(log, (std::vector<std::string>{"c cleanup", "c gone"}));
}

// The node keeps one reference to its program state; setting the program it
// already draws with keeps the state, another program brings that program's
// shared state.
TEST_F(NodeTest, ProgramStateIsRetainedAndFollowsTheProgram) {
    auto* programA = new lark::GLProgram();
    auto* programB = new lark::GLProgram();
    auto* own = new lark::GLProgramState();
    own->initWithProgram(programA);

    Probe* node = make("n");
    EXPECT_EQ(node->getGLProgram(), nullptr);
    node->setGLProgramState(own);
    node->setGLProgramState(own);
    EXPECT_EQ(own->getReferenceCount(), 2u);
    EXPECT_EQ(node->getGLProgram(), programA);

    node->setGLProgram(programA);
    EXPECT_EQ(node->getGLProgramState(), own);

    node->setGLProgram(programB);
    EXPECT_EQ(own->getReferenceCount(), 1u);
    lark::GLProgramState* shared = lark::GLProgramState::getOrCreateForProgram(programB);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(node->getGLProgramState(), shared);
    EXPECT_EQ(node->getGLProgram(), programB);
    const uint32_t sharedCount = shared->getReferenceCount();

    shared->retain();
    node->release();
    owned.pop_back();
    EXPECT_EQ(shared->getReferenceCount(), sharedCount);
    shared->release();

    own->release();
    programA->release();
    programB->release();
}

} // namespace

namespace {

// Caller errors that would crash are refused: nothing changes.
TEST(NodeBadInput, NullsAreRefused) {
    lark::test::DirectorHarness harness;
    auto* node = new Node();
    node->addChild(nullptr);
    node->addChild(nullptr, 1);
    node->addChild(nullptr, 1, 5);
    node->addChild(nullptr, 1, std::string("x"));
    node->reorderChild(nullptr, 3);
    node->removeChild(nullptr);
    EXPECT_EQ(node->getChildrenCount(), 0u);
    node->enumerateChildren("//x", nullptr);

    lark::Scheduler* scheduler = node->getScheduler();
    lark::ActionManager* actions = node->getActionManager();
    lark::EventDispatcher* dispatcher = node->getEventDispatcher();
    node->setScheduler(nullptr);
    node->setActionManager(nullptr);
    node->setEventDispatcher(nullptr);
    EXPECT_EQ(node->getScheduler(), scheduler);
    EXPECT_EQ(node->getActionManager(), actions);
    EXPECT_EQ(node->getEventDispatcher(), dispatcher);
    EXPECT_EQ(node->runAction(nullptr), nullptr);
    node->release();
}

// Every node class starts on a cache line of its own, made through the
// throwing and the non-throwing forms alike, and each frees its own block
// (the sanitizer reports a mismatch or a leak).
TEST_F(NodeTest, NodesOfEveryClassStartOnACacheLine) {
    std::vector<lark::Node*> made;
    for (int i = 0; i < 64; ++i) {
        made.push_back(new Node());
        made.push_back(new (std::nothrow) Node());
        made.push_back(lark::Scene::create());
        made.back()->retain();
        made.push_back(new (std::nothrow) Probe(&log, "probe"));
    }
    for (lark::Node* node : made) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(node) % 64, 0u);
        node->release();
    }
}

// A node class of `Bytes` bytes more than Node, filled with a mark.
template <size_t Bytes> class Padded : public Node {
public:
    explicit Padded(unsigned char mark) { std::memset(_bytes, mark, Bytes); }
    bool keeps(unsigned char mark) const {
        for (unsigned char byte : _bytes) {
            if (byte != mark) {
                return false;
            }
        }
        return true;
    }

private:
    unsigned char _bytes[Bytes];
};

// Nodes of many sizes, small and larger than the node area takes, made and
// freed in turns: every node keeps its bytes while others come and go in
// the slots freed around it, and each starts on a cache line.
TEST_F(NodeTest, NodesOfManySizesKeepTheirBytesWhileOthersComeAndGo) {
    struct Made {
        Node* node;
        unsigned char mark;
        bool (*keeps)(const Node*, unsigned char);
    };
    std::vector<Made> made;
    unsigned char nextMark = 1;
    auto make = [&](int round) {
        auto add = [&](auto* node) {
            using Class = std::remove_pointer_t<decltype(node)>;
            made.push_back({node, nextMark, [](const Node* n, unsigned char mark) {
                                return static_cast<const Class*>(n)->keeps(mark);
                            }});
        };
        for (int i = 0; i < 8 + round; ++i) {
            ++nextMark;
            // Node's size is whole lines: these take one, two and three more.
            add(new Padded<1>(nextMark));
            add(new (std::nothrow) Padded<65>(nextMark));
            add(new Padded<129>(nextMark));
            add(new Padded<1000>(nextMark));
            add(new Padded<3100>(nextMark));
            add(new (std::nothrow) Padded<5000>(nextMark));
        }
    };
    for (int round = 0; round < 3; ++round) {
        make(round);
        // Every other node goes; the next round's take their slots.
        std::vector<Made> kept;
        for (size_t i = 0; i < made.size(); ++i) {
            if (i % 2 == 1) {
                made[i].node->release();
            } else {
                kept.push_back(made[i]);
            }
        }
        made.swap(kept);
    }
    make(3);
    for (const Made& m : made) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m.node) % 64, 0u);
        EXPECT_TRUE(m.keeps(m.node, m.mark));
        m.node->release();
    }
}

} // namespace
