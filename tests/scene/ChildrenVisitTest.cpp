#include "scene/ChildrenVisit.h"
#include "core/Director.h"
#include "core/Vector.h"
#include "scene/Node.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lark::ChildrenVisit;
using lark::Mat4;
using lark::Node;
using lark::test::DirectorHarness;

using Log = std::vector<std::string>;

// Records that it was visited, and may add a node to a list while visited.
class Probe : public Node {
public:
    Probe(Log* log, std::string label, int32_t z) : _log(log), _label(std::move(label)) {
        storeLocalZOrder(z);
    }
    void visit(lark::Renderer*, const Mat4&, uint32_t) override {
        _log->push_back(_label);
        if (grow) {
            grow->pushBack(added);
        }
    }
    lark::Vector<Node*>* grow = nullptr;
    Node* added = nullptr;

private:
    Log* _log;
    std::string _label;
};

class ChildrenVisitTest : public ::testing::Test {
protected:
    Probe* make(const std::string& label, int32_t z) {
        auto* probe = new Probe(&log, label, z);
        owned.push_back(probe);
        return probe;
    }
    template <typename List> void around(const List& list) {
        ChildrenVisit::around(list, nullptr, Mat4::IDENTITY, 0, [this] { log.push_back("self"); });
    }
    void TearDown() override {
        for (Node* node : owned) {
            node->release();
        }
    }
    DirectorHarness harness;
    Log log;
    std::vector<Node*> owned;
};

// The list is taken in its order, as sorted: the children below zero from its
// start, then what lies between, then the rest, whatever their z.
TEST_F(ChildrenVisitTest, ChildrenBelowZeroThenSelfThenTheRest) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int32_t>> children;
        Log visited;
    };
    const Case cases[] = {
        {"no children", {}, {"self"}},
        {"only below zero", {{"a", -2}, {"b", -1}}, {"a", "b", "self"}},
        {"zero goes after", {{"a", 0}, {"b", 3}}, {"self", "a", "b"}},
        {"both sides", {{"a", -5}, {"b", -1}, {"c", 0}, {"d", 2}}, {"a", "b", "self", "c", "d"}},
        {"a negative child after the first other one waits for it",
         {{"a", -1}, {"b", 1}, {"c", -1}},
         {"a", "self", "b", "c"}},
        {"more children than the fetch-ahead distance",
         {{"a", -1},
          {"b", 0},
          {"c", 0},
          {"d", 0},
          {"e", 0},
          {"f", 0},
          {"g", 0},
          {"h", 0},
          {"i", 0},
          {"j", 0}},
         {"a", "self", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lark::Vector<Node*> children;
        for (const auto& [label, z] : c.children) {
            children.pushBack(make(label, z));
        }
        log.clear();
        around(children);
        EXPECT_EQ(log, c.visited);
    }
}

// A single node, which may be missing, goes before or after by its own z.
TEST_F(ChildrenVisitTest, OneChildByItsZ) {
    around(ChildrenVisit::OneChild{nullptr});
    EXPECT_EQ(log, (Log{"self"}));
    log.clear();
    around(ChildrenVisit::OneChild{make("below", -1)});
    EXPECT_EQ(log, (Log{"below", "self"}));
    log.clear();
    around(ChildrenVisit::OneChild{make("above", 0)});
    EXPECT_EQ(log, (Log{"self", "above"}));
}

// A child that adds to the list while it is visited: the walk goes on over
// the grown list (the storage may have moved) and reaches the new child.
TEST_F(ChildrenVisitTest, AListThatGrowsDuringTheWalk) {
    lark::Vector<Node*> children;
    Probe* first = make("first", 0);
    first->grow = &children;
    first->added = make("added", 0);
    children.pushBack(first);
    around(children);
    EXPECT_EQ(log, (Log{"self", "first", "added"}));
}

} // namespace
