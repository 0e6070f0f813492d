// The Discover tab's pure logic: page list rows, crawl filters, crawled and
// random entries, the preview cut.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/crawler/crawl_entries.h"
#include "core/crawler/presets.h"
#include "core/editor/editor_rows.h"
#include "core/util/utf8.h"

using namespace tw;
using namespace tw::crawler;

namespace {

// Builds a page from the fields these tests vary and leaves the rest of the struct at its
// defaults. Pages start selected, so a test passes false to get an unselected one.
DiscoveredPage page(const std::string& title, const std::string& category = "", bool selected = true) {
    DiscoveredPage p;
    p.title = title;
    p.category = category;
    p.selected = selected;
    return p;
}

// Turns the row numbers that page_list_rows returns back into titles, so an expectation reads as
// names. The numbers index the same pages vector the query ran over and are not range-checked.
std::vector<std::string> titles(const std::vector<DiscoveredPage>& pages,
                                const std::vector<std::size_t>& rows) {
    std::vector<std::string> out;
    for (auto i : rows) out.push_back(pages[i].title);
    return out;
}

}  // namespace

TEST(PageListRows, FiltersSearchesAndSorts) {
    // "Alpha" is there twice, once with a category and once without, so the category sort has to
    // place equal titles apart: character, item, location, npc, then the two pages with no
    // category. Four of the six pages are selected.
    const std::vector<DiscoveredPage> pages = {
        page("bravo", "location", false), page("Alpha", "character"), page("Échelle", ""),
        page("delta npc", "npc", false),  page("charlie", "item"),    page("Alpha", "")};
    struct Case {
        // Filled in the order search, filter, sort. The middle field takes either a category
        // choice or the place to search, such as "Title" or "Content". Search and filter both have
        // to hold: "a" under Locations leaves bravo alone, though other titles contain an a too.
        PageListQuery query;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {{"", "All", "Alphabetical A-Z"}, {"Alpha", "Alpha", "bravo", "charlie", "delta npc", "Échelle"}},
        {{"", "All", "Alphabetical Z-A"}, {"Échelle", "delta npc", "charlie", "bravo", "Alpha", "Alpha"}},
        {{"", "All", "Selected First"}, {"Alpha", "Alpha", "charlie", "Échelle", "bravo", "delta npc"}},
        {{"", "All", "Unselected First"}, {"bravo", "delta npc", "Alpha", "Alpha", "charlie", "Échelle"}},
        // Keys in order, the empty category last, then titles.
        {{"", "All", "Category A-Z"}, {"Alpha", "charlie", "bravo", "delta npc", "Alpha", "Échelle"}},
        // Character filter includes npc; search is case-folded, accents too.
        {{"", "\xF0\x9F\x91\xA4 Characters", "Alphabetical A-Z"}, {"Alpha", "delta npc"}},
        {{"ALP", "All", "Alphabetical A-Z"}, {"Alpha", "Alpha"}},
        {{"éCH", "Title", "Alphabetical A-Z"}, {"Échelle"}},
        // Pages carry no text: "Content" searches their titles.
        {{"char", "Content", "Alphabetical A-Z"}, {"charlie"}},
        {{"", "\xE2\x9D\x93 Uncategorized", "Alphabetical A-Z"}, {"Alpha", "Échelle"}},
        {{"a", "\xF0\x9F\x93\x8D Locations", "Alphabetical A-Z"}, {"bravo"}},
        {{"zzz", "All", "Alphabetical A-Z"}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(titles(pages, page_list_rows(pages, c.query)), c.expected)
            << c.query.filter << " / " << c.query.sort << " / " << c.query.search;
    }
    // The caller's lowered titles give the same rows.
    std::vector<std::string> lower;
    // Filled in page order, because entry i has to be the lowered title of pages[i].
    for (const auto& p : pages) lower.push_back(utf8_lower(p.title));
    // Compares row numbers instead of titles, so the two pages named "Alpha" changing places would
    // fail here even though their titles read the same.
    EXPECT_EQ(page_list_rows(pages, {"alp", "All", "Alphabetical A-Z"}, lower),
              page_list_rows(pages, {"alp", "All", "Alphabetical A-Z"}));
    // The label is selected over total: both Alphas, Échelle and charlie are selected, which makes
    // 4 of 6.
    EXPECT_EQ(page_count_label(pages), "(4/6)");
}

TEST(CrawlFilters, MinimumLengthAndSkipKeywords) {
    // Blanks around the number are dropped and a negative one becomes 0. A field that is not
    // wholly a number falls back to 200, so "12x" gives 200 and not 12.
    for (const auto& [field, value] : std::vector<std::pair<std::string, long long>>{
             {"200", 200}, {" 50 ", 50}, {"0", 0}, {"-5", 0}, {"", 200}, {"abc", 200}, {"12x", 200}}) {
        EXPECT_EQ(min_chars_value(field), value) << field;
    }
    CrawlFilters f;
    f.min_chars = "5";
    // Characters, not bytes: five accented letters pass a minimum of 5.
    EXPECT_FALSE(page_skip_reason("T", "ééééé", f));
    // Four accented letters take eight bytes, so a byte count would let this text through. The
    // value_or turns a missing reason into an empty string, which fails the comparison instead of
    // throwing.
    EXPECT_EQ(page_skip_reason("T", "éééé", f).value_or(""), "below 5 chars");
    // The list is split at commas and the parts are trimmed. The blank part between the two commas
    // has to be dropped, since an empty keyword is contained in any text and would skip every
    // page.
    f.skip_keywords = " stub , ,Disambiguation";
    EXPECT_EQ(page_skip_reason("Foo", "This page is a STUB article", f).value_or(""), "contains 'stub'");
    // Here the keyword stands in the title and not in the text. Case is ignored when matching, but
    // the reason quotes the keyword as it was typed in the list.
    EXPECT_EQ(page_skip_reason("Foo (disambiguation)", "long enough text", f).value_or(""),
              "contains 'Disambiguation'");
    EXPECT_FALSE(page_skip_reason("Foo", "long enough text", f));
}

TEST(CrawledEntries, FieldsProvenanceAndCut) {
    DiscoveredPage p = page("Gandalf the Grey", "character");
    // Plain ASCII, so bytes and characters agree. The original_tokens expected below is 12000 / 4
    // = 3000, taken from the text as passed in and not from the content held to the limit.
    const std::string text(12000, 'x');
    const Entry e =
        build_crawled_entry(p, "http://w/wiki/Gandalf_the_Grey", text, "fandom", "2026-12-15 09:05");
    EXPECT_EQ(e["comment"], "Gandalf the Grey");
    EXPECT_EQ(e["key"], json::array({"gandalf the grey"}));
    EXPECT_EQ(e["content"].get<std::string>().size(), CRAWL_CONTENT_LIMIT);
    EXPECT_EQ(e["_internal_tags"], json::array({"character"}));
    // Comparing the whole object also catches a field that is missing or was added.
    EXPECT_EQ(e["_provenance"], (json{{"source_url", "http://w/wiki/Gandalf_the_Grey"},
                                      {"crawl_date", "2026-12-15 09:05"},
                                      {"extraction_method", "fandom"},
                                      {"original_tokens", 3000},
                                      {"is_ai_generated", false}}));
    // A guessed category that is no internal tag leaves the tags empty.
    EXPECT_EQ(build_crawled_entry(page("Dragon", "creature"), "u", "t", "m", "d")["_internal_tags"],
              json::array());
    EXPECT_EQ(crawl_extraction_method("Category:Foo"), "fandom");
    EXPECT_EQ(crawl_extraction_method("http://127.0.0.1:8080/wiki/Category:Foo"), "mediawiki");
}

TEST(CrawledEntries, OutcomesCountAndUidsFollowPageOrder) {
    CrawlFilters f;
    f.min_chars = "10";
    f.banned_phrases = "citation needed";
    f.allowed_chars = "ascii";
    // The text tells three cases apart: nullopt is a fetch that failed, an empty string a page
    // without text, and anything else goes on to the filters. With attempted false the page counts
    // as not started, whatever its text.
    auto result = [](const std::string& title, std::optional<std::string> text, bool attempted = true,
                     const std::string& failure = "") {
        CrawlPageResult r;
        // Categories as discovery guessed them: one that is an internal tag,
        // one that is not.
        r.page = page(title, title == "Two" || title == "Six" ? "location"
                             : title == "One"                 ? "creature"
                                                              : "");
        r.url = "http://w/wiki/" + title;
        r.text = std::move(text);
        r.failure = failure;
        r.attempted = attempted;
        return r;
    };
    const std::vector<CrawlPageResult> results = {
        result("One", "first page text [citation needed] é"),
        result("Two", std::nullopt, true, "HTTP 503 Service Unavailable"),  // failed
        result("Three", ""),                                                // empty: failed too
        result("Four", "short"),                                            // below the minimum
        result("Five", std::nullopt, false),                                // stopped before its turn
        result("Six", "citation needed citation needed"),  // empty only after the filters: kept
    };
    std::vector<CrawledPage> outcomes;
    // Judging a page needs neither the book nor a uid. Uids are given out later by
    // add_crawled_pages, which is why they can follow page order.
    for (const auto& r : results) outcomes.push_back(crawl_outcome(r, f, "mediawiki", "2026-01-01 00:00"));

    Lorebook book;
    // Taken by reference and moved on by one for an added entry: One gets 7, Six gets 8, and 9 is
    // left for the next caller.
    Uid next_uid = 7;
    CrawlSummary summary;
    summary.skipped = 1;  // one title dropped by the regex filters beforehand
    std::vector<std::string> log;
    add_crawled_pages(
        outcomes, book, next_uid, summary,
        [&](const std::string& level, const std::string& line) { log.push_back(level + ": " + line); });
    EXPECT_EQ(summary.added, (std::vector<Uid>{7, 8}));
    EXPECT_EQ(next_uid, 9);
    EXPECT_EQ(book.at(7)["comment"], "One");
    // Banned phrases first (then trimmed), then the characters: the space before "é" stays.
    EXPECT_EQ(book.at(7)["content"], "first page text [] ");
    EXPECT_EQ(book.at(7)["uid"], 7);
    EXPECT_EQ(book.at(8)["comment"], "Six");
    // The minimum length is held against the raw text, 31 characters here. Taking out both phrases
    // leaves a single blank, which the trim removes, so the entry is kept with empty content.
    EXPECT_EQ(book.at(8)["content"], "");
    // Only the category that is an internal tag is kept on the entry.
    EXPECT_FALSE(book.at(7).contains("_internal_tags") && !book.at(7)["_internal_tags"].empty());
    EXPECT_EQ(book.at(8)["_internal_tags"], json::array({"location"}));
    // Compared as text, so the order of the keys counts too. The two skipped are the title counted
    // beforehand plus Four, the two failed are Two and Three, and Five is in none of the numbers.
    EXPECT_EQ(crawl_summary_json(summary, book.size()).dump(),
              R"({"crawled":2,"failed":2,"skipped":2,"entries":2})");
    // A page that was tried leaves one line, in page order, and Five leaves none. The brackets
    // show the category as guessed, so "creature" is logged although the entry does not keep it as
    // a tag.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "success: Crawled: One [creature]",
                       "warn: Crawl failed: Two (http://w/wiki/Two): HTTP 503 Service Unavailable",
                       "warn: Crawl failed: Three (http://w/wiki/Three): no text on the page",
                       "info: Skipped: Four - below 10 chars", "success: Crawled: Six [location]"}));
    // The failures in page order, each with its reason and category; the
    // page never started is no failure.
    EXPECT_EQ(summary.failures, (std::vector<CrawlFailure>{
                                    {"Two", "http://w/wiki/Two", "HTTP 503 Service Unavailable", "location"},
                                    {"Three", "http://w/wiki/Three", "no text on the page", ""}}));
    EXPECT_EQ(summary.not_started, std::vector<std::string>{"http://w/wiki/Five"});
    EXPECT_EQ(failure_row_text(summary.failures[0]), "Two \xE2\x80\x94 HTTP 503 Service Unavailable");
}

// A retry crawls the failed pages with their categories; afterwards the list
// keeps the pages that failed again (with the new reason) and the ones a
// stopped retry never started, and drops the ones that came through.
TEST(CrawlFailures, RetryKeepsWhatFailedAgainOrNeverStarted) {
    const std::vector<CrawlFailure> earlier = {
        {"A", "http://w/wiki/A", "HTTP 503 Service Unavailable", "character"},
        {"B", "http://w/wiki/B", "Couldn't connect to server", ""},
        {"C", "http://w/wiki/C", "HTTP 503 Service Unavailable", ""},
        {"D", "http://w/wiki/D", "no text on the page", "item"}};
    // The pages come back in the order of the failures and selected, so the retry crawls them
    // without the user ticking them again.
    const auto pages = retry_pages(earlier);
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0].title, "A");
    EXPECT_EQ(pages[0].category, "character");
    EXPECT_TRUE(pages[3].selected);
    // The address built from root and title has to equal the stored one. The retry reports pages
    // it did not start by address alone, so that is what ties them back to the earlier list.
    EXPECT_EQ(page_address("http://w", pages[1].title), earlier[1].url);

    CrawlSummary retry;  // A came through; C failed again; B and D were never started
    retry.failures = {{"C", "http://w/wiki/C", "HTTP 404 Not Found", ""}};
    retry.not_started = {"http://w/wiki/B", "http://w/wiki/D"};
    // The result keeps the order of the earlier list: B unchanged, C with its 404 in place of the
    // 503, D unchanged. A is in neither list of the retry, so it counts as done and drops out.
    EXPECT_EQ(failures_after_retry(earlier, retry),
              (std::vector<CrawlFailure>{
                  earlier[1], {"C", "http://w/wiki/C", "HTTP 404 Not Found", ""}, earlier[3]}));
    // A retry with no failures and nothing left unstarted means that all pages came through, so
    // the list empties.
    EXPECT_TRUE(failures_after_retry(earlier, CrawlSummary{}).empty());
}

TEST(Preview, LongTextEndsWithTheTruncationLine) {
    EXPECT_EQ(preview_text("short"), "short");
    // A text of exactly the limit is still shown whole; the cut starts one character later.
    const std::string exact(PREVIEW_LIMIT, 'a');
    EXPECT_EQ(preview_text(exact), exact);
    std::string long_text;
    // 60,000 letters of two bytes make 120,000 bytes, so the total of 60,000 in the closing line
    // shows that characters are counted.
    for (int i = 0; i < 60000; ++i) long_text += "é";
    const std::string shown = preview_text(long_text);
    // codepoint_offset turns a character count into a byte position, which substr needs. A plain
    // substr at PREVIEW_LIMIT would count bytes and cover half as many of these letters.
    EXPECT_EQ(codepoint_count(shown.substr(0, codepoint_offset(shown, PREVIEW_LIMIT))), PREVIEW_LIMIT);
    // The whole "é" before the blank line shows that the cut falls between characters and does not
    // split one.
    EXPECT_TRUE(ends_with(shown, "é\n\n--- Preview truncated (60,000 chars total) ---"));
    for (const auto& [n, s] : std::vector<std::pair<long long, std::string>>{
             {0, "0"}, {999, "999"}, {1000, "1,000"}, {12345, "12,345"}, {1234567, "1,234,567"}})
        EXPECT_EQ(with_thousands(n), s);
}

TEST(Presets, TableAndRandomEntries) {
    ASSERT_EQ(PRESETS().size(), 8u);
    const WikiPreset* poke = find_preset("pokemon");
    // Has to be an ASSERT, because the lines below dereference the pointer and find_preset returns
    // null for an unknown id.
    ASSERT_TRUE(poke);
    EXPECT_EQ(poke->voice, "Neutral");
    EXPECT_EQ(poke->detail, 3);
    EXPECT_EQ(poke->perspective, "Meta/References");
    EXPECT_EQ(find_preset("nope"), nullptr);
    for (const auto& p : PRESETS()) EXPECT_TRUE(starts_with(p.url, "https://")) << p.id;
    // User name, port and path are all stripped, leaving the bare host.
    EXPECT_EQ(url_host("https://user@starwars.example.org:8443/wiki/X"), "starwars.example.org");

    EXPECT_TRUE(ends_with(random_entry_prompt("location", "Serious"),
                          "\n\nWrite in this voice: Grounded and dramatic, treating the subject matter with "
                          "weight. No jokes, real stakes."));
    EXPECT_TRUE(
        starts_with(random_entry_prompt("other", "Unknown"), "Generate a completely original lorebook"));
    // A voice that is not in the table adds nothing, so the prompt ends with its own last words.
    // An unknown kind, as above, falls back to the general prompt.
    EXPECT_TRUE(ends_with(random_entry_prompt("character", "Unknown"), "as the title."));

    struct Case {
        std::string answer, title, content, key;
    };
    // The first line gives the title, without heading marks, asterisks and outer blanks, and the
    // rest, trimmed at both ends, is the content. An answer of one line is its own content, left
    // as it came. The key is the first word of the title in lower case, so "The Ember Court" gives
    // "the", and an empty title gives "random".
    for (const auto& c : std::vector<Case>{
             {"## **The Ember Court**\nA hall of fire.\n\n", "The Ember Court", "A hall of fire.", "the"},
             {"", "", "", "random"},
             {"  **Solo Line** ", "Solo Line", "  **Solo Line** ", "solo"},
             {"Title\n\n  Body line one\nline two  \n", "Title", "Body line one\nline two", "title"},
         }) {
        const RandomAnswer a = split_random_answer(c.answer);
        EXPECT_EQ(a.title, c.title) << c.answer;
        EXPECT_EQ(a.content, c.content) << c.answer;
        const Entry e = build_random_entry(a, "2026-01-02 03:04");
        EXPECT_EQ(e["key"], json::array({c.key})) << c.answer;
        // Unlike a crawled entry, a random one has an empty source address and no original_tokens.
        EXPECT_EQ(e["_provenance"], (json{{"source_url", ""},
                                          {"crawl_date", "2026-01-02 03:04"},
                                          {"extraction_method", "ai_random"},
                                          {"is_ai_generated", true}}));
    }
}

// A stoppable parallel crawl spaces its requests by the delay and ends; the
// pages after a stop are not counted as tried.
TEST(CrawlOutcomes, StoppableParallelCrawlFinishesAndStopsCleanly) {
    CrawlRequest req;
    for (const char* t : {"A", "B", "C", "D", "E", "F"}) req.pages.push_back(page(t));
    req.wiki_root = "http://w";
    req.delay = 0.02;
    req.parallel = true;
    req.workers = 4;
    CancelToken token;
    // Atomic because up to four workers call the fetcher at once.
    std::atomic<int> fetched{0};
    const auto fetcher = [&](const std::string& url, double) -> Result<std::string> {
        // The third fetch cancels the crawl but still returns its text, so at least three pages
        // become entries. Fetches already under way may finish as well, so the checks compare with
        // the counter and not with a fixed 3.
        if (++fetched == 3) token.cancel();
        // The 300 dots lift the text above the fallback minimum of 200 characters, so a fetched
        // page is not skipped for its length.
        return "text of " + url + std::string(300, '.');
    };
    const auto outcomes = crawl_into_outcomes(req, CrawlFilters{}, "mediawiki", {}, token, fetcher);
    // A stopped crawl still returns one outcome per page; the pages it did not reach are marked
    // NotCrawled.
    ASSERT_EQ(outcomes.size(), 6u);
    int entries = 0, not_crawled = 0;
    for (const auto& o : outcomes) {
        entries += o.kind == CrawledPage::Kind::Entry;
        not_crawled += o.kind == CrawledPage::Kind::NotCrawled;
    }
    EXPECT_EQ(entries, fetched.load());
    EXPECT_EQ(entries + not_crawled, 6);
    EXPECT_GE(entries, 3);
    EXPECT_EQ(outcomes[0].kind, CrawledPage::Kind::Entry);
}

// Outcomes handed over as they come: in page order whatever order the
// workers finish in, each page once, the pages never started last.
TEST(CrawlOutcomes, HandedOverInPageOrderAsTheyCome) {
    CrawlRequest req;
    // Within this test the name hides the titles() helper above.
    const std::vector<std::string> titles = {"A", "B", "C", "D", "E", "F", "G", "H"};
    for (const auto& t : titles) req.pages.push_back(page(t.c_str()));
    req.wiki_root = "http://w";
    req.delay = 0;
    req.parallel = true;
    req.workers = 4;
    CancelToken token;
    // Earlier pages take longer, so later ones finish first.
    const auto fetcher = [&](const std::string& url, double) -> Result<std::string> {
        const char last = url.back();
        // The address ends with the one-letter title, so A sleeps 70 ms, B 60 ms and H not at all.
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * ('H' - last)));
        return "text of " + url + std::string(300, '.');
    };
    std::mutex lock;
    std::vector<std::vector<std::string>> handed;
    const auto none = crawl_into_outcomes(req, CrawlFilters{}, "mediawiki", {}, token, fetcher,
                                          [&](std::vector<CrawledPage> outcomes) {
                                              // The handler may be called from worker threads, so
                                              // the shared list is guarded.
                                              std::lock_guard guard(lock);
                                              handed.emplace_back();
                                              for (const auto& o : outcomes) handed.back().push_back(o.title);
                                          });
    // With a handler given, the outcomes go to it and the returned list stays empty.
    EXPECT_TRUE(none.empty());
    std::vector<std::string> all;
    // How many pages arrive in one call depends on timing, so the batches are joined before
    // comparing. A page out of order, missing or handed over twice would break the match.
    for (const auto& batch : handed) all.insert(all.end(), batch.begin(), batch.end());
    EXPECT_EQ(all, titles);

    // One worker: each page is handed over as soon as it is done.
    req.parallel = false;
    handed.clear();
    (void)crawl_into_outcomes(req, CrawlFilters{}, "mediawiki", {}, token, fetcher,
                              [&](std::vector<CrawledPage> outcomes) {
                                  handed.emplace_back();
                                  for (const auto& o : outcomes) handed.back().push_back(o.title);
                              });
    // An ASSERT, since the loop below indexes handed by page. As many calls as pages, with one
    // title in each, shows that nothing was held back to form a batch.
    ASSERT_EQ(handed.size(), titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i) EXPECT_EQ(handed[i], std::vector<std::string>{titles[i]});
}
