#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace lark {

/// One segment of a node's name path: a regular expression of the
/// ECMAScript grammar that a whole name must match, byte by byte, as
/// std::regex_match would in the "C" locale.
///
/// The expression is compiled into an automaton that a match runs over the
/// name once, keeping every state the name can be in at each byte: no
/// backtracking and no recursion over the name, so that the time is bounded
/// by the name's length times the expression's size, whatever either holds,
/// and a name of any length takes no more stack than a short one. The price
/// is what needs backtracking: back-references and lookaheads are refused,
/// as are groups nested deeper than kMaxDepth and expressions whose
/// automaton would be larger than kMaxStates (a counted repetition is made
/// of copies of what it repeats).
class NamePattern {
public:
    static constexpr size_t kMaxDepth = 64;
    static constexpr size_t kMaxStates = 4096;

    /// Compiles `expression`. False when it is not a valid expression, or
    /// is one refused above; `why` (when given) then says which.
    bool compile(const std::string& expression, std::string* why = nullptr);
    /// Whether the whole of `name` matches; false before a compile succeeded.
    bool matches(const std::string& name) const;

private:
    enum class Op : uint8_t { Byte, Any, Set, Split, Jump, Begin, End, WordBoundary, NotWordBoundary, Match };
    struct State {
        explicit State(Op o) : op(o) {}
        Op op;
        uint8_t byte = 0;
        uint32_t x = 0; ///< the set's index; the jump's (or the split's first) target
        uint32_t y = 0; ///< the split's second target
    };
    class Parser;

    /// Adds `pc` and every state it reaches without reading a byte, at
    /// position `at` of `name`, to `list` (those that read a byte, or Match).
    void addFollowing(uint32_t pc, const std::string& name, size_t at, std::vector<uint32_t>& list) const;

    std::vector<State> _states;
    std::vector<std::bitset<256>> _sets;
    // Scratch of matches, kept between them.
    mutable std::vector<uint32_t> _current;
    mutable std::vector<uint32_t> _next;
    mutable std::vector<uint32_t> _pending;
    mutable std::vector<uint64_t> _seenAt;
    mutable uint64_t _generation = 0;
};

} // namespace lark
