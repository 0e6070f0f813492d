// The crawler's pattern walks and text utilities on long texts: one check of
// the subject per walk must give the same matches as checking it per match,
// and the utilities' results on a long article must be the expected ones.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/crawler/crawler_regex.h"
#include "core/crawler/text_utils.h"
#include "core/util/utf8.h"

using namespace tw::crawler;

namespace {

// One paragraph of an article: two prose definitions, two glossary lines, a
// heading, and two- to four-byte characters.
const std::string kUnit =
    "Gandalf is a wizard of great renown who wandered the western lands. "
    "The Shire lies in the north-west, a quiet country of farms. "
    "Elrond was the lord of Rivendell and a keeper of old lore.\n"
    "Mithril - a silver metal lighter than feathers\n"
    "Palantir: one of the seeing stones of the West\n"
    "## Biography\nBorn in the Third Age \xE2\x80\x94 caf\xC3\xA9 tales \xF0\x9F\x90\x89 of deeds.\n\n";

std::string repeated(const std::string& unit, std::size_t times) {
    std::string s;
    s.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) s += unit;
    return s;
}

std::vector<std::pair<std::size_t, std::size_t>> spans(const std::vector<Regex::Match>& matches) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const auto& m : matches) out.push_back(m.groups.at(0));
    return out;
}

// The walk as a caller would write it with search alone.
std::vector<std::pair<std::size_t, std::size_t>> walk_with_search(const Regex& re, const std::string& text) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const auto m = re.search(text, pos);
        if (!m) break;
        const auto [s, e] = m->groups[0];
        out.emplace_back(s, e);
        pos = e > s ? e : e + 1;
    }
    return out;
}

}  // namespace

TEST(CrawlerRegex, FindAllAgreesWithSearchingFromEachMatchEnd) {
    const std::string text = repeated(kUnit, 20);
    const std::pair<const char*, unsigned> patterns[] = {
        {R"(\S+)", Regex::NONE},
        {R"((?:^|\.\s+)([A-Z][a-zA-Z]+)\s+(?:is|was)\s+)", Regex::NONE},
        {"^[A-Z]\\w+\\s*(?:-|:)", Regex::MULTILINE},
        {"x*", Regex::NONE},                     // empty matches between every character
        {"(?<=caf\xC3\xA9 )\\w+", Regex::NONE},  // a look-behind across a two-byte character
        {"\xF0\x9F\x90\x89|\xC3\x89", Regex::CASELESS},
        {"biography.*?deeds", Regex::CASELESS | Regex::DOT_ALL},
    };
    for (const auto& [pattern, flags] : patterns) {
        SCOPED_TRACE(pattern);
        const auto re = Regex::compile(pattern, flags);
        ASSERT_TRUE(re);
        const auto all = spans(re->find_all(text));
        EXPECT_FALSE(all.empty());
        EXPECT_EQ(all, walk_with_search(*re, text));
        for (const auto& [s, e] : all) {
            // Every match starts and ends on a character boundary.
            ASSERT_TRUE(s == text.size() || (static_cast<unsigned char>(text[s]) & 0xC0) != 0x80);
            ASSERT_TRUE(e == text.size() || (static_cast<unsigned char>(text[e]) & 0xC0) != 0x80);
        }
    }
}

TEST(CrawlerRegex, InvalidSubjectsAndStartsInsideACharacter) {
    const auto word = Regex::compile(R"(\w+)");
    ASSERT_TRUE(word);
    // Invalid bytes are matched as U+FFFD (three bytes), so the offsets are
    // those of the repaired text.
    const std::string bad =
        "ab\xFF"
        "cd\xC3";
    const auto words = word->find_all(bad);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].groups[0], (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(words[1].groups[0], (std::pair<std::size_t, std::size_t>{5, 7}));
    EXPECT_TRUE(word->search(bad, 3).has_value());

    // Byte 1 is inside the two-byte "é": the search starts at the next character.
    const auto any = Regex::compile(R"(\S)");
    ASSERT_TRUE(any);
    const auto m = any->search("\xC3\xA9 x", 1);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->groups[0], (std::pair<std::size_t, std::size_t>{3, 4}));
    EXPECT_FALSE(any->search("\xC3\xA9", 1));
    EXPECT_FALSE(any->search("ab", 3));
}

TEST(CrawlerTextUtils, LongArticleGivesTheExpectedResults) {
    const std::string text = repeated(kUnit, 2000);  // about 600 KB
    ASSERT_GT(text.size(), 500'000u);

    // The prose pass alone fills the 50 places; no term is dropped as a
    // repeat in it, so the two prose terms alternate.
    const auto terms = extract_glossary_terms(text);
    ASSERT_EQ(terms.size(), 50u);
    for (std::size_t i = 0; i < terms.size(); ++i) {
        EXPECT_EQ(terms[i].term, i % 2 ? "Elrond" : "Gandalf") << i;
        EXPECT_EQ(terms[i].definition, i % 2 ? "lord of Rivendell and a keeper of old lore"
                                             : "wizard of great renown who wandered the western lands");
    }
    // One paragraph: both passes, the glossary lines after the prose terms.
    const auto one = extract_glossary_terms(kUnit);
    ASSERT_EQ(one.size(), 4u);
    EXPECT_EQ(one[2].term, "Mithril");
    EXPECT_EQ(one[3].term, "Palantir");

    // Positions count code points: the heading of the first paragraph.
    const auto structure = detect_article_structure(text);
    ASSERT_EQ(structure.size(), 1u);
    EXPECT_EQ(structure[0].first, "biography");
    EXPECT_EQ(structure[0].second, tw::codepoint_count(kUnit.substr(0, kUnit.find("\n## Biography"))));
    EXPECT_EQ(extract_section(text, "Biography"),
              "Born in the Third Age \xE2\x80\x94 caf\xC3\xA9 tales \xF0\x9F\x90\x89 of deeds.");

    // Unicode white space (no-break and ideographic spaces) collapses too.
    const std::string spaced = repeated("word\xC2\xA0\xE3\x80\x80 \t\n", 100'000);
    const std::string described = summarize_description_safe(spaced, 20);
    EXPECT_EQ(described, "word word word word ...");
    EXPECT_EQ(summarize_description_safe(spaced, 2'000'000), repeated("word ", 99'999) + "word");
}

TEST(CrawlerTextUtils, KeysReadTheGlossaryOfTheFirst3000Characters) {
    // 2900 four-byte characters take 11,600 bytes: the line after them still
    // lies within the first 3000 characters, the one further on does not.
    const std::string tail =
        "\nZircon: a precious silvery metal\n" + std::string(200, 'x') + "\nQuartz: a clear and hard stone\n";
    std::string text;
    for (int i = 0; i < 2900; ++i) text += "\xF0\x9F\x90\x89";
    text += tail;
    EXPECT_EQ(smart_key_generation("", text), std::vector<std::string>{"zircon"});
    EXPECT_EQ(smart_key_generation("", tail), (std::vector<std::string>{"zircon", "quartz"}));

    // An invalid byte counts as one character (U+FFFD).
    std::string bad(2900, '\xFF');
    bad += tail;
    EXPECT_EQ(smart_key_generation("", bad), std::vector<std::string>{"zircon"});
}
