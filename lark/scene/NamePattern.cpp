/*
 * Compiles one segment of a name path, a regular expression, into a flat list of states and runs
 * it over a whole name without backtracking. Parser reads the text by recursive descent into a
 * tree of terms, pushing each bracket or class escape into _sets as it goes. emit then lays the
 * tree out as states, copying what a counted repetition repeats, into the vectors
 * NamePattern::compile hands it. matches keeps every live state at each byte: addFollowing follows
 * Split, Jump and the assertions without reading, and a byte moves on the states that read it. A
 * generation count stamped in _seenAt lets a state enter a list once per position.
 */
#include "scene/NamePattern.h"

#include <cstring>
#include <utility>

namespace lark {

namespace {

using ByteSet = std::bitset<256>;

// The maximum of a repetition with no upper bound. count() caps every written count at kMaxStates,
// so no written count reaches this value.
constexpr uint32_t kUnbounded = UINT32_MAX;

// The character classes of the "C" locale.
bool isDigit(unsigned c) {
    // Bytes from 0x80 up fall in none of these classes, so "\w" and "[[:alpha:]]" do not take them
    // and "\W" does.
    return c >= '0' && c <= '9';
}
bool isUpper(unsigned c) {
    return c >= 'A' && c <= 'Z';
}
bool isLower(unsigned c) {
    return c >= 'a' && c <= 'z';
}
bool isAlpha(unsigned c) {
    return isUpper(c) || isLower(c);
}
bool isAlnum(unsigned c) {
    return isAlpha(c) || isDigit(c);
}
bool isSpace(unsigned c) {
    // '\t' to '\r' covers tab, newline, vertical tab, form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isGraph(unsigned c) {
    // From '!' to '~': printable and not a space.
    return c > ' ' && c < 0x7F;
}
bool isWord(unsigned c) {
    return isAlnum(c) || c == '_';
}
// Gives 0 to 15 for a hexadecimal digit of either case and -1 for anything else. Both "\x" reading
// and the "xdigit" class rely on the -1.
int hexValue(char c) {
    if (isDigit(static_cast<unsigned char>(c))) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

ByteSet setOf(bool (*member)(unsigned)) {
    // Built by asking the predicate about each of the 256 byte values in turn.
    ByteSet set;
    for (unsigned c = 0; c < 256; ++c) {
        set[c] = member(c);
    }
    return set;
}

// A class of a bracket expression's "[:name:]" (and the letters of the
// class escapes), or false for a name that is none.
bool namedClass(const std::string& name, ByteSet* set) {
    struct Named {
        const char* name;
        bool (*member)(unsigned);
    };
    // The one-letter entries serve the escapes "\d", "\s" and "\w", which escaped() looks up by
    // their lower-case letter.
    static const Named kNamed[] = {
        {"alnum", isAlnum},
        {"alpha", isAlpha},
        {"blank", [](unsigned c) { return c == ' ' || c == '\t'; }},
        {"cntrl", [](unsigned c) { return c < ' ' || c == 0x7F; }},
        {"digit", isDigit},
        {"d", isDigit},
        {"graph", isGraph},
        {"lower", isLower},
        {"print", [](unsigned c) { return c >= ' ' && c < 0x7F; }},
        {"punct", [](unsigned c) { return isGraph(c) && !isAlnum(c); }},
        {"space", isSpace},
        {"s", isSpace},
        {"upper", isUpper},
        {"w", isWord},
        {"xdigit", [](unsigned c) { return hexValue(static_cast<char>(c)) >= 0; }},
    };
    // The comparison is exact and case-sensitive, so "Alpha" names no class.
    for (const Named& named : kNamed) {
        if (name == named.name) {
            *set = setOf(named.member);
            return true;
        }
    }
    return false;
}

} // namespace

// Reads an expression into a tree of terms, then lays the tree out as the
// automaton's states. Only groups recurse, as deep as they nest.
class NamePattern::Parser {
public:
    // The Parser writes straight into the pattern's vectors: sets as classes are read, states as
    // the tree is emitted. The text is held by reference and must outlive the Parser.
    Parser(const std::string& text, std::vector<State>& states, std::vector<ByteSet>& sets)
        : _text(text), _states(states), _sets(sets) {}

    bool compile() {
        size_t root = 0;
        // Example: "a|b" gives a Choice term of two Sequence terms, and root is the index of that
        // Choice.
        if (!alternation(0, &root)) {
            return false;
        }
        // A branch stops at '|' or ')', and alternation consumes each '|', so a byte left here can
        // only be an unmatched ')'.
        if (_at < _text.size()) {
            return fail("a ')' closes no group");
        }
        // The Match state goes last, after the whole tree, so a path that gets through every term
        // reaches it.
        return emit(root) && add(State(Op::Match));
    }

    // Set by fail() to the reason of the first failure; the failing call then returns false up the
    // chain.
    std::string why;

private:
    enum class Kind : uint8_t {
        Byte,
        Any,
        Set,
        Begin,
        End,
        WordBoundary,
        NotWordBoundary,
        Sequence,
        Choice,
        Repeat
    };
    // Which fields count depends on kind: byte for Byte, set (an index into _sets) for Set, min
    // and max for Repeat, and parts for Sequence, Choice and Repeat (a Repeat has one part).
    struct Term {
        explicit Term(Kind k) : kind(k) {}
        Kind kind;
        uint8_t byte = 0;
        uint32_t set = 0;
        uint32_t min = 0;
        uint32_t max = 0;
        std::vector<size_t> parts;
    };

    bool fail(const char* reason) {
        why = reason;
        return false;
    }
    bool atEnd() const { return _at >= _text.size(); }
    char peek() const { return _text[_at]; }
    // Terms refer to each other by index into _terms, and an index stays valid while the vector
    // grows.
    size_t term(Term term) {
        _terms.push_back(std::move(term));
        return _terms.size() - 1;
    }
    size_t setTerm(const ByteSet& set) {
        _sets.push_back(set);
        Term t(Kind::Set);
        // The set's index in _sets is what the Set state later carries in its x field.
        t.set = static_cast<uint32_t>(_sets.size() - 1);
        return term(std::move(t));
    }
    size_t byteTerm(unsigned char byte) {
        Term t(Kind::Byte);
        t.byte = byte;
        return term(std::move(t));
    }

    // alternation: sequence ('|' sequence)*
    bool alternation(size_t depth, size_t* out) {
        // Branches become one Choice term's parts. For example, "ab|c|" has three, the last an
        // empty Sequence that matches the empty string.
        Term choice(Kind::Choice);
        while (true) {
            size_t part = 0;
            if (!sequence(depth, &part)) {
                return false;
            }
            choice.parts.push_back(part);
            if (atEnd() || peek() != '|') {
                break;
            }
            ++_at;
        }
        *out = choice.parts.size() == 1 ? choice.parts.front() : term(std::move(choice));
        return true;
    }

    // sequence: (atom quantifier?)*
    bool sequence(size_t depth, size_t* out) {
        Term sequence(Kind::Sequence);
        // A sequence ends, without consuming it, at the end of the text, at '|' or at ')'. An
        // empty one, as in "()", emits no state and matches without reading.
        while (!atEnd() && peek() != '|' && peek() != ')') {
            size_t part = 0;
            bool assertion = false;
            if (!atom(depth, &part, &assertion)) {
                return false;
            }
            // A repetition may be repeated again ("a**").
            while (true) {
                // Each quantifier wraps the term built so far, so "a{2}*" is Repeat(0, unbounded)
                // of Repeat(2, 2) of 'a'.
                uint32_t min = 0;
                uint32_t max = 0;
                bool quantified = false;
                if (!quantifier(&min, &max, &quantified)) {
                    return false;
                }
                if (!quantified) {
                    break;
                }
                // Only atom marks an assertion, so "^*", "$?" and "\b+" are refused. A group
                // holding one, such as "(^)*", is taken.
                if (assertion) {
                    return fail("an assertion cannot repeat");
                }
                Term repeat(Kind::Repeat);
                repeat.min = min;
                repeat.max = max;
                repeat.parts.push_back(part);
                part = term(std::move(repeat));
            }
            sequence.parts.push_back(part);
        }
        *out = term(std::move(sequence));
        return true;
    }

    // Returns true with quantified left false when no quantifier follows. It returns false only
    // for a malformed '{'.
    bool quantifier(uint32_t* min, uint32_t* max, bool* quantified) {
        if (atEnd()) {
            return true;
        }
        switch (peek()) {
        case '*':
            *min = 0;
            *max = kUnbounded;
            break;
        case '+':
            *min = 1;
            *max = kUnbounded;
            break;
        case '?':
            *min = 0;
            *max = 1;
            break;
        // Takes "{n}", "{n,}" and "{n,m}". "{2,5}" gives min 2 and max 5, "{3}" min and max 3, and
        // "{3,}" min 3 and max kUnbounded.
        case '{': {
            ++_at;
            if (!count(min)) {
                return false;
            }
            *max = *min;
            if (!atEnd() && peek() == ',') {
                ++_at;
                *max = kUnbounded;
                // When '}' follows the comma at once, max stays kUnbounded.
                if (!atEnd() && peek() != '}' && !count(max)) {
                    return false;
                }
            }
            if (atEnd() || peek() != '}') {
                return fail("a '{' is not closed by a '}'");
            }
            // For example, "a{5,2}" is refused here.
            if (*max < *min) {
                return fail("a repetition's maximum is below its minimum");
            }
            break;
        }
        default:
            return true;
        }
        // Steps over the '*', '+', '?' or closing '}'.
        ++_at;
        // A lazy repetition matches the same whole names as a greedy one.
        if (!atEnd() && peek() == '?') {
            ++_at;
        }
        *quantified = true;
        return true;
    }

    // Reads decimal digits and fails on the first partial value above kMaxStates. For example,
    // "{5000}" fails at its fourth digit, which also keeps n far from overflowing.
    bool count(uint32_t* value) {
        if (atEnd() || !isDigit(static_cast<unsigned char>(peek()))) {
            return fail("a '{' holds no count");
        }
        uint64_t n = 0;
        while (!atEnd() && isDigit(static_cast<unsigned char>(peek()))) {
            n = n * 10 + static_cast<uint64_t>(peek() - '0');
            if (n > kMaxStates) {
                return fail("a repetition count is too large");
            }
            ++_at;
        }
        *value = static_cast<uint32_t>(n);
        return true;
    }

    bool atom(size_t depth, size_t* out, bool* assertion) {
        // Called only where sequence saw a byte other than '|' or ')', so peek() has a byte to
        // read. That byte is consumed before the switch.
        const char c = peek();
        ++_at;
        switch (c) {
        case '(':
            return group(depth, out);
        case '[':
            return bracket(out);
        case '\\':
            return escape(out, assertion);
        case '.':
            *out = term(Term(Kind::Any));
            return true;
        case '^':
            *out = term(Term(Kind::Begin));
            *assertion = true;
            return true;
        case '$':
            *out = term(Term(Kind::End));
            *assertion = true;
            return true;
        // A quantifier where an atom is due: at the start of the text, after '|' or after '('.
        case '*':
        case '+':
        case '?':
        case '{':
            return fail("a repetition repeats nothing");
        default:
            *out = byteTerm(static_cast<unsigned char>(c));
            return true;
        }
    }

    bool group(size_t depth, size_t* out) {
        // depth counts the groups around this one, and the outermost group has depth 0 here. So 64
        // nested groups are taken and a 65th is refused.
        if (depth + 1 > kMaxDepth) {
            return fail("groups nest too deep");
        }
        // "(?:...)" is read as a plain group, since nothing is captured anyway.
        if (!atEnd() && peek() == '?') {
            ++_at;
            if (atEnd()) {
                return fail("a group is not closed");
            }
            if (peek() == '=' || peek() == '!') {
                return fail("lookaheads are not taken");
            }
            if (peek() != ':') {
                return fail("a '(?' is followed by neither ':', '=' nor '!'");
            }
            ++_at;
        }
        if (!alternation(depth + 1, out)) {
            return false;
        }
        if (atEnd() || peek() != ')') {
            return fail("a group is not closed");
        }
        ++_at;
        return true;
    }

    bool escape(size_t* out, bool* assertion) {
        // Outside a bracket, "\b" and "\B" are assertions; inside one, bracketElement reads "\b"
        // as the backspace byte.
        if (atEnd()) {
            return fail("the expression ends with a backslash");
        }
        const char c = peek();
        switch (c) {
        case 'b':
            ++_at;
            *out = term(Term(Kind::WordBoundary));
            *assertion = true;
            return true;
        case 'B':
            ++_at;
            *out = term(Term(Kind::NotWordBoundary));
            *assertion = true;
            return true;
        default:
            break;
        }
        // "\1" to "\9" are refused, while "\0" is the NUL byte, read in escaped().
        if (c >= '1' && c <= '9') {
            return fail("back-references are not taken");
        }
        ByteSet set;
        int byte = -1;
        // A byte escape leaves byte at 0 or above and becomes a Byte term. A class escape leaves
        // byte at -1, fills set and becomes a Set term.
        if (!escaped(&set, &byte)) {
            return false;
        }
        *out = byte >= 0 ? byteTerm(static_cast<unsigned char>(byte)) : setTerm(set);
        return true;
    }

    // What follows a backslash, but the assertions and the back-references:
    // a class (into `set`) or one byte (into `byte`).
    bool escaped(ByteSet* set, int* byte) {
        // Called only with a byte after the backslash, since escape and bracketElement check atEnd
        // first.
        const char c = peek();
        ++_at;
        switch (c) {
        case 'd':
        case 'w':
        case 's':
        case 'D':
        case 'W':
        case 'S': {
            // Setting bit 0x20 lowers an ASCII letter, so "\D" looks up "d" and then flips it. The
            // result is every byte but the ten digits, 246 bytes in all.
            const char lower = static_cast<char>(c | 0x20);
            namedClass(std::string(1, lower), set);
            if (c != lower) {
                set->flip();
            }
            return true;
        }
        case 'f':
            *byte = '\f';
            return true;
        case 'n':
            *byte = '\n';
            return true;
        case 'r':
            *byte = '\r';
            return true;
        case 't':
            *byte = '\t';
            return true;
        case 'v':
            *byte = '\v';
            return true;
        case '0':
            *byte = 0;
            return true;
        case 'c':
            // Example: "\cJ" is 74 % 32 = 10, the newline byte.
            if (atEnd() || !isAlpha(static_cast<unsigned char>(peek()))) {
                return fail("a '\\c' is not followed by a letter");
            }
            *byte = peek() % 32;
            ++_at;
            return true;
        case 'x':
        case 'u': {
            const size_t digits = c == 'x' ? 2 : 4;
            int value = 0;
            for (size_t i = 0; i < digits; ++i) {
                const int digit = atEnd() ? -1 : hexValue(peek());
                if (digit < 0) {
                    return fail("a '\\x' or '\\u' has too few hexadecimal digits");
                }
                value = value * 16 + digit;
                ++_at;
            }
            if (value > 0xFF) {
                return fail("a '\\u' names a character beyond one byte");
            }
            *byte = value;
            return true;
        }
        // Any other escaped byte stands for itself: "\." is a dot, "\\" a backslash and "\-" a
        // hyphen.
        default:
            *byte = static_cast<unsigned char>(c);
            return true;
        }
    }

    // After '[': the bracket expression up to its ']'.
    bool bracket(size_t* out) {
        // The negation flips the finished set, so classes and ranges inside "[^...]" are
        // complemented along with single bytes.
        ByteSet set;
        bool negated = false;
        if (!atEnd() && peek() == '^') {
            negated = true;
            ++_at;
        }
        // A ']' closes the expression wherever it stands: "[]" matches
        // nothing, "[^]" any byte.
        while (true) {
            if (atEnd()) {
                return fail("a '[' is not closed by a ']'");
            }
            if (peek() == ']') {
                ++_at;
                break;
            }
            // low stays -1 when the element was a class, which is already merged into set.
            int low = -1;
            if (!bracketElement(&set, &low)) {
                return false;
            }
            // A '-' starts a range only when a byte other than ']' follows it, so "[a-]" and
            // "[-a]" take the hyphen as itself.
            const bool range = !atEnd() && peek() == '-' && _at + 1 < _text.size() && _text[_at + 1] != ']';
            if (!range) {
                if (low >= 0) {
                    set[static_cast<size_t>(low)] = true;
                }
                continue;
            }
            // For example, "[\d-z]" is refused.
            if (low < 0) {
                return fail("a range begins with a class");
            }
            ++_at; // the '-' of a range
            int high = -1;
            // The end's class, if any, goes into a scratch set and is then refused by the high < 0
            // check.
            ByteSet ignored;
            if (!bracketElement(&ignored, &high)) {
                return false;
            }
            if (high < 0) {
                return fail("a range ends with a class");
            }
            if (high < low) {
                return fail("a range ends before it begins");
            }
            // For example, "[a-e]" sets the five bytes 'a' to 'e'; "[e-a]" was refused above.
            for (int b = low; b <= high; ++b) {
                set[static_cast<size_t>(b)] = true;
            }
        }
        if (negated) {
            set.flip();
        }
        *out = setTerm(set);
        return true;
    }

    // One element of a bracket expression: a class added to `set`, or one
    // byte handed back in `byte` (which may begin a range).
    bool bracketElement(ByteSet* set, int* byte) {
        // A '[' followed by ':', '.' or '=' opens a named form. Any other '[' inside a bracket is
        // a literal byte.
        const char c = peek();
        ++_at;
        if (c == '[' && !atEnd() && (peek() == ':' || peek() == '.' || peek() == '=')) {
            const char kind = peek();
            const char close[] = {kind, ']', '\0'};
            // The close is the kind byte then ']', searched from just after the opening kind byte.
            // So "[:alpha:]" yields the name "alpha".
            const size_t end = _text.find(close, _at + 1);
            if (end == std::string::npos) {
                return fail("a '[:', '[.' or '[=' is not closed");
            }
            const std::string name = _text.substr(_at + 1, end - _at - 1);
            // Steps past the two closing bytes.
            _at = end + 2;
            if (kind == ':') {
                ByteSet named;
                if (!namedClass(name, &named)) {
                    return fail("a '[:name:]' names no class");
                }
                *set |= named;
                return true;
            }
            if (name.size() != 1) {
                return fail("a '[.name.]' or '[=name=]' names no single character");
            }
            const auto named = static_cast<unsigned char>(name[0]);
            if (kind == '.') {
                *byte = named;
                return true;
            }
            // The same character but for its case.
            (*set)[named] = true;
            // XOR with 0x20 swaps an ASCII letter's case, so "[[=a=]]" sets 'a' (0x61) and 'A'
            // (0x41).
            if (isAlpha(named)) {
                (*set)[named ^ 0x20u] = true;
            }
            return true;
        }
        if (c != '\\') {
            *byte = static_cast<unsigned char>(c);
            return true;
        }
        if (atEnd()) {
            return fail("the expression ends with a backslash");
        }
        // Inside a bracket, "\b" is the backspace byte, not an assertion.
        if (peek() == 'b') {
            ++_at;
            *byte = '\b';
            return true;
        }
        if (peek() == 'B' || (peek() >= '1' && peek() <= '9')) {
            return fail("a '\\B' or a back-reference stands in a '[...]'");
        }
        ByteSet escapedSet;
        // A byte escape comes back through byte with escapedSet left empty. A class escape comes
        // back through escapedSet with byte left at -1. So the merge below adds nothing for a
        // byte.
        if (!escaped(&escapedSet, byte)) {
            return false;
        }
        *set |= escapedSet;
        return true;
    }

    // The limit counts every state, Match included, so an expression whose layout needs more than
    // kMaxStates states fails here.
    bool add(State state) {
        if (_states.size() >= kMaxStates) {
            return fail("the expression is too large");
        }
        _states.push_back(state);
        return true;
    }

    // Lays the term out as states; a repetition lays out copies.
    bool emit(size_t index) {
        // What emits no state may still be repeated without end: the work is
        // bounded as the states are.
        if (++_work > 4 * kMaxStates) {
            // Example: "((){4000}){4000}" emits no state but would call emit about sixteen million
            // times. The count stops it once the calls pass 16384.
            return fail("the expression is too large");
        }
        const Term& t = _terms[index];
        switch (t.kind) {
        case Kind::Byte: {
            State state(Op::Byte);
            state.byte = t.byte;
            return add(state);
        }
        case Kind::Any:
            return add(State(Op::Any));
        case Kind::Set: {
            State state(Op::Set);
            state.x = t.set;
            return add(state);
        }
        case Kind::Begin:
            return add(State(Op::Begin));
        case Kind::End:
            return add(State(Op::End));
        case Kind::WordBoundary:
            return add(State(Op::WordBoundary));
        case Kind::NotWordBoundary:
            return add(State(Op::NotWordBoundary));
        case Kind::Sequence:
            // A sequence lays its parts out one after another, so each part's first state follows
            // the previous part's last.
            for (size_t part : t.parts) {
                if (!emit(part)) {
                    return false;
                }
            }
            return true;
        case Kind::Choice:
            return emitChoice(t.parts);
        case Kind::Repeat:
            return emitRepeat(t.parts.front(), t.min, t.max);
        }
        return fail("the expression is too large");
    }

    // For "a|b|c" starting at state 0, this lays out Split(1, 3), a, Jump 7, Split(4, 6), b, Jump
    // 7, c. Each Split tries its own branch or the next Split, and each Jump leads past the last
    // branch.
    bool emitChoice(const std::vector<size_t>& parts) {
        std::vector<size_t> jumps;
        for (size_t i = 0; i < parts.size(); ++i) {
            const bool last = i + 1 == parts.size();
            const size_t split = _states.size();
            // The last branch gets no Split or Jump. It is the previous Split's second target and
            // falls through to what follows.
            if (!last && !add(State(Op::Split))) {
                return false;
            }
            if (!last) {
                _states[split].x = static_cast<uint32_t>(split + 1);
            }
            if (!emit(parts[i])) {
                return false;
            }
            if (!last) {
                jumps.push_back(_states.size());
                if (!add(State(Op::Jump))) {
                    return false;
                }
                // Set after the Jump is added, so the second target is the next branch's first
                // state.
                _states[split].y = static_cast<uint32_t>(_states.size());
            }
        }
        for (size_t jump : jumps) {
            _states[jump].x = static_cast<uint32_t>(_states.size());
        }
        return true;
    }

    bool emitRepeat(size_t part, uint32_t min, uint32_t max) {
        // The min required copies come first, one after another. For example, "a{2,}" lays out a,
        // a, then the loop below.
        for (uint32_t i = 0; i < min; ++i) {
            if (!emit(part)) {
                return false;
            }
        }
        // "a*" starting at state 0 is Split(1, 3), a, Jump 0, so the Split either reads another
        // copy or leaves. A copy that can match the empty string, as in "(a*)*", cycles back
        // without reading, and addFollowing's stamps stop the cycle there.
        if (max == kUnbounded) {
            const size_t loop = _states.size();
            if (!add(State(Op::Split))) {
                return false;
            }
            _states[loop].x = static_cast<uint32_t>(loop + 1);
            if (!emit(part)) {
                return false;
            }
            State back(Op::Jump);
            back.x = static_cast<uint32_t>(loop);
            if (!add(back)) {
                return false;
            }
            _states[loop].y = static_cast<uint32_t>(_states.size());
            return true;
        }
        std::vector<size_t> splits;
        // Each optional copy sits behind its own Split. For example, "a{1,3}" starting at state 0
        // is a, Split(2, 5), a, Split(4, 5), a.
        for (uint32_t i = min; i < max; ++i) {
            splits.push_back(_states.size());
            if (!add(State(Op::Split))) {
                return false;
            }
            _states[splits.back()].x = static_cast<uint32_t>(splits.back() + 1);
            if (!emit(part)) {
                return false;
            }
        }
        // Every optional Split leaves to the same end, so skipping one copy skips all the rest.
        for (size_t split : splits) {
            _states[split].y = static_cast<uint32_t>(_states.size());
        }
        return true;
    }

    const std::string& _text;
    size_t _at = 0;
    std::vector<Term> _terms;
    std::vector<State>& _states;
    std::vector<ByteSet>& _sets;
    // Calls of emit so far, counted against 4 * kMaxStates.
    size_t _work = 0;
};

bool NamePattern::compile(const std::string& expression, std::string* why) {
    // Both vectors are cleared before the parse and again after a failed one, so a failed compile
    // leaves matches answering false.
    _states.clear();
    _sets.clear();
    Parser parser(expression, _states, _sets);
    if (!parser.compile()) {
        _states.clear();
        _sets.clear();
        if (why) {
            *why = parser.why;
        }
        return false;
    }
    // There is one stamp per state. With the generation back at 0 and every stamp at 0, the first
    // increment in matches makes every stamp stale.
    _seenAt.assign(_states.size(), 0);
    _generation = 0;
    return true;
}

void NamePattern::addFollowing(uint32_t pc, const std::string& name, size_t at,
                               std::vector<uint32_t>& list) const {
    // _pending is an explicit stack used in place of recursion, so a long chain of Splits and
    // Jumps costs no call stack.
    _pending.clear();
    _pending.push_back(pc);
    while (!_pending.empty()) {
        pc = _pending.back();
        _pending.pop_back();
        // A state already stamped with this generation is in the list or has been passed through.
        // Skipping it ends cycles like the loop of "(a*)*" and keeps duplicates out of the list.
        if (_seenAt[pc] == _generation) {
            continue;
        }
        _seenAt[pc] = _generation;
        const State& state = _states[pc];
        switch (state.op) {
        case Op::Split:
            // y is pushed first so that x is popped and listed first; the order changes no answer.
            _pending.push_back(state.y);
            _pending.push_back(state.x);
            break;
        case Op::Jump:
            _pending.push_back(state.x);
            break;
        case Op::Begin:
            // Begin passes only at position 0 and End only at the end of the name. Anywhere else,
            // the path through them dies.
            if (at == 0) {
                _pending.push_back(pc + 1);
            }
            break;
        case Op::End:
            if (at == name.size()) {
                _pending.push_back(pc + 1);
            }
            break;
        case Op::WordBoundary:
        case Op::NotWordBoundary: {
            // Example: in "ab cd" at position 2, the byte before is 'b', a word byte, and the byte
            // after is ' ', which is not. So "\b" passes and "\B" does not.
            const bool before = at > 0 && isWord(static_cast<unsigned char>(name[at - 1]));
            const bool after = at < name.size() && isWord(static_cast<unsigned char>(name[at]));
            if ((before != after) == (state.op == Op::WordBoundary)) {
                _pending.push_back(pc + 1);
            }
            break;
        }
        default:
            // Byte, Any, Set and Match states land in the list. The first three wait for the next
            // byte; Match waits for the end check.
            list.push_back(pc);
            break;
        }
    }
}

bool NamePattern::matches(const std::string& name) const {
    // Holds before any compile and after a failed one.
    if (_states.empty()) {
        return false;
    }
    _current.clear();
    // Each position has its own generation, shared by every addFollowing call for it. So a state
    // reached from two live states enters the list once.
    ++_generation;
    addFollowing(0, name, 0, _current);
    // The loop stops early when no state is left. The Match check below then finds an empty list
    // and answers false.
    for (size_t at = 0; at < name.size() && !_current.empty(); ++at) {
        const auto c = static_cast<unsigned char>(name[at]);
        _next.clear();
        ++_generation;
        for (uint32_t pc : _current) {
            const State& state = _states[pc];
            // '.' reads any byte but '\n' and '\r', and a Set reads the bytes set in its bitset.
            const bool reads = (state.op == Op::Byte && state.byte == c) ||
                               (state.op == Op::Any && c != '\n' && c != '\r') ||
                               (state.op == Op::Set && _sets[state.x][c]);
            if (reads) {
                addFollowing(pc + 1, name, at + 1, _next);
            }
        }
        std::swap(_current, _next);
    }
    // Every byte read (or no state left): a match is a Match state reached.
    for (uint32_t pc : _current) {
        if (_states[pc].op == Op::Match) {
            return true;
        }
    }
    return false;
}

} // namespace lark
