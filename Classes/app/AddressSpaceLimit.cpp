/*
 * Decides whether the process's RLIMIT_AS leaves room for the screens. leastFor scales a base by
 * the processors counted, and processors reads the affinity mask. refusal compares a limit with
 * that least and words the log line, and allowsTheScreens joins them for the running process.
 */
#include "app/AddressSpaceLimit.h"

#include "core/Log.h"

#include <sched.h>

namespace {

// Beyond this many, the driver's and the decoders' threads stop growing.
constexpr unsigned kMostProcessorsCounted = 32;

std::string mebibytes(uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MB";
}

} // namespace

uint64_t AddressSpaceLimit::leastFor(unsigned processors) {
    // Clamped to 1..32: 0 counts as 1 and 64 as 32, so leastFor(64) is 1500 + 32 × 160 = 6620 MiB.
    const unsigned counted = processors < 1                        ? 1
                             : processors > kMostProcessorsCounted ? kMostProcessorsCounted
                                                                   : processors;
    return kBaseBytes + kPerProcessorBytes * counted;
}

unsigned AddressSpaceLimit::processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // When the mask cannot be read, the least for one processor is used.
    if (sched_getaffinity(0, sizeof(set), &set) != 0) {
        return 1;
    }
    const int count = CPU_COUNT(&set);
    return count < 1 ? 1 : static_cast<unsigned>(count);
}

std::string AddressSpaceLimit::refusal(rlim_t limit, unsigned processors) {
    const uint64_t least = leastFor(processors);
    // RLIM_INFINITY is tested first because it means no limit, not a byte count.
    if (limit == RLIM_INFINITY || uint64_t(limit) >= least) {
        return "";
    }
    // ulimit -v counts KiB; the line rounds the least up to a whole one.
    return "vallorin: the address-space limit (ulimit -v " + std::to_string(uint64_t(limit) >> 10) + ", " +
           mebibytes(limit) + ") is too small: the screens need at least " + mebibytes(least) + " on " +
           std::to_string(processors) + (processors == 1 ? " processor" : " processors") + " (ulimit -v " +
           std::to_string((least + 1023) >> 10) + ")";
}

bool AddressSpaceLimit::allowsTheScreens() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) {
        // A limit that cannot be read lets the screens run rather than stopping the program.
        return true;
    }
    const std::string why = refusal(limit.rlim_cur, processors());
    if (why.empty()) {
        return true;
    }
    lark::log("%s", why.c_str());
    return false;
}
