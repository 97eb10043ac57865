#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <string>

/// The least address space (ulimit -v, RLIMIT_AS) the program runs its
/// screens in. Below it the GL driver dies in its shader compiler or its
/// rasterizer's threads, libVLC's decoders or the C library's arenas cannot
/// start, most of them one or more per processor the process runs on: by a
/// signal, or an abort, often without a word. Measured with the release
/// program driven from the intro to a playing video screen and back under
/// Xvfb, held to 2, 4 and 8 processors: it ran from about 1200 MB plus 125
/// MB a processor and failed below; these figures add a quarter to that.
class AddressSpaceLimit {
public:
    static constexpr uint64_t kBaseBytes = uint64_t(1500) << 20;
    static constexpr uint64_t kPerProcessorBytes = uint64_t(160) << 20;

    /// The least address space for a process that runs on `processors`.
    static uint64_t leastFor(unsigned processors);
    /// The processors this process may run on (its affinity), at least 1.
    static unsigned processors();
    /// Why a limit of `limit` bytes (RLIM_INFINITY: none) is too small on
    /// `processors`, as one line; empty when it is enough.
    static std::string refusal(rlim_t limit, unsigned processors);
    /// Judges this process's own limit: false, after that line, when it is
    /// too small for the screens.
    static bool allowsTheScreens();
};
