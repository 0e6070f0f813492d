// Character references of HTML5: every kind decoded once, malformed and
// unterminated ones left as written.

#include <gtest/gtest.h>

#include <string>

#include "core/util/html_entities.h"
#include "core/util/utf8.h"

using tw::decode_html_entities;

TEST(HtmlEntities, EveryKindOfReference) {
    const std::pair<const char*, const char*> cases[] = {
        // Named: the common five, accents, names past the HTML 4 set, two
        // code points, case that matters.
        {"Fen&#39;Harel &amp; &quot;Solas&quot; &lt;b&gt;", "Fen'Harel & \"Solas\" <b>"},
        {"caf&eacute; &Eacute;clair &hellip;",
         "caf\xC3\xA9 \xC3\x89"
         "clair \xE2\x80\xA6"},
        {"&NotEqualTilde; &CounterClockwiseContourIntegral;", "\xE2\x89\x82\xCC\xB8 \xE2\x88\xB3"},
        {"&AMP;&Amp;", "&&Amp;"},
        // Decimal and hexadecimal, either case of x, leading zeros.
        {"&#233;&#x27;&#X27;&#x1F409;&#00039;", "\xC3\xA9''\xF0\x9F\x90\x89'"},
        // HTML5's repairs: 0, surrogates and past U+10FFFF give U+FFFD;
        // 0x80-0x9F are the Windows-1252 characters (0x81 has none).
        {"&#0;&#xD800;&#x110000;&#99999999999999999999;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"&#150;&#x80;&#x81;", "\xE2\x80\x93\xE2\x82\xAC\xC2\x81"},
        // Decoded once: what a reference gives is not read again.
        {"&amp;lt; &amp;#39; &#38;amp;", "&lt; &#39; &amp;"},
        // Left as written: no semicolon, unknown names, empty numbers,
        // stray ampersands, a name longer than any in the table.
        {"&amp &eacute x&#39 &#x27", "&amp &eacute x&#39 &#x27"},
        {"&bogus; &#; &#x; &#xZZ; &; & ; a&&b", "&bogus; &#; &#x; &#xZZ; &; & ; a&&b"},
        {"&CounterClockwiseContourIntegralX;", "&CounterClockwiseContourIntegralX;"},
        {"&#39;&amp;", "'&"},
        {"tail &", "tail &"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(decode_html_entities(in), out) << in;
}

TEST(HtmlEntities, NonBreakingSpaceAsSpaceWhenAsked) {
    EXPECT_EQ(decode_html_entities("a&nbsp;b&#160;c&#xa0;d&NonBreakingSpace;e"),
              "a\xC2\xA0"
              "b\xC2\xA0"
              "c\xC2\xA0"
              "d\xC2\xA0"
              "e");
    EXPECT_EQ(decode_html_entities("a&nbsp;b&#160;c&#xa0;d&NonBreakingSpace;e", {.nbsp_as_space = true}),
              "a b c d e");
}

TEST(HtmlEntities, LongHostileTextsStayLinear) {
    // Thousands of ampersands and digit runs without an ending: all kept,
    // in one pass (a quadratic scan would take minutes here).
    std::string s;
    for (int i = 0; i < 200000; ++i) s += "&#1234567890";
    EXPECT_EQ(decode_html_entities(s), s);
    std::string names(400000, '&');
    EXPECT_EQ(decode_html_entities(names), names);
    std::string valid(100000, 'a');
    valid += "&eacute;";
    EXPECT_TRUE(tw::ends_with(decode_html_entities(valid), "\xC3\xA9"));
}
