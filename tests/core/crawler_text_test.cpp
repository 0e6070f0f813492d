// Crawler pieces that need no network: site rules, markup cleaning,
// infobox, fiction page parsing, classification and text utilities. Tests
// named Corpus* run over the real recordings and skip when they are absent.

#include <gtest/gtest.h>

#include <string>

#include "core/crawler/crawl_engine.h"
#include "core/crawler/discovery.h"
#include "core/crawler/fiction_readers.h"
#include "core/crawler/html_clean.h"
#include "core/crawler/http_access.h"
#include "core/crawler/text_utils.h"
#include "core/util/utf8.h"
#include "support/test_data.h"

using namespace tw::crawler;

namespace {

// Checks the crawler's offline stages by comparing literal results: choosing a site type from an
// address, turning markup into plain text, reading fields from infoboxes and story pages,
// classifying and filtering titles, and deriving terms, keys, sections and cost estimates from
// text. Short inputs are written inline, while whole pages come through fixture(), which adds the
// crawler folder, so callers pass paths relative to it. The Corpus tests repeat the cleaning,
// infobox and fiction checks on recorded pages. Each test builds its own input; the state that
// outlives a call is the site type override, which its test clears again.
std::string fixture(const std::string& name) { return tw::test::read_fixture("crawler/" + name); }

}  // namespace

TEST(CrawlerSiteRules, DetectSiteTypeFollowsRuleOrder) {
    // Rows that differ in one detail pin the rules: the same westeros host is generic under
    // /index.php/ but mediawiki under /WIKI/, so the path decides there and its case does not
    // matter. Text without a scheme is accepted too: "foo/wiki/Bar" matches by its path, and a
    // bare title falls through to generic.
    const std::pair<const char*, const char*> cases[] = {
        {"https://archiveofourown.org/works/1", "ao3"},
        {"https://ao3.org/works/1", "ao3"},
        {"https://www.wattpad.com/story/1", "wattpad"},
        {"https://www.quotev.com/story/1", "quotev"},
        {"https://www.fanfiction.net/s/1/1/", "ffnet"},
        {"https://www.royalroad.com/fiction/1", "royalroad"},
        {"https://starwars.fandom.com/wiki/Yoda", "fandom"},
        {"https://starwars.wikia.com/wiki/Yoda", "fandom"},
        {"https://wiki-farm.fandom.com/wiki/X", "fandom"},  // farm rule before the "wiki" rule
        {"HTTPS://EN.WIKIPEDIA.ORG/WIKI/Chess", "wikipedia"},
        {"https://awoiaf.westeros.org/index.php/X", "generic"},
        {"https://awoiaf.westeros.org/WIKI/X", "mediawiki"},
        {"https://minecraft.wiki/w/Stone", "mediawiki"},
        {"https://example.com/blog/post", "generic"},
        {"Some Title", "generic"},
        {"foo/wiki/Bar", "mediawiki"},
    };
    // The address is streamed into the failure message because the loop reports the same source
    // line for all rows.
    for (const auto& [url, type] : cases) EXPECT_EQ(detect_site_type(url), type) << url;
    EXPECT_EQ(detect_wiki_type("https://en.wikipedia.org/wiki/X"), "wikipedia");
}

TEST(CrawlerSiteRules, OverrideLetsALocalHostActAsAFarm) {
    // The override is state kept outside the test and is keyed by host and port together. Port
    // 5000 becomes fandom, while port 5001 on the same host still gets mediawiki from its /wiki/
    // path.
    set_site_type_override("127.0.0.1:5000", "fandom");
    EXPECT_EQ(detect_site_type("http://127.0.0.1:5000/wiki/X"), "fandom");
    EXPECT_EQ(detect_site_type("http://127.0.0.1:5001/wiki/X"), "mediawiki");
    // Must run before the test ends, or the override would still apply to later tests in the same
    // process. The checks above use EXPECT, which does not return on failure, so this line is
    // reached even when one of them fails.
    clear_site_type_overrides();
    EXPECT_EQ(detect_site_type("http://127.0.0.1:5000/wiki/X"), "mediawiki");
}

TEST(CrawlerSiteRules, ApiBaseAndTitles) {
    // The API address keeps scheme, host and port and replaces the path and query with /api.php.
    // value_or("") lets a missing result fail as a plain mismatch instead of reading an empty
    // optional.
    EXPECT_EQ(get_api_base("https://batman.fandom.com/wiki/Batman").value_or(""),
              "https://batman.fandom.com/api.php");
    EXPECT_EQ(get_api_base("http://host:8080/wiki/A/B?x=1").value_or(""), "http://host:8080/api.php");
    // Sites that are not wikis have no API address: the result is an empty optional, not an empty
    // string.
    EXPECT_FALSE(get_api_base("https://archiveofourown.org/works/1"));
    EXPECT_FALSE(get_api_base("https://example.com/page"));

    // Percent escapes are decoded but underscores stay, so the title is not yet in display form.
    EXPECT_EQ(page_title_from_url("https://x.fandom.com/wiki/Dark_Horse%20Comics"), "Dark_Horse Comics");
    // With two /wiki/ parts the title is what follows the last one, and the query is dropped. The
    // escapes C3 A9 decode together to one character.
    EXPECT_EQ(page_title_from_url("https://x.org/a/wiki/b/wiki/C%C3%A9line?x=1"), "Céline");
    // Without a /wiki/ part the last path segment serves as the title.
    EXPECT_EQ(page_title_from_url("https://x.org/pages/Last_One"), "Last_One");
    EXPECT_EQ(page_title_from_url("https://x.fandom.com/wiki/"), "");
    // "%ZZ" is not a hexadecimal escape and stays as written. "%FF" decodes to a byte that cannot
    // stand in UTF-8, so it comes out as U+FFFD, the three bytes EF BF BD.
    EXPECT_EQ(page_title_from_url("https://x.org/a%ZZb%FF"), "a%ZZb\xEF\xBF\xBD");
    // The slash stays unescaped so that subpage titles keep their path form, while the colon and
    // the bar are escaped. A character outside ASCII is escaped byte by byte: U+00DC becomes
    // %C3%9C.
    EXPECT_EQ(percent_encode("Jon Snow/Ü:|"), "Jon%20Snow/%C3%9C%3A%7C");
    EXPECT_TRUE(is_full_url("http://a.b/c"));
    // A scheme alone is not enough: file addresses are refused. The next case shows that the colon
    // of a wiki namespace is not taken for a scheme either.
    EXPECT_FALSE(is_full_url("file:///etc/passwd"));
    EXPECT_FALSE(is_full_url("Portal:Main"));
}

TEST(CrawlerClean, EachStepOnASmallPage) {
    const std::string page =
        "<html><head><title>T</title><link rel=\"x\"><script>var a = '<p>';</script>"
        "<style>p{}</style><noscript>no</noscript></head><body><nav>menu</nav>"
        "<!-- hidden --><h2 class=\"h\">Intro<span class=\"mw-editsection\">[edit]</span></h2>"
        "<p>Text<sup class=\"reference\"><a href=\"#c\">[1]</a></sup> [12] and [x]</p>"
        "<ul><li>One</li><LI class=\"a\">Two</li></ul>A<br>B<br />C"
        "<p><a href=\"/wiki/X\">li<b>nk</b></a>&amp;lt; &nbsp;&quot;q&quot; &#39;s&#39; &eacute;</p>"
        "<aside>side</aside><footer>foot</footer>\t  end   </body></html>";
    // The script holds '<p>' inside a string, so the whole element has to go before single tags
    // are stripped; otherwise its code would remain as text. Only numeric marks count as
    // references: "[12]" goes and "[x]" stays. Item tags match in either case, both forms of the
    // line break become a newline, and the spaces before the closing body tag are trimmed.
    const std::string out = clean_html_content(page);
    // References are decoded once, last: "&amp;lt;" stays "&lt;" as a
    // browser shows it; "&nbsp;" is a space.
    EXPECT_EQ(out,
              "T \n\n## Intro\n Text and [x]\n\n \n• One \n• Two A\nB\nC li nk &lt;  \"q\" 's' "
              "\xC3\xA9\n\n end");
    EXPECT_EQ(clean_html_content(""), "");
}

TEST(CrawlerClean, UnclosedAndNestedConstructsKeepTheRegexResults) {
    // Unclosed elements are not removed; their tags become spaces.
    EXPECT_EQ(clean_html_content("a<script>b"), "a b");
    // An unclosed comment is not treated as a tag, so unlike the unclosed script above it stays in
    // the text whole.
    EXPECT_EQ(clean_html_content("a<!-- b"), "a<!-- b");
    // Without a closing tag the heading gets no "## " mark; its opening tag is handled like any
    // other and becomes a space.
    EXPECT_EQ(clean_html_content("x<h2>y"), "x y");
    // The first closing tag ends the element; the rest stays.
    EXPECT_EQ(clean_html_content("<nav>a<nav>b</nav>c</nav>d"), "c d");
    // "<a" does not match "<abbr"; "<li" does not match "<link".
    EXPECT_EQ(clean_html_content("<abbr>x</abbr><link>y"), "x y");
    // Reference marks are removed in a single pass. Taking "[22]" out of "[[[[1[22]]" joins
    // "[[[[1" and "]", which forms a new "[1]" that must stay.
    EXPECT_EQ(clean_html_content("[[[[1[22]]"), "[[[[1]");
    // A "<" that no ">" closes is text, so comparisons in prose survive.
    EXPECT_EQ(clean_html_content("a < b"), "a < b");
    // Undecodable bytes come out as replacement characters.
    EXPECT_EQ(clean_html_content("<p>caf\xE9</p>"), "caf\xEF\xBF\xBD");
}

TEST(CrawlerClean, MediaWikiArticle) {
    const std::string page = fixture("html/mediawiki_article.html");
    // Stops here on an empty page, because the absence checks at the end of this test would all
    // pass on empty text.
    ASSERT_FALSE(page.empty());
    const std::string out = clean_html_content(page);
    EXPECT_TRUE(tw::is_valid_utf8(out));
    // A removed tag leaves a space, as in the small cases above, which is why the expected text
    // has one before the closing bracket.
    EXPECT_NE(out.find("The Greywater light (or old lamp ) is a stone tower"), std::string::npos) << out;
    EXPECT_NE(out.find("\n\n## History"), std::string::npos);
    EXPECT_NE(out.find("the keeper & her mate"), std::string::npos);
    EXPECT_NE(out.find("\n\xE2\x80\xA2 Rebuilt after the fire"), std::string::npos);
    // Scripts, styles, edit links, reference marks, markup and the footer go.
    for (const char* gone : {"client-js", "navbox{", "<div", "<span", "mw-editsection", "[1]", "[2]", "&#91;",
                             "last edited", "\n\n\n"})
        EXPECT_EQ(out.find(gone), std::string::npos) << gone;
}

TEST(CrawlerClean, HostileInputsStayCorrect) {
    // Thousands of unclosed openings: every one stays text, nothing is lost.
    std::string s;
    // Each tag becomes a space and the leading one is trimmed, so 20,000 letters and 19,999 spaces
    // remain: 20,000 * 2 - 1 = 39,999 characters. A lost letter or a merged pair would change the
    // count.
    for (int i = 0; i < 20000; ++i) s += "<a x>w";
    const std::string out = clean_html_content(s);
    EXPECT_EQ(tw::codepoint_count(out), 20000u * 2 - 1);
    std::string deep;
    for (int i = 0; i < 20000; ++i) deep += "<div>";
    deep += "core";
    // The 20,000 spaces left by the tags collapse and are trimmed, so only the word is left.
    EXPECT_EQ(clean_html_content(deep), "core");
}

TEST(CrawlerInfobox, PortableInfoboxFromFandomPage) {
    const std::string page = fixture("html/fandom_article.html");
    ASSERT_FALSE(page.empty());
    const tw::json box = extract_infobox(page);
    // Reference marks inside a value stay as text; links lose their tags.
    EXPECT_EQ(
        box.dump(),
        R"({"founded":"Year 140[1]","founder":"Ysolde Marr","headquarters":"Greywater, Saltmarch[2]"})");
    // The image and the title have a data-source but no value div of their
    // own: neither takes the next field's value.
    EXPECT_FALSE(box.contains("name"));
    EXPECT_FALSE(box.contains("image"));
}

TEST(CrawlerInfobox, RepeatsEmptiesAndAbsence) {
    const std::string m =
        "<aside class=\"portable-infobox\"><div data-source=\"a\"><div class=\"pi-data-value\">1</div></div>"
        "<div data-source=\"b\"><div class=\"pi-data-value\"> </div></div>"
        "<div data-source=\"a\"><h3>A</h3><div class=\"pi-data-value\"><b>2</b></div></div></aside>"
        "<div data-source=\"c\"><div class=\"pi-data-value\">outside</div></div>";
    // Three rules in one box: a repeated field keeps its last value, so "a" ends as "2"; a value
    // of white space only adds no field, so "b" is absent; and fields after the closing aside tag
    // are ignored, so "c" is absent.
    const tw::json box = extract_infobox(m);
    EXPECT_EQ(box.dump(), R"({"a":"2"})");
    // A page without a matching box gives an empty result rather than an error, and so does an
    // aside that is never closed, even though it carries a data-source.
    EXPECT_TRUE(extract_infobox("<table class=\"wikitable\"><tr><td>x</td></tr></table>").empty());
    EXPECT_TRUE(extract_infobox("<aside class=\"infobox\" data-source=\"a\">unclosed").empty());
}

TEST(CrawlerFiction, ArchiveWorkPages) {
    const tw::json one = parse_ao3_work(fixture("fiction/ao3_oneshot.html"));
    // Lines appear only for fields that have a value: this work lists no characters, so there is
    // no Characters line, although the record still holds an empty array. Warnings are kept in the
    // record but are not part of the formatted text.
    EXPECT_EQ(one["formatted"],
              "**Title:** The Keeper's Log\n**Author:** tidewriter\n**Rating:** General Audiences\n"
              "**Fandoms:** Saltmarch Chronicles\n**Relationships:** Ysolde Marr/Pell Orrin\n"
              "**Tags:** Lighthouses\n**Stats:** words: 1,204, chapters: 1/1, kudos: 12, hits: 87\n\n"
              "**Summary:**\nOne night, one storm, one lamp that will not stay lit.");
    EXPECT_EQ(one["warnings"], tw::json::array({"No Archive Warnings Apply"}));
    EXPECT_EQ(one["characters"], tw::json::array());
    // The work text, not the summary or notes (also "userstuff").
    EXPECT_EQ(one["content"], "The Keeper's Log \n\n The lamp guttered at midnight.");

    // A whole page with site chrome, many tags and a chapter.
    const tw::json multi = parse_ao3_work(fixture("fiction/ao3_multichapter.html"));
    EXPECT_EQ(multi["title"], "Salt in the Wick");
    EXPECT_EQ(multi["author"], "lampblack");
    EXPECT_EQ(multi["characters"], tw::json::array({"Ysolde Marr", "Pell Orrin", "Gull"}));
    EXPECT_EQ(multi["relationships"], tw::json::array({"Pell Orrin/Gull"}));
    // The record keeps all 12 tags; the limit of ten checked further down applies to the formatted
    // line alone.
    EXPECT_EQ(multi["tags"].size(), 12u);
    // Comparing the dump also fixes the order of the keys, which is not alphabetical. The values
    // stay strings as the page shows them, because "18,340" and "3/?" are not plain numbers.
    EXPECT_EQ(multi["stats"].dump(),
              R"({"words":"18,340","chapters":"3/?","kudos":"230","bookmarks":"19","hits":"4,102"})");
    // The paragraph break survives in the summary as a blank line, and the space after it is left
    // by a removed tag.
    EXPECT_EQ(multi["summary"],
              "The new keeper has never seen the sea.\n\n The old keeper will not leave it.");
    EXPECT_EQ(multi["content"], "## Chapter Text\n Pell came up the causeway with the fog.");
    const std::string formatted = multi["formatted"];
    // Only the first ten tags are listed.
    EXPECT_NE(
        formatted.find("\n**Tags:** Found Family, Storms, Lighthouses, Slow Burn, Sea Shanties, Winter, "
                       "Shipwrecks, Hurt/Comfort, Letters, Fog\n"),
        std::string::npos)
        << formatted;
    EXPECT_NE(formatted.find("\n**Characters:** Ysolde Marr, Pell Orrin, Gull\n"), std::string::npos);

    // A work for registered users only: the sign-in page has no work at all.
    const tw::json locked = parse_ao3_work(fixture("fiction/ao3_registered_only.html"));
    // A page without a work gives empty strings and an empty object, not null. Callers can
    // recognise it by the empty "formatted" or "title".
    EXPECT_EQ(locked["formatted"], "");
    EXPECT_EQ(locked["title"], "");
    EXPECT_EQ(locked["stats"], tw::json::object());
}

TEST(CrawlerFiction, OtherSites) {
    const tw::json ffn = parse_ffnet_story(fixture("fiction/ffn_story.html"));
    EXPECT_EQ(ffn["formatted"],
              "**Title:** The Salt Road\n\n**Summary:**\nTwo keepers, one lighthouse , and a winter that "
              "will not end. Rated for later chapters.");
    const tw::json missing = parse_ffnet_story(fixture("fiction/ffn_not_found.html"));
    // A story that was not found is reported through empty fields, not through an error.
    EXPECT_EQ(missing["title"], "");
    EXPECT_EQ(missing["summary"], "");

    const tw::json q = parse_quotev_story(
        "<h1>Quiz\n</h1><h1>Real <i>Title</i></h1><div id=\"quizDescription\">About <b>it</b></div>");
    // With two headings the title comes from the second one, with its inner tags removed. A page
    // with a single heading uses that one, as a later test shows. The description follows without
    // a "Summary" label, unlike the format of parse_ffnet_story.
    EXPECT_EQ(q["formatted"], "**Title:** Real Title\n\nAbout it");
}

// Royal Road and Wattpad pages as they are today (JSON-LD, meta tags, the
// page's story data, chapter text), and the older markup the readers fall
// back to.
TEST(CrawlerFiction, RoyalRoadAndWattpadPages) {
    // One row of the table below. All rows run through the same loop, so each names its own
    // reader.
    struct Case {
        const char* what;
        // A pointer to the reader: both sites' readers take a string_view and return a record, so
        // one signature fits all rows.
        tw::json (*parse)(std::string_view);
        // Owns the page text, whether read from a fixture or written inline. The reader gets only
        // a view of it, so it has to live as long as the call.
        std::string markup;
        const char* formatted;
    };
    // The rows also pin how missing fields print. The Royal Road reader writes its Title and
    // Author lines even when both are empty, while the Wattpad reader leaves out an author it did
    // not find. A Wattpad part gives its text alone with no header. In the JSON-LD row the WebSite
    // record is passed over for the Article one, authors given as an object and as a string are
    // joined to "a, b", and four newlines shrink to two.
    const Case cases[] = {
        {"Royal Road story page: JSON-LD, tags", &parse_royalroad_story,
         fixture("fiction/royalroad_fiction.html"),
         "**Title:** The Lamp Below\n**Author:** Corin Ashby\n**Tags:** Fantasy, Sea & Shore\n\n"
         "A keeper climbs down instead of up.\n\nThe sea's floor is lit, and someone keeps it lit."},
        // The chapter's text, without the paragraph the page's own style
        // hides, the author's notes around it or the nested block's loss.
        {"Royal Road chapter page", &parse_royalroad_story, fixture("fiction/royalroad_chapter.html"),
         "**Title:** The Lamp Below\n**Author:** Corin Ashby\n\n## One: The Stair\n\n"
         "The stair went down past the tide line.\n\nPell counted the steps \xE2\x80\x94 "
         "ninety\xE2\x80\x91one."
         "\n\nAt the bottom, a lamp was already lit."},
        {"Royal Road meta tags and header only", &parse_royalroad_story,
         "<meta property=\"books:author\" content=\"Ann &amp; Bo\"><div class=\"fic-title\">"
         "<h1 class=\"font-white\">Salt &#x27;n&#x27; Tar</h1></div>"
         "<div class=\"description\"><div "
         "class=\"hidden-content\"><div><p>Deep.</p></div><p>Deeper.</p></div></div>",
         "**Title:** Salt 'n' Tar\n**Author:** Ann & Bo\n\nDeep.\n\nDeeper."},
        {"Royal Road older properties", &parse_royalroad_story,
         "<h1 property=\"name\">Mother of Learning</h1><a property=\"author\" href=\"/p\">nobody103</a>"
         "<div property=\"description\"><p>Zorian is a mage.</p></div>",
         "**Title:** Mother of Learning\n**Author:** nobody103\n\nZorian is a mage."},
        {"Royal Road page without any of it", &parse_royalroad_story, "<p>nothing</p>",
         "**Title:** \n**Author:** \n\n"},
        // The story data wins over the JSON-LD record and the markup; a
        // recommended story beside it is not taken.
        {"Wattpad story page: story data", &parse_wattpad_story, fixture("fiction/wattpad_story_today.html"),
         "**Title:** The Drowned Bell\n**Author:** gullfeather\n**Tags:** bells, saltmarch\n\n"
         "A bell rings under the harbour.\nNobody rings it.\n\nRead on, if you dare."},
        {"Wattpad JSON-LD only", &parse_wattpad_story,
         "<script type=\"application/ld+json\">[{\"@type\":\"WebSite\",\"name\":\"Wattpad\"},"
         "{\"@type\":[\"Article\"],\"headline\":\"Gull\",\"author\":[{\"name\":\"a\"},\"b\"],"
         "\"description\":\"One.\\n\\n\\n\\nTwo.\"}]</script><h1>Not the title</h1>",
         "**Title:** Gull\n**Author:** a, b\n\nOne.\n\nTwo."},
        {"Wattpad part's text", &parse_wattpad_story, fixture("fiction/wattpad_part_text.html"),
         "The bell rang at low tide.\n\n\"Who's there?\" Ysolde called down the well.\n\n"
         "Nobody answered \xE2\x80\x94 only the water ."},
        {"Wattpad older markup", &parse_wattpad_story, fixture("fiction/wattpad_story.html"),
         "**Title:** Ashes Over Saltmarch [short story]\n\nWhen the light goes out, the town burns a "
         "boat to guide the fleet home."},
        {"Wattpad data that is not JSON", &parse_wattpad_story,
         "<script>window.__remixContext = {\"state\":</script><h1>Kept</h1>", "**Title:** Kept\n\n"},
    };
    // The record is a temporary that lives until the comparison is done, so indexing into it here
    // is sound. The row's description names the failing case.
    for (const Case& c : cases) EXPECT_EQ((*c.parse)(c.markup)["formatted"], c.formatted) << c.what;

    const tw::json rr = parse_royalroad_story(fixture("fiction/royalroad_chapter.html"));
    // The stored chapter title is bare; the "## " before it exists only in the formatted text.
    EXPECT_EQ(rr["chapter_title"], "One: The Stair");
    // This chapter page yields no tags, and the field is still an array, so callers can loop over
    // it without a check. The formatted text has no Tags line for it.
    EXPECT_EQ(rr["tags"], tw::json::array());
    const tw::json wp = parse_wattpad_story(fixture("fiction/wattpad_story_today.html"));
    EXPECT_EQ(wp["tags"], tw::json::array({"bells", "saltmarch"}));
    EXPECT_EQ(wp["author"], "gullfeather");
}

// Character references come out decoded in every reader's text: titles,
// the Archive's lists, infobox values, summaries.
TEST(CrawlerClean, ReferencesDecodedInEveryReadersText) {
    const tw::json ao3 = parse_ao3_work(
        "<h2 class=\"title\">Fen&#39;Harel&#x27;s Game</h2><a rel=\"author\" href=\"/u\">Ser&eacute;</a>"
        "<dt class=\"character tags\">C</dt><dd class=\"character "
        "tags\"><a>Fen&#39;Harel</a><a>M&amp;M</a></dd>"
        "<div class=\"summary\"><blockquote><p>&ldquo;Run,&rdquo; she said.</p></blockquote></div>");
    // The apostrophe is written once as a decimal and once as a hexadecimal reference, and both
    // must decode to the same character.
    EXPECT_EQ(ao3["title"], "Fen'Harel's Game");
    EXPECT_EQ(ao3["author"], "Ser\xC3\xA9");
    // The term and its definition share the class names, but only the links inside the definition
    // become entries, so the label "C" is not listed. Each name is decoded on its own.
    EXPECT_EQ(ao3["characters"], tw::json::array({"Fen'Harel", "M&M"}));
    EXPECT_EQ(ao3["summary"], "\xE2\x80\x9CRun,\xE2\x80\x9D she said.");
    EXPECT_EQ(parse_ffnet_story("<b class=\"xcontrast_txt\">Tom &amp; Jerry</b>")["title"], "Tom & Jerry");
    EXPECT_EQ(parse_quotev_story("<h1>&quot;Quiz&quot;</h1>")["title"], "\"Quiz\"");
    const tw::json box = extract_infobox(
        "<aside class=\"portable-infobox\"><div data-source=\"home\"><div class=\"pi-data-value\">"
        "Arlathan &amp; the Fade&nbsp;</div></div></aside>");
    // The trailing "&nbsp;" decodes to a space and is then trimmed, so decoding has to come before
    // the trim. The default of value() makes a missing field fail as a mismatch with "".
    EXPECT_EQ(box.value("home", ""), "Arlathan & the Fade");
}

TEST(CrawlerClean, WikiTextHeadingsAsMarkdown) {
    // Levels two to six all become "## ", so the depth is lost. A heading gets one blank line
    // before it, except at the start of the text, and spaces after its closing signs are dropped.
    // Longer runs of newlines shrink to two even where there is no heading, as the "a" and "b" row
    // shows.
    const std::pair<const char*, const char*> cases[] = {
        {"Intro.\n\n\n== Appearance ==\nTall.", "Intro.\n\n## Appearance\nTall."},
        {"== A ==\n=== B ===\n\n==== C ====  \nx", "## A\n\n## B\n\n## C\nx"},
        {"a\n===== Deep =====\nb\n====== Six ======", "a\n\n## Deep\nb\n\n## Six"},
        // Not headings: unbalanced, one sign, seven, empty, inside a line.
        {"== Left ===\n= One =\n======= Seven =======\n== ==\nx == y ==",
         "== Left ===\n= One =\n======= Seven =======\n== ==\nx == y =="},
        {"a\n\n\n\nb", "a\n\nb"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(wiki_text_headings(in), out) << in;
}

TEST(CrawlerFiction, AdultParameterAndSketches) {
    // The parameter starts a query with "?" when the address has none and joins an existing one
    // with "&".
    EXPECT_EQ(ao3_adult_url("https://archiveofourown.org/works/1"),
              "https://archiveofourown.org/works/1?view_adult=true");
    EXPECT_EQ(ao3_adult_url("https://archiveofourown.org/works/1?a=b"),
              "https://archiveofourown.org/works/1?a=b&view_adult=true");

    // The three relationships cover the separators: a slash without spaces, a slash with spaces,
    // and a bar.
    tw::json record = {{"title", "Tale"},
                       {"characters", {"Alice"}},
                       {"relationships", {"Alice/Bob", "Alice / Bob", "Carol | Dan"}}};
    const tw::json s = extract_ao3_characters_for_lorebook(record);
    // One character and three relationships make four sketches, characters first. The indexes
    // below rely on that order.
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].dump(),
              R"({"type":"character","name":"Alice","content":"Character from Tale.","keys":["alice"]})");
    EXPECT_EQ(s[1]["content"], "Relationship between Alice and Bob.");
    // The content keeps the names as split: "Alice / Bob" gives "Alice " and " Bob", and joining
    // them with " and " leaves two spaces on each side. The keys are trimmed and put in lower
    // case, so they match those of the form without spaces.
    EXPECT_EQ(s[2]["content"], "Relationship between Alice  and  Bob.");
    EXPECT_EQ(s[2]["keys"], tw::json::array({"alice", "bob"}));
    EXPECT_EQ(s[3]["keys"], tw::json::array({"carol", "dan"}));
    // Without a title the content falls back to the word "fanfic".
    record.erase("title");
    EXPECT_EQ(extract_ao3_characters_for_lorebook(record)[0]["content"], "Character from fanfic.");
}

TEST(CrawlerDiscovery, Classification) {
    // The second column is the category the page was found in, and it outranks the title: "Heroes
    // of the North" under Factions is a faction. With no source the title decides, in any letter
    // case, and a title without a known word gives an empty key instead of a guess.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Main Characters", "", "character"},
        {"Heroes of the North", "Factions", "faction"},
        {"Excalibur", "", ""},
        {"Dragon", "Creatures", "creature"},
        {"EPISODE 4", "", "episode"},
    };
    for (const auto& [title, source, key] : cases)
        EXPECT_EQ(classify_page_category(title, source), key) << title;

    // The third field is the category. One page has none and the other already has "item", to show
    // that classifying fills gaps only.
    std::vector<DiscoveredPage> pages = {{"Gandalf", 1, "", "", true}, {"Sting", 2, "item", "", true}};
    classify_category_pages(pages, "Characters");
    EXPECT_EQ(pages[0].category, "character");
    // The existing category is kept, although the source "Characters" would have given another.
    EXPECT_EQ(pages[1].category, "item");
    EXPECT_EQ(category_label("creature"), "\xF0\x9F\x90\x89");
    // An unknown key gives an empty label, so a caller can print it without checking first.
    EXPECT_EQ(category_label("npc"), "");
    EXPECT_EQ(CATEGORY_LABELS().size(), 11u);
}

TEST(CrawlerDiscovery, ListAndPortalRules) {
    // A leading "list of" counts in any case, with spaces or underscores. A plural category word
    // alone counts too, after outer spaces and a final bracketed part are dropped: "Minor
    // Characters (Season 2)" is read as "Minor Characters".
    for (const char* t :
         {"List of spells", "list_of_spells", "Spells", " NPCs ", "Minor Characters (Season 2)", "arc"})
        EXPECT_TRUE(is_list_page(t)) << t;
    // The near misses set the limits: "Spell" is singular, "Characters of Note" has its category
    // word at the front, "Listof" lacks the separator, and in "Blacklist of spells" the phrase
    // does not start the title.
    for (const char* t : {"Spell", "Characters of Note", "Listof", "Blacklist of spells"})
        EXPECT_FALSE(is_list_page(t)) << t;
    // The letters "hub" count anywhere in the page name, even inside a word, which is why
    // "Chubby_Rabbit" is here.
    for (const char* u :
         {"https://a.fandom.com/wiki/Portal:Main", "https://a.fandom.com/wiki/Character_Hub",
          "https://a.fandom.com/wiki/portal:Main/Villains", "https://a.fandom.com/wiki/Chubby_Rabbit",
          "https://a.fandom.com/wiki/Category:Hub_worlds"})
        EXPECT_TRUE(is_portal_page(u)) << u;
    // A "hub" after a further slash does not count, nor does a portal path outside /wiki/.
    for (const char* u : {"https://a.fandom.com/wiki/Main/Hub_x", "https://a.fandom.com/portal/x",
                          "https://a.fandom.com/wiki/Yoda"})
        EXPECT_FALSE(is_portal_page(u)) << u;
}

TEST(CrawlerFilters, RegexBannedAndAllowedCharacters) {
    // The arguments are the title, the pattern it must match and the pattern it must not match. An
    // empty pattern switches its check off, so two empty ones keep the page.
    EXPECT_TRUE(_apply_regex_filters("Yoda", "", ""));
    // Patterns ignore case and may match anywhere in the title; anchoring is up to the pattern, as
    // "^yoda" does in the next case.
    EXPECT_TRUE(_apply_regex_filters("Master Yoda", "yoda", ""));
    EXPECT_FALSE(_apply_regex_filters("Luke", "^yoda", ""));
    EXPECT_FALSE(_apply_regex_filters("Yoda (Legends)", "", "legends"));
    EXPECT_TRUE(_apply_regex_filters("Yoda", "([", "(unclosed"));  // invalid patterns are ignored
    // A pattern built to backtrack for ages is cut off by the match limit
    // (no match, so the page is kept) instead of hanging the crawl.
    EXPECT_TRUE(_apply_regex_filters(std::string(40, 'a') + "!", "", "^(a+)+$"));

    // The list is split at commas, its entries are trimmed and the blank one is skipped, which
    // leaves "Edit" and "this". Both places with "Edit" go, and the result is trimmed.
    EXPECT_EQ(_apply_banned_phrases("  Edit this page. Hello Edit ", " Edit , ,this"), "page. Hello");
    // With no phrases the text comes back untouched, outer spaces included, so trimming is tied to
    // having something to remove.
    EXPECT_EQ(_apply_banned_phrases("  keep  ", ""), "  keep  ");
    // Holds a two-byte letter, a heart followed by the variation selector U+FE0F, and a four-byte
    // emoji, so each mode has something to keep or drop.
    const std::string mixed = "Caf\xC3\xA9 \xE2\x9D\xA4\xEF\xB8\x8F \xF0\x9F\x90\x89 ok";
    EXPECT_EQ(_apply_allowed_chars(mixed, "all"), mixed);
    // Characters are dropped without closing the gap: the three spaces around the heart and the
    // dragon remain side by side.
    EXPECT_EQ(_apply_allowed_chars(mixed, "ascii"), "Caf   ok");
    // The heart and the dragon stay but the variation selector after the heart (EF B8 8F) does
    // not, so the result is not byte for byte the input minus its accented letter.
    EXPECT_EQ(_apply_allowed_chars(mixed, "ascii+emoji"), "Caf \xE2\x9D\xA4 \xF0\x9F\x90\x89 ok");
}

TEST(CrawlerTextUtils, GlossaryAndKeys) {
    const auto terms = extract_glossary_terms(
        "Gandalf is a wizard of great renown. Bob is a short one. Sting is the sword of Bilbo Baggins.\n"
        "Mithril: a precious silvery metal\nGandalf - a name used twice here\nElven Rope \xE2\x80\x94 light "
        "strong rope of the elves");
    // Five candidates besides Bob give four terms: the line "Gandalf - ..." repeats a term the
    // prose already gave and is dropped, so the first definition stands. Bob's sentence yields no
    // term. A colon and a long dash both separate a term from its definition.
    ASSERT_EQ(terms.size(), 4u);
    EXPECT_EQ(terms[0].term, "Gandalf");
    // The article after "is" and the closing period are not part of the definition.
    EXPECT_EQ(terms[0].definition, "wizard of great renown");
    EXPECT_EQ(terms[1].term, "Sting");
    EXPECT_EQ(terms[2].term, "Mithril");
    EXPECT_EQ(terms[3].term, "Elven Rope");
    EXPECT_TRUE(extract_glossary_terms("").empty());

    auto keys = smart_key_generation("Naruto Uzumaki (character)", "");
    // The keys run from the most specific to the broadest: the whole title, the title without its
    // bracketed part, then its first word, all in lower case.
    EXPECT_EQ(keys, (std::vector<std::string>{"naruto uzumaki (character)", "naruto uzumaki", "naruto"}));
    keys = smart_key_generation("Robert \"Bob\" Smith", "Mithril: a precious silvery metal");
    // A nickname in quotes becomes a key of its own. The second key comes from the text, through
    // the same glossary form as in the terms above. The order is not checked here.
    EXPECT_NE(std::find(keys.begin(), keys.end(), "bob"), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), "mithril"), keys.end());
    // The third argument caps the number of keys; this title would give more than two.
    EXPECT_EQ(smart_key_generation("A B (c) D", "", 2).size(), 2u);
}

TEST(CrawlerTextUtils, StructureAndSections) {
    const std::string text =
        "Intro line\n## Biography\nBorn in a village.\n\n## Personality\nKind.\n**Trivia**: likes "
        "tea\nmore\n**Other** x";
    const auto structure = detect_article_structure(text);
    // "**Trivia**: ..." is not a heading line, so trivia is absent.
    ASSERT_EQ(structure.size(), 2u);
    // The position is that of the newline before the heading: "Intro line" has ten characters, at
    // 0 to 9, so the newline is at 10.
    EXPECT_EQ(structure[0], (std::pair<std::string, std::size_t>{"biography", 10}));
    EXPECT_EQ(structure[1].first, "personality");
    // Section names ignore case, and neither the heading line nor the blank line after the text is
    // returned.
    EXPECT_EQ(extract_section(text, "biography"), "Born in a village.");
    // A bold label opens a section here although detect_article_structure does not list it. The
    // text after the colon belongs to the section, which ends at the next bold label.
    EXPECT_EQ(extract_section(text, "Trivia"), "likes tea\nmore");
    EXPECT_EQ(extract_section(text, "biography", 14), "Born");
    // An absent section gives an empty string, the same as an empty one, so callers cannot tell
    // the two apart.
    EXPECT_EQ(extract_section(text, "Missing"), "");
    EXPECT_EQ(extract_section(text, "(.*"), "");  // the name is literal text, not a pattern
}

TEST(CrawlerTextUtils, DescriptionAndCost) {
    std::string text(600, 'x');
    text[300] = '.';
    // A period late enough in the default limit of 500 ends the summary: with it at index 300 the
    // first 301 characters are kept and no dots are added.
    EXPECT_EQ(summarize_description_safe(text), text.substr(0, 301));
    // The first period has to go before the second is set, or the cut would still fall at 300.
    text[300] = 'x';
    text[200] = '.';
    // A period at index 200 is too early to end on, so the text is cut at the full 500 and marked
    // with dots. The dots come on top of the limit, giving 503 characters.
    EXPECT_EQ(summarize_description_safe(text), text.substr(0, 500) + "...");
    // Runs of white space become one space and the ends are trimmed.
    EXPECT_EQ(summarize_description_safe("  a \n\t b  "), "a b");
    EXPECT_EQ(summarize_description_safe(""), "");

    const auto e = estimate_crawl_cost(10);
    // Ten pages at 4,000 input and 500 output tokens each give 40,000 and 5,000.
    EXPECT_EQ(e.input_tokens, 40000);
    EXPECT_EQ(e.output_tokens, 5000);
    // Compared with a tolerance of a few units in the last place, because sums of prices are not
    // exact in binary.
    EXPECT_DOUBLE_EQ(e.estimated_cost, 0.024);
    // A model name that is not known still gets a price instead of an error.
    EXPECT_DOUBLE_EQ(estimate_crawl_cost(3, 1000, "unknown").estimated_cost, 0.015);
    // Fixes the names, the order and the number format of the fields for whoever reads the JSON.
    EXPECT_EQ(
        estimate_crawl_cost(1, 2000, "gpt-4o").to_json().dump(),
        R"({"pages":1,"input_tokens":4000,"output_tokens":500,"estimated_cost":0.015,"model":"gpt-4o"})");
}

TEST(CrawlerDiscovery, AddressCompletion) {
    auto r = resolve_discover_address("Jon Snow", std::string("https://got.fandom.com"));
    ASSERT_TRUE(r.ok()) << r.error();
    // A bare title is appended to the root under /wiki/ with its spaces turned into underscores.
    // The colon of a namespace is left as it is, as the next address shows.
    EXPECT_EQ(r->address, "https://got.fandom.com/wiki/Jon_Snow");
    EXPECT_EQ(r->log_line, "Auto-completed URL to: https://got.fandom.com/wiki/Jon_Snow");
    r = resolve_discover_address("Category:Houses", std::string("https://got.fandom.com"));
    // Stops the test on an error, since the next line reads the value through r->, which needs a
    // successful result.
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->address, "https://got.fandom.com/wiki/Category:Houses");
    r = resolve_discover_address("Jon Snow", std::nullopt);
    EXPECT_FALSE(r.ok());
    // Only the start is compared, because the message goes on with an example address.
    EXPECT_TRUE(tw::starts_with(r.error(), "\xE2\x9A\xA0 Enter a full URL (e.g. "));
    // Input of spaces only counts as empty and gets its own message, different from the one for a
    // title without a root.
    EXPECT_EQ(resolve_discover_address("  ", std::nullopt).error(), "\xE2\x9A\xA0 Enter a URL");
    r = resolve_discover_address("https://a.fandom.com/wiki/X", std::nullopt);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->root, "https://a.fandom.com");
    // A full address was not completed, so there is nothing to log.
    EXPECT_TRUE(r->log_line.empty());
    // A whole number keeps one decimal, while other values show the digits they need.
    EXPECT_EQ(format_delay(1.0), "1.0");
    EXPECT_EQ(format_delay(0.25), "0.25");
    // Pages with a category count as auto-tagged: one of these two has "item".
    EXPECT_EQ(discovery_done_status({{"a", {}, "item", "", true}, {"b", {}, "", "", true}}),
              "\xE2\x9C\x85 Found 2 pages (1 auto-tagged)");
    // A listing cut at "Max pages" says so, with the category's size when known.
    const std::vector<DiscoveredPage> two = {{"a", {}, "", "", true}, {"b", {}, "", "", true}};
    EXPECT_EQ(discovery_done_status(two, 2, 169), "\xE2\x9C\x85 Found 2 of 169 pages (Max pages: 2)");
    // Without the total the status can only say that more pages exist. The limit must equal the
    // number of pages found for the listing to count as cut, as it does here with two.
    EXPECT_EQ(discovery_done_status(two, 2), "\xE2\x9C\x85 Found 2 pages (Max pages: 2; more not listed)");
}

// The same readers over real recorded pages.

TEST(CorpusCrawlerClean, RealWikipediaPage) {
    // Has to come first, because the next statement reads the recording.
    TW_REQUIRE_CORPUS();
    const std::string out =
        clean_html_content(tw::test::read_corpus("wiki_html/wikipedia_full_page_mw-parser-output.html"));
    EXPECT_TRUE(tw::is_valid_utf8(out));
    EXPECT_NE(out.find("## "), std::string::npos);
    EXPECT_NE(out.find("a Hermitian matrix (or self-adjoint matrix )"), std::string::npos);
    EXPECT_EQ(out.find("<div"), std::string::npos);
    EXPECT_EQ(out.find("mw-editsection"), std::string::npos);
    EXPECT_EQ(out.find("[1]"), std::string::npos);
    EXPECT_EQ(out.find("\n\n\n"), std::string::npos);
}

TEST(CorpusCrawlerInfobox, PortableInfoboxFromFandomPage) {
    TW_REQUIRE_CORPUS();
    const tw::json box = extract_infobox(
        tw::test::read_corpus("fandom/fandom_page_Wookieepedia_Dark_Horse_Comics_scrapbook.html"));
    // The reference mark stays in the value, as in the page under test_data: the infobox reader
    // does not apply the rule that removes such marks from articles.
    EXPECT_EQ(box.value("founded", ""), "1986[1]");
    EXPECT_EQ(box.value("founder", ""), "Mike Richardson[1]");
    EXPECT_EQ(box.value("headquarters", ""), "Milwaukie, Oregon[2]");
    // The title element has a data-source but no value div of its own; it
    // must not take the next field's value.
    EXPECT_FALSE(box.contains("name"));
    EXPECT_FALSE(box.contains("image"));
}

TEST(CorpusCrawlerFiction, ArchiveWorkPages) {
    TW_REQUIRE_CORPUS();
    const tw::json r = parse_ao3_work(
        tw::test::read_corpus("fiction_sites/ao3_work_I_Drive_Myself_Crazy_by_Sidra_oneshot.html"));
    EXPECT_EQ(r["formatted"],
              "**Title:** I Drive Myself Crazy\n**Author:** Sidra\n**Rating:** Mature\n"
              "**Fandoms:** Popslash\n**Relationships:** AJ/JC\n**Tags:** Make the Yuletide Gay\n"
              "**Stats:** words: 4515, chapters: 1/1, kudos: 4, hits: 293\n\n**Summary:**\n"
              "Request: I like AUs or canon - but please no crossovers with other fandoms!");
    EXPECT_EQ(r["warnings"], tw::json::array({"No Archive Warnings Apply"}));
    // The work text is long, so only its start is compared. This shows that the content begins
    // with the work itself.
    EXPECT_TRUE(tw::starts_with(r["content"].get<std::string>(), "1. Come To Me"));

    const tw::json multi = parse_ao3_work(
        tw::test::read_corpus("fiction_sites/ao3_full_page_work17793689_chapter1_multichapter.html"));
    EXPECT_EQ(multi["author"], "enigmalea");
    // More than ten tags are needed here, or the count of commas below would prove nothing about
    // the limit.
    EXPECT_GT(multi["tags"].size(), 10u);
    const std::string formatted = multi["formatted"];
    const std::size_t tags_line = formatted.find("**Tags:** ");
    // Must stop the test on failure: substr throws when its start is npos.
    ASSERT_NE(tags_line, std::string::npos);
    // The second argument of substr is a length, so the start is subtracted from the position of
    // the line's end.
    const std::string line = formatted.substr(tags_line, formatted.find('\n', tags_line) - tags_line);
    // Ten names have nine commas between them. The count works only while none of those ten tags
    // contains a comma itself.
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 9);  // only the first 10 tags

    const tw::json locked =
        parse_ao3_work(tw::test::read_corpus("fiction_sites/ao3_full_page_registered_users_only.html"));
    EXPECT_EQ(locked["formatted"], "");
    EXPECT_EQ(locked["title"], "");
}

TEST(CorpusCrawlerFiction, OtherSites) {
    TW_REQUIRE_CORPUS();
    const tw::json ffn = parse_ffnet_story(tw::test::read_corpus("fiction_sites/ffn_story_page_full.html"));
    EXPECT_EQ(ffn["title"], "Potter Club");
    EXPECT_TRUE(tw::starts_with(ffn["summary"].get<std::string>(), "Seven years is a long time."));
    EXPECT_EQ(parse_ffnet_story(tw::test::read_corpus("fiction_sites/ffn_story_not_found.html"))["summary"],
              "");

    // Royal Road today: JSON-LD, the books:author meta tag, tag links.
    const tw::json rr = parse_royalroad_story(
        tw::test::read_corpus("fiction_sites/royalroad_fiction_page_Worth_the_Candle.html"));
    const std::string rr_text = rr["formatted"];
    EXPECT_TRUE(tw::starts_with(rr_text,
                                "**Title:** Worth the Candle\n**Author:** Alexander Wales\n**Tags:** LitRPG, "
                                "Portal Fantasy / Isekai, Male Lead, Drama,"))
        << rr_text;
    EXPECT_NE(rr_text.find("\n\nA teenager struggling after the death of his best friend"),
              std::string::npos);
    EXPECT_NE(rr_text.find("Now he's stuck"), std::string::npos);
    // The record holds the whole list, so the count is checked here and not on the formatted line,
    // of which only the beginning is compared.
    EXPECT_EQ(rr["tags"].size(), 10u);

    // Wattpad today: the story data in the page.
    const tw::json wp = parse_wattpad_story(tw::test::read_corpus("fiction_sites/wattpad_story_page.html"));
    EXPECT_EQ(wp["title"], "KOTECZEK // Alcina Dimitrescu [short oneshot]");
    EXPECT_EQ(wp["author"], "A Pensive Tree");
    EXPECT_EQ(wp["tags"].size(), 8u);
    // The newline in the expected start shows that line breaks inside the description are kept.
    EXPECT_TRUE(
        tw::starts_with(wp["description"].get<std::string>(), "[Alcina Dimitrescu x reader Request]\n"));
    const std::string part = parse_wattpad_story(
        tw::test::read_corpus("fiction_sites/wattpad_storytext_fragment.html"))["formatted"];
    EXPECT_TRUE(tw::starts_with(part, "Hogwarts was always busy, the corridors were always bustling"))
        << part;
    // Paragraphs are separated by a blank line, and quotation marks come out as plain characters.
    EXPECT_NE(part.find("\n\n\"Hey,\" I said smiling"), std::string::npos);
    EXPECT_EQ(part.find('<'), std::string::npos);
    const tw::json q = parse_quotev_story(
        "<h1>Quiz\n</h1><h1>Real <i>Title</i></h1><div id=\"quizDescription\">About <b>it</b></div>");
    EXPECT_EQ(q["formatted"], "**Title:** Real Title\n\nAbout it");
}
