#pragma once

#include <vector>

namespace lark::test {

/// Every file descriptor this process may open in use, for a test of what a
/// call does when none is free: the soft limit is lowered to 64 and filled
/// with copies of descriptor 0. Meant for a child process (statusOfChild):
/// the limit stays lowered after release().
class UsedUpDescriptors {
public:
    UsedUpDescriptors();
    ~UsedUpDescriptors() { release(); }
    UsedUpDescriptors(const UsedUpDescriptors&) = delete;
    UsedUpDescriptors& operator=(const UsedUpDescriptors&) = delete;

    /// Whether no descriptor is free now.
    bool usedUp() const { return _usedUp; }
    /// Frees the descriptors taken.
    void release();

private:
    std::vector<int> _taken;
    bool _usedUp = false;
};

} // namespace lark::test
