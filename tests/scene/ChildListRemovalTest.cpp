/*
 * Checks that removing one child, or every child, from either list of a running ProtectedNode
 * still works when one child's exit callback changes that same list. Each case runs against both
 * lists in kLists and with both removal calls. Every Probe writes its life-cycle steps to a shared
 * log. After the removal, the test compares the children left in the list, and each label's logged
 * events, with what the case expects. The node is entered and exited by direct calls, so its
 * children run without being in a scene.
 */
#include "scene/ProtectedNode.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using lark::Node;
using lark::ProtectedNode;
using lark::test::DirectorHarness;

using Log = std::vector<std::string>;

// A child that logs its life cycle under its label, and at its end whether
// it was still attached or running.
class Probe : public Node {
public:
    Probe(Log* log, std::string label) : _log(log), _label(std::move(label)) {}
    // A destructor that runs while the child still has a parent or is still running logs a
    // different word; the expected logs accept only plain "freed", so such a child fails the
    // comparison.
    ~Probe() override { record(getParent() ? "freed attached" : isRunning() ? "freed running" : "freed"); }
    // Each override logs before forwarding to Node, so the log keeps the order in which the node's
    // own calls arrive.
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
    const std::string& label() const { return _label; }

private:
    // Every line is the label, one space, then the event; the checks below split lines back apart
    // by that prefix.
    void record(const char* what) { _log->push_back(_label + " " + what); }
    Log* _log;
    std::string _label;
};

// The ordinary and the protected list of one node, through their public calls.
struct ChildList {
    const char* name;
    std::function<void(ProtectedNode*, Node*)> add;
    std::function<void(ProtectedNode*, Node*)> remove;
    std::function<void(ProtectedNode*)> removeAll;
    // Returns the live list by reference, so reading it after the removal shows what is left.
    std::function<const lark::Vector<Node*>&(ProtectedNode*)> children;
};

// Two entries, so every case runs once on the ordinary list and once on the protected one; both
// removal lambdas pass true as the second argument, and the expected logs include "cleanup" for
// every child that leaves.
const ChildList kLists[] = {
    {"ordinary", [](ProtectedNode* node, Node* child) { node->addChild(child); },
     [](ProtectedNode* node, Node* child) { node->removeChild(child, true); },
     [](ProtectedNode* node) { node->removeAllChildren(); },
     [](ProtectedNode* node) -> const lark::Vector<Node*>& { return node->getChildren(); }},
    {"protected", [](ProtectedNode* node, Node* child) { node->addProtectedChild(child); },
     [](ProtectedNode* node, Node* child) { node->removeProtectedChild(child, true); },
     [](ProtectedNode* node) { node->removeAllProtectedChildren(); },
     [](ProtectedNode* node) -> const lark::Vector<Node*>& { return node->getProtectedChildren(); }},
};

// A running node with the children a, b, c and d in one of its lists, each
// held by the list alone (a child that leaves is freed at once, so that a
// removal touching it afterwards shows under the address sanitizer). b's exit
// changes the list once; then b, or every child, is removed. Whatever leaves
// the list must have exited and been cleaned up exactly once, with its parent
// cleared; whatever stays must be untouched, attached and running. A child
// that an exit adds while every child is being removed stays.
TEST(ChildListRemovalTest, AnExitThatChangesTheListLosesAndRepeatsNothing) {
    using Children = std::map<std::string, Probe*>;
    // exitOfB runs inside b's exit callback; both staying lists give labels in the order the list
    // must hold them afterwards.
    struct Case {
        const char* name;
        std::function<void(const ChildList&, ProtectedNode*, Children&, Log*)> exitOfB;
        std::vector<std::string> stayingAfterRemovingB;
        std::vector<std::string> stayingAfterRemovingAll;
    };
    const Case cases[] = {
        {"removes an earlier sibling",
         [](const ChildList& list, ProtectedNode* node, Children& children, Log*) {
             list.remove(node, children["a"]);
         },
         {"c", "d"},
         {}},
        {"removes a later sibling",
         [](const ChildList& list, ProtectedNode* node, Children& children, Log*) {
             list.remove(node, children["c"]);
         },
         {"a", "d"},
         {}},
        {"removes the last sibling",
         [](const ChildList& list, ProtectedNode* node, Children& children, Log*) {
             list.remove(node, children["d"]);
         },
         {"a", "c"},
         {}},
        {"removes all the others",
         [](const ChildList& list, ProtectedNode* node, Children&, Log*) { list.removeAll(node); },
         {},
         {}},
        {"removes the exiting child itself",
         [](const ChildList& list, ProtectedNode* node, Children& children, Log*) {
             list.remove(node, children["b"]);
         },
         {"a", "c", "d"},
         {}},
        {"adds a sibling",
         [](const ChildList& list, ProtectedNode* node, Children& children, Log* log) {
             // e goes into children before it is added, so the log check below also covers it; the
             // release after adding leaves the list as its only owner, as with a to d.
             auto* e = new Probe(log, "e");
             children["e"] = e;
             list.add(node, e);
             e->release();
         },
         {"a", "c", "d", "e"},
         {"e"}},
    };

    DirectorHarness harness;
    for (const ChildList& list : kLists) {
        for (const Case& c : cases) {
            // false removes b alone; true removes every child.
            for (bool all : {false, true}) {
                SCOPED_TRACE(std::string(list.name) + " list, b's exit " + c.name +
                             (all ? ", removing all" : ", removing b"));
                Log log;
                auto* node = new ProtectedNode();
                // Entering the node by hand makes it running, so each child added afterwards
                // enters at once.
                node->onEnter();
                node->onEnterTransitionFinished();
                Children children;
                for (const char* label : {"a", "b", "c", "d"}) {
                    auto* child = new Probe(&log, label);
                    list.add(node, child);
                    // After this release the list holds the only reference, so a child that leaves
                    // is freed at once.
                    child->release();
                    children[label] = child;
                }
                bool changed = false;
                // The changed flag lets the case's change happen on the callback's first call
                // only, even if b's exit callback fires again.
                children["b"]->setOnExitCallback([&] {
                    if (!changed) {
                        changed = true;
                        c.exitOfB(list, node, children, &log);
                    }
                });
                // Dropping the setup entries means only the removal's events are compared; e's
                // "enter" and "entered" are logged during the removal, so they stay in the log.
                log.clear();

                if (all) {
                    list.removeAll(node);
                } else {
                    list.remove(node, children["b"]);
                }

                const std::vector<std::string>& staying =
                    all ? c.stayingAfterRemovingAll : c.stayingAfterRemovingB;
                std::vector<std::string> stayed;
                // The static_cast holds because only Probes are ever added to these lists.
                for (Node* child : list.children(node)) {
                    auto* probe = static_cast<Probe*>(child);
                    stayed.push_back(probe->label());
                    EXPECT_EQ(probe->getParent(), node) << probe->label();
                    EXPECT_TRUE(probe->isRunning()) << probe->label();
                }
                EXPECT_EQ(stayed, staying);
                // Only the labels are read here; the pointers of children that left are already
                // freed.
                for (const auto& entry : children) {
                    const std::string& label = entry.first;
                    Log events;
                    for (const std::string& line : log) {
                        // Matching the label plus a space keeps one label from matching the lines
                        // of another label that begins with it.
                        if (line.compare(0, label.size() + 1, label + " ") == 0) {
                            events.push_back(line.substr(label.size() + 1));
                        }
                    }
                    const bool stays = std::find(staying.begin(), staying.end(), label) != staying.end();
                    Log expected;
                    if (label == "e") {
                        expected = {"enter", "entered"};
                    }
                    // A leaver must show exactly these four steps in this order, so a missing or
                    // repeated exit or cleanup fails the comparison.
                    if (!stays) {
                        expected.insert(expected.end(), {"exiting", "exit", "cleanup", "freed"});
                    }
                    EXPECT_EQ(events, expected) << label;
                }

                // The staying children exit with the node before its last reference is dropped;
                // log is declared earlier in this scope, so it is still alive when their
                // destructors write to it.
                node->onExitTransitionStarted();
                node->onExit();
                node->release();
            }
        }
    }
}

} // namespace
