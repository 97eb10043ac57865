#pragma once

namespace lark {

/// The signal of the process's file-size limit (RLIMIT_FSIZE, `ulimit -f`).
/// A write that would take a file past the limit raises SIGXFSZ, whose
/// default action ends the process with a core dump. The engine's writers
/// (the picture cache, settings files, captured frames) report a failed
/// write as a failure and leave no partial file, so a program on the engine
/// ignores the signal: the write then fails with EFBIG like a write to a full
/// disk. The disposition is the whole process's.
class FileSizeLimitSignal {
public:
    /// Ignores SIGXFSZ when its disposition is the default; a handler the
    /// program installed stays, and so does an ignore inherited from the
    /// parent. Call it before any thread writes a file. False, with the
    /// reason logged, when the disposition cannot be read or set.
    static bool ignoreIfDefault();
};

} // namespace lark
