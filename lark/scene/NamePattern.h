#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace lark {

/// One segment of a node's name path: a regular expression of the
/// ECMAScript grammar as the C++ standard gives it to std::regex (with the
/// bracket's "[[:alpha:]]", "[[=a=]]" and "[[.a.]]"), which a whole name
/// must match, byte by byte, in the "C" locale. Where GCC's standard
/// library (libstdc++) reads an expression otherwise, this follows the
/// grammar, so std::regex_match there may answer differently:
/// - "\cX" is the control character of the letter X (its code modulo 32:
///   "\cA" and "\ca" are U+0001), also in a bracket; libstdc++ reads the
///   letter X itself.
/// - "\c" not followed by a letter ("\c1", or at the end) is refused;
///   libstdc++ reads "\c1" as "1".
/// - "[[.x.]]" is the one character x, whatever it is ("[[.-.]]"), and a
///   longer name is refused; libstdc++ takes the POSIX names of characters
///   ("[[.hyphen.]]", "[[.space.]]") and refuses some single characters
///   ("[[.-.]]", "[[.1.]]").
/// - What needs backtracking is refused (below); libstdc++ matches it.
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
