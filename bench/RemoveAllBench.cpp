// Removing every child of a running node: removeAllChildrenWithCleanup on a
// node that has entered, with 1,000 and 10,000 children that have entered
// too (each child's exit calls, cleanup and parent cleared, then let go), and
// beside it in the same run the floor: the same children let go from a list
// alone (lark::Vector::clear), with nothing called on them.
//
// Each run builds the children afresh (not timed), then times one removal.
// Reported per size: the median, least and most of the runs in microseconds,
// the floor's median, and the removal's cost per child against the floor's.
//
// Usage: RemoveAllBench [runs [children ...]] (default 15 runs of 1,000 and
// 10,000 children).

#include "core/Director.h"
#include "core/Vector.h"
#include "scene/Node.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double microsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// A node of the engine's class with nothing of its own: what a node of the
// engine costs to remove.
class PlainNode : public lark::Node {};

struct Figures {
    double median;
    double least;
    double most;
};

Figures figuresOf(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times.back()};
}

double timeRemoval(int children) {
    auto* parent = new PlainNode();
    parent->onEnter();
    for (int i = 0; i < children; ++i) {
        auto* child = new PlainNode();
        parent->addChild(child);
        child->release();
    }
    const Clock::time_point start = Clock::now();
    parent->removeAllChildrenWithCleanup(true);
    const double micros = microsSince(start);
    parent->onExit();
    parent->release();
    return micros;
}

double timeFloor(int children) {
    lark::Vector<lark::Node*> list;
    list.reserve(static_cast<size_t>(children));
    for (int i = 0; i < children; ++i) {
        auto* child = new PlainNode();
        list.pushBack(child);
        child->release();
    }
    const Clock::time_point start = Clock::now();
    list.clear();
    return microsSince(start);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) {
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    }
    if (sizes.empty()) {
        sizes = {1000, 10000};
    }
    lark::Director::getInstance();
    std::printf("children  removal median (least-most) us  floor median us  per child: removal / floor\n");
    for (int size : sizes) {
        // One of each first, untimed: the node area and the caches warm.
        timeRemoval(size);
        timeFloor(size);
        std::vector<double> removals;
        std::vector<double> floors;
        for (int run = 0; run < runs; ++run) {
            removals.push_back(timeRemoval(size));
            floors.push_back(timeFloor(size));
        }
        const Figures removal = figuresOf(removals);
        const Figures floor = figuresOf(floors);
        std::printf("%8d  %10.1f (%.1f-%.1f)  %15.1f  %10.2f\n", size, removal.median, removal.least,
                    removal.most, floor.median, removal.median / floor.median);
    }
    return 0;
}
