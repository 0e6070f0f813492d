// Pattern keys read as JavaScript reads its regular expressions: each row a
// pattern, its flags and a text (searched after the U+0001 that starts every
// scan text), with the answer of V8's RegExp, the engine SillyTavern runs on
// (recorded with node 20's V8: true, false, or a SyntaxError).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/simulate/js_regex.h"
#include "core/simulate/pattern_key.h"

using namespace tw;

namespace {

// Compiles JavaScript patterns through PatternKey and compares acceptance and matching with a
// table of recorded answers, then probes translate_js_regex directly for flags, repeated group
// names and modifier groups. Each table row takes one path: pattern and flags are compiled, a
// REFUSED row ends there, and other rows are searched with U+0001 put before their text. Rows
// share no state, since each compiles its own key. MATCH and NO_MATCH both demand that the pattern
// compiles, while REFUSED asks only that compiling fails, whatever the error says.
enum Expected { MATCH, NO_MATCH, REFUSED };

// The text is a string_view so that a row can hold a NUL byte: the \0 rows pass a length of 1,
// where a plain C string would read as empty. Pattern and flags are C strings and end at their
// first NUL, so a pattern has to spell that character as an escape. The views point at string
// literals, which outlive the table.
struct Row {
    // Written with C++ escaping on top: "\\b" reaches the compiler of patterns as the two
    // characters \b, while "\x01" in a pattern is the raw byte itself.
    const char* pattern;
    const char* flags;
    std::string_view text;
    Expected expected;
};

}  // namespace

TEST(JsRegex, AgreesWithV8) {
    const Row rows[] = {
        {"(?<=a|bb)c", "", "bbc", MATCH},
        {"((a)|b)+\\2", "", "aba", MATCH},
        {"[\\b]", "",
         "\x08"
         "",
         MATCH},
        {"[\\d-z]", "", "-", MATCH},
        {"[a-\\d]", "", "-", MATCH},
        {"[^\\uD83D]", "",
         "\xf0\x9f\x98\x80"
         "",
         MATCH},
        {"a{2,1}", "", "aa", REFUSED},
        {"(?i)a", "", "A", REFUSED},
        {"\\Q", "", "Q", MATCH},
        {"\\R", "", "R", MATCH},
        {"\\h", "", "h", MATCH},
        {"\\p", "", "p", MATCH},
        {"\\P{L}", "u", "1", MATCH},
        {"\\p{L}", "u",
         "\xc3\xa9"
         "",
         MATCH},
        {"\\p{Script=Greek}", "u",
         "\xce\xb1"
         "",
         MATCH},
        {"\\p{sc=Cyrillic}", "u",
         "\xd0\xba"
         "",
         MATCH},
        {"\\c1", "", "\\c1", MATCH},
        {"[\\c1]", "",
         "\x11"
         "",
         MATCH},
        {"[\\c_]", "",
         "\x1f"
         "",
         MATCH},
        {"\\k", "", "k", MATCH},
        {"\\k<x>", "", "k<x>", MATCH},
        {"(?<x>b)\\k<x>", "", "bb", MATCH},
        {"\\3", "",
         "\x03"
         "",
         MATCH},
        {"\\07", "",
         "\x07"
         "",
         MATCH},
        {"\\377", "",
         "\xc3\xbf"
         "",
         MATCH},
        {"\\400", "", " 0", MATCH},
        {"(*)", "", "", REFUSED},
        {"(?#c)", "", "", REFUSED},
        {"(?|a)", "", "a", REFUSED},
        {"[[:alpha:]]", "", ":", NO_MATCH},
        {"[[:alpha:]]", "", "b", NO_MATCH},
        {"[a-]", "", "-", MATCH},
        {"[-a]", "", "-", MATCH},
        {"[\\]]", "", "]", MATCH},
        {"\\e", "", "e", MATCH},
        {"\\a", "", "a", MATCH},
        {"\\z", "", "z", MATCH},
        {"\\Z", "", "Z", MATCH},
        {"\\A", "", "A", MATCH},
        {"\\G", "", "G", MATCH},
        {"\\X", "", "X", MATCH},
        {"\\C", "", "C", MATCH},
        {".", "",
         "\xf0\x9f\x98\x80"
         "",
         MATCH},
        {"^.$", "",
         "\x01"
         "\xf0\x9f\x98\x80"
         "",
         NO_MATCH},
        {"^..$", "",
         "\x01"
         "\xf0\x9f\x98\x80"
         "",
         NO_MATCH},
        {"^.$", "u",
         "\xf0\x9f\x98\x80"
         "",
         NO_MATCH},
        {"^\x01"
         ".$",
         "u",
         "\x01"
         "\xf0\x9f\x98\x80"
         "",
         NO_MATCH},
        {"\xf0\x9f\x98\x80"
         "+",
         "",
         "\xf0\x9f\x98\x80"
         "\xf0\x9f\x98\x80"
         "",
         MATCH},
        {"a(?=b)*c", "", "ac", MATCH},
        {"a(?<=a)*c", "", "ac", REFUSED},
        {"\\b*", "", "a", REFUSED},
        {"a**", "", "a", REFUSED},
        {"a*+", "", "a", REFUSED},
        {"a{2}+", "", "aa", REFUSED},
        {"a{2}?", "", "aa", MATCH},
        {"(?<1a>x)", "", "x", REFUSED},
        {"(?<$a>x)", "", "x", MATCH},
        {"(?<\xc3\xa9"
         ">x)",
         "", "x", MATCH},
        {"\\u{41}", "", "u{41}", NO_MATCH},
        {"\\u{41}", "", "uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu", MATCH},
        {"\\u{41}", "u", "A", MATCH},
        {"x\\u{110000}", "u", "x", REFUSED},
        {"\\-", "u", "-", REFUSED},
        {"[\\-]", "u", "-", MATCH},
        {"\\q", "u", "q", REFUSED},
        {"\\q", "", "q", MATCH},
        {"a$", "m", "a\rb", MATCH},
        {"a$", "m",
         "a\xe2\x80\xa8"
         "",
         MATCH},
        {"^b", "m",
         "a\xe2\x80\xa9"
         "b",
         MATCH},
        {"^b", "m",
         "a\x0b"
         "b",
         NO_MATCH},
        {"a$", "", "a\n", NO_MATCH},
        {"\\s", "",
         "\xef\xbb\xbf"
         "",
         MATCH},
        {"\\s", "",
         "\xc2\x85"
         "",
         NO_MATCH},
        {"\\s", "",
         "\xe1\xa0\x8e"
         "",
         NO_MATCH},
        {"\\w", "i",
         "\xc5\xbf"
         "",
         NO_MATCH},
        {"k", "iu",
         "\xe2\x84\xaa"
         "",
         MATCH},
        {"\xc3\x9f"
         "",
         "iu",
         "\xe1\xba\x9e"
         "",
         MATCH},
        {"\xcf\x83"
         "",
         "i",
         "\xcf\x82"
         "",
         MATCH},
        {"\xce\xa3"
         "",
         "i",
         "\xcf\x82"
         "",
         MATCH},
        {"\xc7\x85"
         "",
         "i",
         "\xc7\x86"
         "",
         MATCH},
        {"\xc7\x85"
         "",
         "i",
         "\xc7\x84"
         "",
         MATCH},
        {"\\W", "iu",
         "\xc5\xbf"
         "",
         MATCH},
        {"[^k]", "iu",
         "\xe2\x84\xaa"
         "",
         MATCH},
        {"\\b", "u",
         "\xc3\xa9"
         "",
         NO_MATCH},
        {"x\\B\xc3\xa9"
         "",
         "iu",
         "x\xc3\xa9"
         "",
         NO_MATCH},
        {"(a)|\\1b", "", "b", MATCH},
        {"\\1(a)", "", "a", MATCH},
        {"(a\\1)", "", "a", MATCH},
        {"(?:a|())\\1+b", "", "b", MATCH},
        {"[]a", "", "a", NO_MATCH},
        {"[^]a", "", "ba", MATCH},
        {"a{,2}", "", "a{,2}", MATCH},
        {"a{1,2", "", "a{1,2", MATCH},
        {"x{2}{3}", "", "xxxxxx", REFUSED},
        {"{", "", "{", MATCH},
        {"{1}", "", "x", REFUSED},
        {"a|*", "", "a", REFUSED},
        {"()", "", "", MATCH},
        {"(?:)", "", "", MATCH},
        {"(?=)", "", "", MATCH},
        {"[a-a]", "", "a", MATCH},
        {"[z-a]", "", "a", REFUSED},
        {"[\\w-a]", "u", "a", REFUSED},
        {"\\x4", "", "x4", MATCH},
        {"\\xg1", "", "xg1", MATCH},
        {"\\u12", "", "u12", MATCH},
        {"\\cA", "",
         "\x01"
         "",
         MATCH},
        {"\\ca", "",
         "\x01"
         "",
         MATCH},
        {"[\\ca]", "",
         "\x01"
         "",
         MATCH},
        {"\\0", "", std::string_view("\0", 1), MATCH},
        {"\\00", "", std::string_view("\0", 1), MATCH},
        {"\\01", "",
         "\x01"
         "",
         MATCH},
        {"[\\1]", "",
         "\x01"
         "",
         MATCH},
        {"[\\8]", "", "8", MATCH},
        {"[\\0]", "u", std::string_view("\0", 1), MATCH},
        {"\\01", "u",
         "\x01"
         "",
         REFUSED},
        {"\\/", "", "/", MATCH},
        {"/", "", "/", MATCH},
        {"\\]", "", "]", MATCH},
        {"\\}", "", "}", MATCH},
        {"a]", "", "a]", MATCH},
        {"a}", "", "a}", MATCH},
        {"a]", "u", "a]", REFUSED},
    };
    for (const Row& row : rows) {
        // All rows share the same assertion lines, so this label is what tells a failing row
        // apart.
        const std::string where =
            std::string("/") + row.pattern + "/" + row.flags + " on \"" + std::string(row.text) + "\"";
        const auto key = PatternKey::compile(row.pattern, row.flags);
        // Refusal shows at compile time, so the text of such a row is never searched.
        if (row.expected == REFUSED) {
            EXPECT_FALSE(key.ok()) << where;
            continue;
        }
        // ASSERT leaves the whole test, because key-> below needs a compiled key. One row that
        // wrongly fails to compile therefore also stops the rows after it, whereas a failed EXPECT
        // lets the loop go on.
        ASSERT_TRUE(key.ok()) << where << ": " << key.error();
        // The added character counts for anchors: without the m flag, ^ stands before U+0001, not
        // before the row's text. So "^.$" with u on one emoji sees two code points and fails. Rows
        // whose text starts with its own \x01 are searched with two of them.
        const auto outcome = key->search(std::string("\x01") + std::string(row.text));
        // Both sides are reduced to a yes or no, so any outcome other than Match satisfies a
        // NO_MATCH row.
        EXPECT_EQ(outcome == PatternKey::Outcome::Match, row.expected == MATCH) << where;
    }
}

TEST(JsRegex, FlagsAndNamesAsJavaScriptTakesThem) {
    // A flag may be given only once. The next line refuses v although newer JavaScript engines
    // know it.
    EXPECT_FALSE(translate_js_regex("a", "ii").ok());
    EXPECT_FALSE(translate_js_regex("a", "v").ok());
    EXPECT_TRUE(translate_js_regex("a", "gimsuy").ok());
    // The same name in two alternatives, not twice in one.
    EXPECT_TRUE(translate_js_regex("(?<n>x)|(?<n>y)", "").ok());
    // Both groups take part in one match of "xy", so the name n would stand for two captures.
    EXPECT_FALSE(translate_js_regex("(?<n>x)(?<n>y)", "").ok());
    // Standing inside an alternation is not enough: these groups belong to two separate
    // alternations, and "xy" passes through both. A name may repeat only where the two groups
    // exclude each other.
    EXPECT_FALSE(translate_js_regex("(?:(?<n>x)|q)(?:(?<n>y)|r)", "").ok());
    // Modifier groups.
    const auto key = PatternKey::compile("(?i:a)b", "");
    // The searches below dereference key, so a failed compile has to end the test here.
    ASSERT_TRUE(key.ok());
    // The i modifier ends with its group: "A" matches a inside it, while b outside stays
    // case-sensitive, so "AB" fails on its second letter.
    EXPECT_EQ(key->search("Ab"), PatternKey::Outcome::Match);
    EXPECT_EQ(key->search("AB"), PatternKey::Outcome::NoMatch);
    // Modifiers have their own refusals: a letter given twice, a letter both switched on and off,
    // and a letter such as x that JavaScript does not take as a modifier.
    EXPECT_FALSE(translate_js_regex("(?ii:a)", "").ok());
    EXPECT_FALSE(translate_js_regex("(?i-i:a)", "").ok());
    EXPECT_FALSE(translate_js_regex("(?x:a)", "").ok());
}
