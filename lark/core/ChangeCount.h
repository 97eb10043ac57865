#pragma once

#include <cstdint>

namespace lark {

/// A count of one kind of change (a delegate set, a navigation begun, the
/// focus moved, a load started) that a caller marks before a call out and
/// compares after it: a call that made such a change ends, or replaced,
/// what the caller was doing. For an owner that cannot be held or asked
/// directly (a delegate that is no Ref, a static state), and for a job
/// whose answers arrive later and must still be the job's (the mark travels
/// with the request).
///     const ChangeCount::Mark mark = _navigations.mark();
///     delegate->shouldStartLoad(this, url, type);
///     if (_navigations.changedSince(mark)) { return; }
class ChangeCount {
public:
    using Mark = uint64_t;

    /// Counts one change; answers the mark it leaves.
    Mark note() { return ++_count; }
    /// The mark now, to compare after a call.
    Mark mark() const { return _count; }
    /// Whether a change was counted since the mark was taken.
    bool changedSince(Mark mark) const { return _count != mark; }

private:
    Mark _count = 0;
};

} // namespace lark
