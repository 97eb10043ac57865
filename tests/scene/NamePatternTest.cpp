/*
 * Tests NamePattern, which compiles an expression in an ECMAScript-like grammar and then matches
 * it against a whole name. compile returns whether the expression was taken and, when given a
 * string, writes the reason for a refusal; after a refusal the pattern matches nothing. The cases
 * cover the grammar, the places where it departs from the standard library, the refusals at the
 * bounds kMaxDepth and kMaxStates, and names long enough that matching must not recurse per byte.
 */
#include "scene/NamePattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using lark::NamePattern;

// One expression, one name and whether the whole name is expected to match; the grammar cases and
// the long-name cases both use it.
struct MatchCase {
    const char* expression;
    std::string name;
    bool matches;
};

// The grammar a name path's segment is written in, matched against the whole
// name byte by byte.
TEST(NamePattern, MatchesWholeNamesAsTheGrammarSays) {
    // "a|ab" matches "ab" because every alternative is tried against the whole name, not only the
    // first that matches a prefix. "ab*?c" matches "abbc" because laziness changes only which
    // match is found. "[]" is an empty set, so "[]a]" is that set followed by "a]" and matches
    // nothing. "[^]" takes any byte, the newline too. In "1a_a x" the fourth byte is a word
    // character, so \W fails.
    const MatchCase cases[] = {
        // Literals, the whole name only.
        {"abc", "abc", true},
        {"abc", "abcd", false},
        {"abc", "xabc", false},
        {"", "", true},
        {"", "a", false},
        {"a\xc3\xa9", "a\xc3\xa9", true},
        // Any byte but the line ends.
        {"a.c", "a-c", true},
        {"a.c", "a\nc", false},
        {"a.c", "a\rc", false},
        {"...", "\xe4\xb8\xad", true},
        // Repetitions, greedy or lazy alike, and counted.
        {"ab*c", "ac", true},
        {"ab*c", "abbbc", true},
        {"ab+c", "ac", false},
        {"ab?c", "abbc", false},
        {"ab*?c", "abbc", true},
        {"a{2}", "aa", true},
        {"a{2}", "aaa", false},
        {"a{2,}", "aaaaa", true},
        {"a{2,3}", "aaaa", false},
        {"a{0,1}b", "b", true},
        {"a**", "aaa", true},
        {"(ab){2}", "abab", true},
        // Alternation and groups; every way through counts.
        {"a|ab", "ab", true},
        {"x(a|b)+y", "xabbay", true},
        {"x(?:a|b)+y", "xacy", false},
        {"(a|)b", "b", true},
        {"(a*)*b", "aab", true},
        // Anchors and word boundaries.
        {"^ab$", "ab", true},
        {"a^b", "ab", false},
        {"ab\\b", "ab", true},
        {"a\\bb", "ab", false},
        {"a\\Bb", "ab", true},
        {"a\\b-", "a-", true},
        // Escapes.
        {"\\d\\D\\w\\W\\s\\S", "1a_a x", false},
        {"\\d\\D\\w\\W\\s\\S", "1x_- x", true},
        {"\\.", "a", false},
        {"\\.", ".", true},
        {"\\x41\\u0042", "AB", true},
        {"\\cA", "\x01", true},
        {"a\\tb\\n", "a\tb\n", true},
        {"\\0", std::string(1, '\0'), true},
        {"\\q", "q", true},
        // Bracket expressions.
        {"[abc]+", "cab", true},
        {"[^abc]", "d", true},
        {"[^abc]", "a", false},
        {"[a-c]", "b", true},
        {"[a-c]", "d", false},
        {"[-a]", "-", true},
        {"[a-]", "-", true},
        {"[\\d_]+", "1_2", true},
        {"[\\b]", "\b", true},
        {"[\\]]", "]", true},
        {"[]", "", false},
        {"[]a]", "]", false},
        {"[]a]", "a]", false},
        {"[^]", "\n", true},
        {"[[:alnum:]]+", "a1B", true},
        {"[[:alnum:]]+", "a_1", false},
        {"[[:alpha:][:digit:]]", "7", true},
        {"[[:upper:]]", "a", false},
        {"[[:space:]]", "\v", true},
        {"[[:punct:]]", "_", true},
        {"[[:xdigit:]]+", "09afAF", true},
        {"[[:xdigit:]]", "g", false},
        {"[[=a=]]+", "aA", true},
        {"[[.-.]]", "-", true},
        {"[[:alnum:]]", "\xc3", false},
    };
    for (const MatchCase& c : cases) {
        NamePattern pattern;
        std::string why;
        // Every expression here must be taken; ASSERT stops the test at the first that is not and
        // prints its reason.
        ASSERT_TRUE(pattern.compile(c.expression, &why)) << c.expression << ": " << why;
        EXPECT_EQ(pattern.matches(c.name), c.matches) << c.expression << " on \"" << c.name << "\"";
    }
}

// Where GCC's standard library reads an expression otherwise than the
// ECMAScript grammar, the pattern follows the grammar, as its header says.
TEST(NamePattern, FollowsTheGrammarWhereTheStandardLibraryDiffers) {
    enum Answer { kNo, kMatch, kRefused };
    struct Case {
        const char* expression;
        std::string name;
        Answer answer;
    };
    // \c takes a letter of either case and yields its code modulo 32: A is 65 and a is 97, both
    // giving 1, and Z, 90, gives 26. Anything other than a letter after \c is refused rather than
    // read literally, and a collating element is taken only as a single character, not as a name.
    const Case cases[] = {
        {"\\cA", "\x01", kMatch},
        {"\\cA", "A", kNo},
        {"\\ca", "\x01", kMatch},
        {"\\ca", "a", kNo},
        {"\\cZ", "\x1a", kMatch},
        {"[\\cA]", "\x01", kMatch},
        {"[\\cA]", "A", kNo},
        {"\\c1", "1", kRefused},
        {"\\c", "c", kRefused},
        {"a\\c", "ac", kRefused},
        {"[[.-.]]", "-", kMatch},
        {"[[.1.]]", "1", kMatch},
        {"[[.hyphen.]]", "-", kRefused},
        {"[[.a.]]", "a", kMatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expression) + " on \"" + c.name + "\"");
        NamePattern pattern;
        // No place for the reason is passed; a refusal becomes kRefused before matches is tried.
        const Answer answer = !pattern.compile(c.expression) ? kRefused
                              : pattern.matches(c.name)      ? kMatch
                                                             : kNo;
        EXPECT_EQ(answer, c.answer);
    }
}

// What is no expression, or needs backtracking, or would make an automaton
// too large to walk over a long name, is refused, with the reason.
TEST(NamePattern, RefusesWhatItCannotMatchWithTheReason) {
    struct Case {
        std::string expression;
        const char* why;
    };
    // Each refusal is checked by a phrase its reason must contain. Nested counts multiply:
    // (?:(?:a{64}){64}){64} is 64 × 64 × 64 = 262144 copies of a. The empty group nested three
    // deep, 4000 times at each level, is refused as too large although it matches only the empty
    // name.
    const Case cases[] = {
        {"[", "not closed"},
        {"(a", "not closed"},
        {"a)", "closes no group"},
        {"*a", "repeats nothing"},
        {"a|+", "repeats nothing"},
        {"a{2,1}", "below its minimum"},
        {"a{x}", "no count"},
        {"a{2", "not closed"},
        {"^*", "assertion cannot repeat"},
        {"[c-a]", "ends before it begins"},
        {"[\\d-z]", "begins with a class"},
        {"[a-\\d]", "ends with a class"},
        {"[[:word:]]", "names no class"},
        {"a\\", "ends with a backslash"},
        {"\\c1", "not followed by a letter"},
        {"\\x4", "too few hexadecimal digits"},
        {"\\u0141", "beyond one byte"},
        {"(a)\\1", "back-references"},
        {"[\\1]", "back-reference"},
        {"a(?=b)", "lookaheads"},
        {"a(?!b)", "lookaheads"},
        {"(?<a>b)", "neither"},
        {std::string(NamePattern::kMaxDepth + 1, '(') + std::string(NamePattern::kMaxDepth + 1, ')'),
         "nest too deep"},
        {std::string(NamePattern::kMaxStates, 'a'), "too large"},
        {"a{5000}", "too large"},
        {"(?:(?:a{64}){64}){64}", "too large"},
        {"(?:(?:(?:){4000}){4000}){4000}", "too large"},
    };
    for (const Case& c : cases) {
        NamePattern pattern;
        std::string why;
        EXPECT_FALSE(pattern.compile(c.expression, &why)) << c.expression;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.expression << ": " << why;
        // A failed compile leaves the pattern matching nothing, not even a single byte.
        EXPECT_FALSE(pattern.matches("a")) << "a refused expression matches nothing";
    }
    // Right at the bounds, an expression is taken.
    NamePattern pattern;
    // Exactly kMaxDepth nested groups and kMaxStates - 1 literal bytes are both taken, one step
    // below the sizes refused above, so each bound sits exactly there.
    const std::string deepest =
        std::string(NamePattern::kMaxDepth, '(') + "a" + std::string(NamePattern::kMaxDepth, ')');
    EXPECT_TRUE(pattern.compile(deepest));
    EXPECT_TRUE(pattern.matches("a"));
    EXPECT_TRUE(pattern.compile(std::string(NamePattern::kMaxStates - 1, 'a')));
    EXPECT_TRUE(pattern.matches(std::string(NamePattern::kMaxStates - 1, 'a')));
}

// A long name is walked once, whatever the expression: what a backtracking
// matcher recurses or branches over byte by byte is a list of states here.
TEST(NamePattern, LongNamesNeedNoDeepStackNorBranching) {
    // 100000 bytes of a followed by one b.
    const std::string name = std::string(100000, 'a') + "b";
    // For a backtracking matcher, (a|a)*c and (.*)*(.*)*(.*)*x fail only after every split of the
    // a's has been tried; here they must simply answer false.
    const MatchCase cases[] = {
        {".*", name, true},
        {"(a|aa)*b", name, true},
        {"(a|a)*c", name, false},
        {"(a*)*(a*)*c", name, false},
        {"[[:alnum:]]+", name, true},
        {"\\b\\w+\\b", name, true},
        {"(.*)*(.*)*(.*)*x", name, false},
    };
    for (const MatchCase& c : cases) {
        NamePattern pattern;
        ASSERT_TRUE(pattern.compile(c.expression)) << c.expression;
        EXPECT_EQ(pattern.matches(c.name), c.matches) << c.expression;
    }
}

} // namespace
