#include "core/ComponentContainer.h"
#include "core/Component.h"
#include "core/Director.h"
#include "core/RetainGuard.h"
#include "core/Scheduler.h"
#include "scene/Node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// A component's exit that holds its owner, as a call out holds what it
// uses, while the owner is being destroyed: letting go of the hold does not
// destroy the owner a second time.
TEST_F(ComponentContainerTest, AnExitThatHoldsADyingOwnerLetsItGoOnce) {
    class Holding : public Component {
    public:
        Holding() { _name = "holding"; }
        void onExit() override {
            const lark::RetainGuard hold(getOwner());
            ++exits;
        }
        int exits = 0;
    };
    auto* node = new CountingNode();
    auto* component = new Holding();
    EXPECT_TRUE(node->addComponent(component));
    node->release();
    EXPECT_EQ(component->exits, 1);
    component->release();
}

// A destructor lets nothing out: a component whose exit throws as its node
// is destroyed has made its one exit, and the other components still exit.
TEST_F(ComponentContainerTest, AnExitThatThrowsAsItsNodeIsDestroyedLetsTheOthersExit) {
    struct Refused {};
    class Throwing : public Component {
    public:
        Throwing() { _name = "throwing"; }
        void onExit() override {
            ++exits;
            throw Refused{};
        }
        int exits = 0;
    };
    auto* node = new CountingNode();
    auto* throwing = new Throwing();
    Probe* a = make("a");
    Probe* b = make("b");
    EXPECT_TRUE(node->addComponent(a));
    EXPECT_TRUE(node->addComponent(throwing));
    EXPECT_TRUE(node->addComponent(b));
    journal.clear();
    node->release();
    EXPECT_EQ(throwing->exits, 1);
    std::sort(journal.begin(), journal.end());
    EXPECT_EQ(journal, (std::vector<std::string>{"a exit owned", "b exit owned"}));
    EXPECT_EQ(throwing->getOwner(), nullptr);
    EXPECT_EQ(a->getOwner(), nullptr);
    EXPECT_EQ(b->getOwner(), nullptr);
    throwing->release();
}

// Components whose calls change the container, or the owner, while it walks
// them: a table of cases, each checked against what must hold after it.

// A component that counts its calls and runs a hook from each.
class Scripted : public Component {
public:
    explicit Scripted(const std::string& name) { _name = name; }
    void onEnter() override {
        ++enters;
        run(enterHook);
    }
    void onExit() override {
        ++exits;
        run(exitHook);
    }
    void update(float) override {
        ++updates;
        run(updateHook);
    }
    std::function<void()> enterHook;
    std::function<void()> exitHook;
    std::function<void()> updateHook;
    int enters = 0;
    int exits = 0;
    int updates = 0;

private:
    void run(const std::function<void()>& hook) {
        if (hook) {
            const std::function<void()> copy = hook;
            copy();
        }
    }
};

// An owner that says when it goes, and counts its scheduled updates.
class Owner : public lark::Node {
public:
    explicit Owner(bool* gone) : _gone(gone) {}
    ~Owner() override { *_gone = true; }
    void update(float) override { ++ticks; }
    int ticks = 0;

private:
    bool* _gone;
};

struct Thrown {};

// Three components "a", "b" and "c" on an owner that its parent alone holds.
struct ComponentRig {
    ComponentRig() {
        parent = new lark::Node();
        owner = new Owner(&ownerGone);
        parent->addChild(owner);
        owner->release();
        for (const char* name : {"a", "b", "c"}) {
            Scripted* component = fresh(name);
            EXPECT_TRUE(owner->addComponent(component));
        }
    }
    ~ComponentRig() {
        for (Scripted* component : all) {
            component->enterHook = component->exitHook = component->updateHook = nullptr;
        }
        parent->release();
        for (Scripted* component : all) {
            component->release();
        }
    }
    // A component held by the rig, not yet added.
    Scripted* fresh(const std::string& name) {
        all.push_back(new Scripted(name));
        return all.back();
    }
    Scripted* operator[](const std::string& name) const {
        for (Scripted* component : all) {
            if (component->getName() == name) {
                return component;
            }
        }
        return nullptr;
    }

    lark::Node* parent = nullptr;
    Owner* owner = nullptr;
    bool ownerGone = false;
    std::vector<Scripted*> all;
};

// What must hold between calls: each component the owner keeps entered once
// more than it exited, is owned and held by the map; every other one exited
// as often as it entered and has no owner. Answers the kept ones, sorted.
std::vector<std::string> expectPaired(const ComponentRig& rig) {
    std::vector<std::string> kept;
    for (Scripted* component : rig.all) {
        SCOPED_TRACE(component->getName());
        const bool here = !rig.ownerGone && rig.owner->getComponent(component->getName()) == component;
        EXPECT_EQ(component->enters - component->exits, here ? 1 : 0) << "entered and exited unpaired";
        EXPECT_EQ(component->getOwner(), here ? rig.owner : nullptr);
        EXPECT_EQ(component->getReferenceCount(), here ? 2u : 1u);
        if (here) {
            kept.push_back(component->getName());
        }
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

struct ComponentCase {
    const char* name;
    std::function<void(ComponentRig&)> arrange;
    std::function<void(ComponentRig&)> act;
    // The components the owner keeps, sorted.
    std::function<std::vector<std::string>(const ComponentRig&)> staying;
    bool ownerGoes;
};

TEST(ComponentContainerCallOuts, CallsThatChangeTheContainerLeaveItSound) {
    lark::Scheduler* scheduler = lark::Director::getInstance()->getScheduler();
    auto removes = [](ComponentRig& r, const std::string& name) {
        return [&r, name] { r.owner->removeComponent(name); };
    };
    auto none = [](const ComponentRig&) { return std::vector<std::string>{}; };
    auto bAndC = [](const ComponentRig&) { return std::vector<std::string>{"b", "c"}; };
    const ComponentCase cases[] = {
        {"every exit removes the next one's while all are removed",
         [&](ComponentRig& r) {
             r["c"]->exitHook = removes(r, "a");
             r["a"]->exitHook = removes(r, "b");
             r["b"]->exitHook = removes(r, "c");
         },
         [](ComponentRig& r) { r.owner->removeAllComponents(); }, none, false},
        {"an exit removes its own component again",
         [&](ComponentRig& r) { r["a"]->exitHook = removes(r, "a"); },
         [](ComponentRig& r) { EXPECT_TRUE(r.owner->removeComponent("a")); }, bAndC, false},
        {"an exit removes every component",
         [](ComponentRig& r) { r["a"]->exitHook = [&r] { r.owner->removeAllComponents(); }; },
         [](ComponentRig& r) { EXPECT_TRUE(r.owner->removeComponent(r["a"])); }, none, false},
        {"an exit adds enough components to grow the map",
         [](ComponentRig& r) {
             r["a"]->exitHook = [&r] {
                 for (int i = 0; i < 40; ++i) {
                     EXPECT_TRUE(r.owner->addComponent(r.fresh("n" + std::to_string(i))));
                 }
             };
         },
         [](ComponentRig& r) {
             EXPECT_TRUE(r.owner->removeComponent("a"));
             for (int i = 0; i < 40; ++i) {
                 EXPECT_TRUE(r.owner->removeComponent("n" + std::to_string(i)));
             }
         },
         bAndC, false},
        {"an exit adds its component back while all are removed",
         [](ComponentRig& r) { r["b"]->exitHook = [&r] { EXPECT_TRUE(r.owner->addComponent(r["b"])); }; },
         [](ComponentRig& r) { r.owner->removeAllComponents(); },
         [](const ComponentRig&) { return std::vector<std::string>{"b"}; }, false},
        {"an exit lets go of the owner",
         [](ComponentRig& r) { r["a"]->exitHook = [&r] { r.owner->removeFromParent(); }; },
         [](ComponentRig& r) {
             EXPECT_TRUE(r.owner->removeComponent("a"));
             EXPECT_TRUE(r.ownerGone);
         },
         none, true},
        {"an exit lets go of the owner while all are removed",
         [](ComponentRig& r) { r["b"]->exitHook = [&r] { r.owner->removeFromParent(); }; },
         [](ComponentRig& r) { r.owner->removeAllComponents(); }, none, true},
        {"an enter lets go of the owner, which exits every component",
         [](ComponentRig& r) {
             r.fresh("d")->enterHook = [&r] {
                 r.owner->removeFromParent();
                 EXPECT_FALSE(r.ownerGone) << "held through the enter";
             };
         },
         [](ComponentRig& r) { EXPECT_TRUE(r.owner->addComponent(r["d"])); }, none, true},
        {"an update removes the components after it and the one before it",
         [](ComponentRig& r) {
             for (const char* name : {"a", "b", "c"}) {
                 r[name]->updateHook = [&r, name] {
                     for (const char* other : {"a", "b", "c"}) {
                         if (std::string(other) != name) {
                             r.owner->removeComponent(other);
                         }
                     }
                 };
             }
         },
         [](ComponentRig& r) {
             r.owner->Node::update(0.1f);
             EXPECT_EQ(r["a"]->updates + r["b"]->updates + r["c"]->updates, 1)
                 << "the removed update no more";
         },
         // The first to update removes the others before their turn.
         [](const ComponentRig& r) {
             for (const char* name : {"a", "b", "c"}) {
                 if (r[name]->updates == 1) {
                     return std::vector<std::string>{name};
                 }
             }
             return std::vector<std::string>{};
         },
         false},
        {"an update lets go of the owner",
         [](ComponentRig& r) { r["a"]->updateHook = [&r] { r.owner->removeFromParent(); }; },
         [](ComponentRig& r) {
             r.owner->Node::update(0.1f);
             EXPECT_EQ(r["a"]->updates + r["b"]->updates + r["c"]->updates, 3);
         },
         none, true},
        {"an exit throws while one is removed",
         [](ComponentRig& r) { r["a"]->exitHook = [] { throw Thrown{}; }; },
         [](ComponentRig& r) { EXPECT_THROW(r.owner->removeComponent("a"), Thrown); }, bAndC, false},
        {"an exit throws while all are removed",
         [](ComponentRig& r) { r["b"]->exitHook = [] { throw Thrown{}; }; },
         [scheduler](ComponentRig& r) {
             scheduler->scheduleUpdate(r.owner, 0, false);
             EXPECT_THROW(r.owner->removeAllComponents(), Thrown);
             // Those after the throwing one stay, as if the others alone
             // had been removed; removing all again exits them once.
             const std::vector<std::string> kept = expectPaired(r);
             EXPECT_EQ(std::count(kept.begin(), kept.end(), "b"), 0);
             r["b"]->exitHook = nullptr;
             r.owner->removeAllComponents();
             scheduler->update(0.1f);
             EXPECT_EQ(r.owner->ticks, 0) << "the per-frame update stopped";
         },
         none, false},
        {"an update throws",
         [](ComponentRig& r) {
             r["a"]->updateHook = [&r] {
                 r.owner->removeComponent("a");
                 throw Thrown{};
             };
         },
         [](ComponentRig& r) { EXPECT_THROW(r.owner->Node::update(0.1f), Thrown); }, bAndC, false},
    };
    for (const ComponentCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComponentRig rig;
        c.arrange(rig);
        c.act(rig);
        EXPECT_EQ(rig.ownerGone, c.ownerGoes);
        EXPECT_EQ(expectPaired(rig), c.staying(rig));
    }
}

} // namespace
