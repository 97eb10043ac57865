// Calls out of the core's walkers: a component or a callback that does one
// hostile thing at one call site, and what must still hold afterwards.

#include "core/Component.h"
#include "core/Director.h"
#include "scene/Node.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using lark::Component;

// A component that counts its calls and runs a hook from its exit.
class Counted : public Component {
public:
    explicit Counted(const std::string& name) { _name = name; }
    void onEnter() override { ++enters; }
    void onExit() override {
        ++exits;
        if (const std::function<void()> hook = exitHook) {
            hook();
        }
    }
    std::function<void()> exitHook;
    int enters = 0;
    int exits = 0;
};

// A node is destroyed; the exit of one of its components gives the node a
// component in its place (one that someone else keeps too). The node goes
// all the same: the newcomer must hear an exit for its enter, and must not
// be left naming the node that is gone.
TEST(ComponentCallOutProbe, AnExitThatAddsAComponentToItsDyingNode) {
    lark::Director::getInstance();
    auto* node = new lark::Node();
    auto* leaving = new Counted("leaving");
    auto* replacement = new Counted("replacement");
    ASSERT_TRUE(node->addComponent(leaving));
    leaving->exitHook = [node, replacement] { node->addComponent(replacement); };

    node->release();
    EXPECT_EQ(leaving->exits, 1);
    EXPECT_EQ(replacement->enters - replacement->exits, 0) << "entered without an exit";
    EXPECT_EQ(replacement->getOwner(), nullptr) << "it names the node that is gone";
    leaving->release();
    replacement->release();
}

// What an exit throws.
struct Thrown {};

// A node is destroyed; a component's exit gives the dying node the component
// itself again and throws, each time it runs. The destructor lets no
// exception out and must end: the component exits once, with no owner left,
// and the refused add is logged. (The exit stops adding itself after a few
// rounds, so that a destructor that takes it back shows as a count, not as
// a destructor that never ends.)
TEST(ComponentCallOutProbe, AnExitThatAddsItselfBackToItsDyingNodeAndThrows) {
    lark::Director::getInstance();
    auto* node = new lark::Node();
    auto* stubborn = new Counted("stubborn");
    ASSERT_TRUE(node->addComponent(stubborn));
    stubborn->exitHook = [node, stubborn] {
        if (stubborn->exits <= 5) {
            node->addComponent(stubborn);
        }
        throw Thrown{};
    };
    testing::internal::CaptureStdout();
    node->release();
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_EQ(stubborn->exits, 1);
    EXPECT_EQ(stubborn->enters, 1);
    EXPECT_EQ(stubborn->getOwner(), nullptr);
    EXPECT_NE(logged.find("Node: a component is not added to a node being destroyed"), std::string::npos)
        << logged;
    stubborn->release();
}

} // namespace
