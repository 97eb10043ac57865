#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace lark::test {

/// The seed a randomized test is playing, told if the program ends under it:
/// while the object lives, a sanitizer report that ends the program (a use
/// after free, say) and a `std::terminate` (a throw out of a destructor)
/// first print, on standard error,
///
///     <test>: seed <seed> ended the program; replay it with
///       <replay>
///
/// where `replay` is the command that plays the seed again, in the form the
/// test's seeds call for (`Seeds::replay` for seeds that share nothing,
/// `Seeds::replayFromBatch` for seeds that share a rig). A test makes one
/// around each seed it plays. The line is made when the object is, so that
/// nothing is looked up or allocated while the program dies.
///
/// The handlers are put back when the object goes. One at a time: a second
/// made while one lives stands in for it until it goes.
class SeedInProgress {
public:
    SeedInProgress(const char* test, uint64_t seed, const std::string& replay);
    ~SeedInProgress();
    SeedInProgress(const SeedInProgress&) = delete;
    SeedInProgress& operator=(const SeedInProgress&) = delete;

private:
    static void tellOnDeath();
    [[noreturn]] static void tellOnTerminate();

    std::string _line;
    SeedInProgress* _outer = nullptr;
    std::terminate_handler _previousTerminate = nullptr;
};

} // namespace lark::test
