#include "core/ComponentContainer.h"
#include "core/Component.h"
#include "core/Director.h"
#include "core/Scheduler.h"
#include "scene/Node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using lark::Component;
using lark::ComponentContainer;

// A named component that records its calls in a shared journal, with
// whether it had an owner at the time (and the owner's reference count
// during an update).
class Probe : public Component {
public:
    Probe(const std::string& name, std::vector<std::string>* journal) : _journal(journal) { _name = name; }
    void onEnter() override {
        Component::onEnter();
        _journal->push_back(_name + " enter" + ownerText());
    }
    void onExit() override {
        Component::onExit();
        _journal->push_back(_name + " exit" + ownerText());
    }
    void update(float delta) override {
        Component::update(delta);
        std::string count = getOwner() ? " count " + std::to_string(getOwner()->getReferenceCount()) : "";
        _journal->push_back(_name + " update " + std::to_string(delta) + count);
    }

private:
    std::string ownerText() const { return getOwner() ? " owned" : ""; }
    std::vector<std::string>* _journal;
};

// A node that counts its scheduled per-frame updates.
class CountingNode : public lark::Node {
public:
    void update(float delta) override { ++updates; }
    int updates = 0;
};

class ComponentContainerTest : public testing::Test {
protected:
    Probe* make(const std::string& name) {
        probes.push_back(new Probe(name, &journal));
        return probes.back();
    }
    void TearDown() override {
        for (Probe* p : probes) {
            p->release();
        }
    }

    std::vector<std::string> journal;
    std::vector<Probe*> probes;
};

TEST_F(ComponentContainerTest, AddRefusesATakenName) {
    ComponentContainer container(nullptr);
    EXPECT_TRUE(container.isEmpty());
    EXPECT_EQ(container.get("a"), nullptr);

    Probe* first = make("a");
    Probe* second = make("a");
    EXPECT_TRUE(container.add(first));
    EXPECT_EQ(first->getReferenceCount(), 2u);
    EXPECT_FALSE(container.add(second));
    EXPECT_EQ(second->getReferenceCount(), 1u);
    EXPECT_EQ(second->getOwner(), nullptr);
    EXPECT_EQ(container.get("a"), first);
    EXPECT_FALSE(container.isEmpty());
    EXPECT_FALSE(container.add(nullptr));
    EXPECT_EQ(journal, std::vector<std::string>{"a enter"});
}

TEST_F(ComponentContainerTest, RemovalByNameAndByPointer) {
    ComponentContainer container(nullptr);
    ComponentContainer other(nullptr);
    EXPECT_FALSE(container.remove("a"));
    EXPECT_FALSE(container.remove(make("never")));

    Probe* a = make("a");
    Probe* b = make("b");
    Probe* foreign = make("f");
    container.add(a);
    container.add(b);
    other.add(foreign);
    journal.clear();

    EXPECT_FALSE(container.remove("absent"));
    // A component of another container: true, and nothing changes anywhere.
    EXPECT_TRUE(container.remove(foreign));
    EXPECT_EQ(other.get("f"), foreign);
    EXPECT_EQ(container.get("a"), a);
    EXPECT_EQ(foreign->getReferenceCount(), 2u);
    EXPECT_TRUE(journal.empty());

    EXPECT_TRUE(container.remove("a"));
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(container.get("a"), nullptr);
    EXPECT_TRUE(container.remove(b));
    EXPECT_EQ(b->getReferenceCount(), 1u);
    EXPECT_TRUE(container.isEmpty());
    EXPECT_EQ(journal, (std::vector<std::string>{"a exit", "b exit"}));
}

TEST_F(ComponentContainerTest, RemoveAllOnEmptyContainerAndDestructor) {
    ComponentContainer container(nullptr);
    container.removeAll(); // no map: nothing
    container.visit(0.5f);
    Probe* a = make("a");
    Probe* b = make("b");
    container.add(a);
    container.add(b);
    journal.clear();
    container.removeAll();
    std::sort(journal.begin(), journal.end());
    EXPECT_EQ(journal, (std::vector<std::string>{"a exit", "b exit"}));
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(b->getReferenceCount(), 1u);
    EXPECT_TRUE(container.isEmpty());
    EXPECT_TRUE(container.add(a)); // a new map

    // The destructor only drops the references: no exit.
    journal.clear();
    {
        ComponentContainer gone(nullptr);
        gone.add(b);
        EXPECT_EQ(b->getReferenceCount(), 2u);
    }
    EXPECT_EQ(b->getReferenceCount(), 1u);
    EXPECT_EQ(journal, std::vector<std::string>{"b enter"});
}

// With a real node as the owner: components are owned while they enter and
// exit, the owner is kept alive through a visit, and removeAll stops the
// owner's per-frame update.
TEST_F(ComponentContainerTest, NodeOwnerForwardingAndUpdate) {
    auto* node = new CountingNode();
    lark::Scheduler* scheduler = lark::Director::getInstance()->getScheduler();
    scheduler->scheduleUpdate(node, 0, false);

    // A container that never held a component does not touch the owner.
    {
        ComponentContainer unused(node);
        unused.removeAll();
    }
    scheduler->update(0.1f);
    EXPECT_EQ(node->updates, 1);

    Probe* a = make("a");
    Probe* disabled = make("d");
    disabled->setEnabled(false);
    EXPECT_TRUE(node->addComponent(a));
    EXPECT_TRUE(node->addComponent(disabled));
    EXPECT_FALSE(node->addComponent(make("a")));
    EXPECT_EQ(a->getOwner(), node);
    EXPECT_EQ(node->getComponent("a"), a);
    EXPECT_EQ(node->getComponent("zzz"), nullptr);

    journal.clear();
    node->Node::update(0.25f); // the node's own update visits its components
    std::sort(journal.begin(), journal.end());
    EXPECT_EQ(journal, (std::vector<std::string>{"a update 0.250000 count 2", "d update 0.250000 count 2"}));
    EXPECT_EQ(node->getReferenceCount(), 1u);

    journal.clear();
    EXPECT_TRUE(node->removeComponent("d"));
    EXPECT_EQ(disabled->getOwner(), nullptr);
    EXPECT_FALSE(node->removeComponent("d"));
    node->removeAllComponents();
    EXPECT_EQ(journal, (std::vector<std::string>{"d exit owned", "a exit owned"}));
    EXPECT_EQ(a->getOwner(), nullptr);
    EXPECT_EQ(a->getReferenceCount(), 1u);
    scheduler->update(0.1f);
    EXPECT_EQ(node->updates, 1); // the per-frame update was stopped

    node->release();
}

// A node that goes removes its components as removeAll does (exit while
// still owned, owner cleared, reference dropped, per-frame update stopped)
// before its container is deleted.
TEST_F(ComponentContainerTest, DestroyedNodeExitsItsComponents) {
    auto* node = new CountingNode();
    lark::Scheduler* scheduler = lark::Director::getInstance()->getScheduler();
    scheduler->scheduleUpdate(node, 0, false);
    Probe* a = make("a");
    EXPECT_TRUE(node->addComponent(a));
    journal.clear();

    node->release();
    EXPECT_EQ(journal, std::vector<std::string>{"a exit owned"});
    EXPECT_EQ(a->getOwner(), nullptr);
    EXPECT_EQ(a->getReferenceCount(), 1u);
    scheduler->update(0.1f); // no per-frame entry is left for the dead node
}

} // namespace
