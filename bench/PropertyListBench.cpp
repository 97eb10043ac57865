// How reading a property list grows with its size, in this thread's
// processor time (the least of three tries, so that other work on a busy
// machine hardly counts):
//
//     PropertyListBench
//
// A list of n objects against eight lists of n/8 read in the same run: a
// reader that stays linear costs about 1 times as much, a quadratic one
// about 8 times (an array read by index once took a minute). And the largest
// text dictionary the reader's cap allows, whose keys all share one hash in
// libplist's parser (its slowest dictionary), against the binary dictionary
// of 100,000 keys. Exits 1 when a target is missed.

#include "platform/PropertyList.h"
#include "platform/PropertyListGuard.h"
#include "support/PropertyListBytes.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

using lark::PropertyList;
using lark::PropertyListGuard;

// Targets: a whole list within 3 times its eight eighths; the colliding text
// dictionary within 5 times the binary one.
constexpr double kLinearTarget = 3.0;
constexpr double kCollidingTarget = 5.0;

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Processor time for reading `bytes` `times` times over, the least of three tries.
double readCost(const std::string& bytes, bool asVector, int times) {
    double least = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double start = cpuSeconds();
        for (int i = 0; i < times; ++i) {
            if (asVector) {
                lark::ValueVector vector;
                PropertyList::readVector(bytes.data(), bytes.size(), vector);
            } else {
                lark::ValueMap map;
                PropertyList::readMap(bytes.data(), bytes.size(), map);
            }
        }
        least = std::min(least, cpuSeconds() - start);
    }
    return least;
}

bool report(const char* what, double measured, double comparator, double target) {
    const double ratio = measured / comparator;
    std::printf("%-58s %8.1f ms against %8.1f ms: %5.2f times (target %.1f) %s\n", what, 1000 * measured,
                1000 * comparator, ratio, target, ratio <= target ? "yes" : "MISSED");
    return ratio <= target;
}

} // namespace

int main() {
    constexpr uint32_t kItems = 200000;
    using namespace lark::test;
    bool met = true;
    met &=
        report("an array of 200,000 references, against 8 of 25,000", readCost(binaryArray(kItems), true, 1),
               readCost(binaryArray(kItems / 8), true, 8), kLinearTarget);
    const std::string dict = binaryDict(kItems / 2);
    met &= report("a dictionary of 100,000 keys, against 8 of 12,500", readCost(dict, false, 1),
                  readCost(binaryDict(kItems / 16), false, 8), kLinearTarget);
    const std::string text = xmlDict((PropertyListGuard::kMaxTextObjects - 3) / 2);
    met &= report("the largest colliding text dictionary, against the binary", readCost(text, false, 1),
                  readCost(dict, false, 1), kCollidingTarget);
    return met ? 0 : 1;
}
