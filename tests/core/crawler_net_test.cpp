// Crawler requests against real local HTTP servers answering with our own
// small wiki and fiction fixtures. The same checks run a second time over
// the real recordings (tests named Corpus*), which skip when those are absent.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "core/crawler/crawl_engine.h"
#include "core/crawler/discovery.h"
#include "core/crawler/fiction_readers.h"
#include "core/crawler/html_clean.h"
#include "core/crawler/http_access.h"
#include "core/crawler/page_fetch.h"
#include "core/util/json_io.h"
#include "core/util/utf8.h"
#include "support/http_test_server.h"
#include "support/test_data.h"

using namespace tw::crawler;
using tw::test::HttpTestServer;
using tw::test::RecordedRequest;
using tw::test::TestResponse;

namespace {

// Paths are relative to the crawler fixture folder, so "api/query_missing.json" reads
// "crawler/api/query_missing.json". Several check functions first assert that what they were given
// is not empty.
std::string fixture(const std::string& name) { return tw::test::read_fixture("crawler/" + name); }

// A request target taken apart. get() gives an empty string for an absent parameter, so absent and
// empty look the same. The category server relies on that: a first request has no cmcontinue and
// so matches the answer stored under an empty token.
struct Query {
    std::string path;
    std::map<std::string, std::string> params;
    std::string get(const std::string& k) const {
        auto it = params.find(k);
        return it == params.end() ? std::string{} : it->second;
    }
};

// Splits at the first '?' and decodes the values but not the names.
// "/api.php?list=x&cmtitle=Category%3ABig" gives path "/api.php", list "x" and cmtitle
// "Category:Big". If a name is repeated the last value stays. Tests that care about the encoding
// itself look at the raw path instead.
Query parse_query(const std::string& target) {
    Query q;
    const auto qm = target.find('?');
    q.path = target.substr(0, qm);
    if (qm == std::string::npos) return q;
    std::string rest = target.substr(qm + 1);
    std::size_t start = 0;
    // Start may equal the size when the target ends in '?' or '&'. That last, empty pair has no
    // '=' and is dropped, and start then moves past the end, which ends the loop.
    while (start <= rest.size()) {
        auto amp = rest.find('&', start);
        if (amp == std::string::npos) amp = rest.size();
        const std::string pair = rest.substr(start, amp - start);
        // The first '=' divides name from value, so a value may hold further '=' signs. A pair
        // without one is left out.
        const auto eq = pair.find('=');
        if (eq != std::string::npos) q.params[pair.substr(0, eq)] = percent_decode(pair.substr(eq + 1));
        start = amp + 1;
    }
    return q;
}

// Nothing checks the body, so a test can send text that is not JSON under a JSON content type with
// status 200.
TestResponse json_answer(const std::string& body) {
    return {200, {{"Content-Type", "application/json"}}, body};
}
TestResponse html_answer(const std::string& body) { return {200, {{"Content-Type", "text/html"}}, body}; }
TestResponse not_found() { return {404, {}, "not here"}; }

// Counts pauses instead of sleeping.
struct PauseRecorder {
    // Guards the hook's push and the read in count(). The checks that read the list directly do so
    // after the fetch under test has returned.
    std::mutex m;
    std::vector<double> pauses;
    // The hook holds a pointer to this recorder, so the recorder must stay where it is for as long
    // as the hook is set. The mutex member already rules out copying it.
    PauseRecorder() {
        set_pause_hook([this](double s) {
            std::lock_guard lock(m);
            pauses.push_back(s);
        });
    }
    // Takes the hook away before the members it writes to are destroyed. It sets an empty hook and
    // does not restore an earlier one, so recorders must not overlap.
    ~PauseRecorder() { set_pause_hook({}); }
    std::size_t count() {
        std::lock_guard lock(m);
        return pauses.size();
    }
};

// What one run of the Fandom fall-through needs: the answers served for
// each method and what the page text must then hold.
struct FandomData {
    std::string article;       // the page's HTML, with a portable infobox
    std::string parse_answer;  // action=parse with a long text
    std::string extracts;      // prop=extracts with one long extract
    std::string missing;       // an answer naming only page "-1"
    std::string parse_phrase;  // in the cleaned parse text
    std::string extract_start;
    std::string founded;  // the infobox's "founded" field
    std::string article_phrase;
    std::vector<std::string> chrome;  // page furniture the scraped text leaves out
};

// Runs one address through five modes of the same server. From mode 1 on, the method that answered
// in the mode before fails, so the reported method name shows how far the reader had to fall
// through. Mode 0 serves the REST calls, 1 the parse call, 2 the extracts, 3 the page's HTML and 4
// nothing usable.
void check_fandom_methods(const FandomData& d) {
    for (const std::string* text : {&d.article, &d.parse_answer, &d.extracts, &d.missing})
        ASSERT_FALSE(text->empty());
    // mode: which methods answer.
    std::atomic<int> mode{0};
    // The handler answers while this function waits inside a fetch, so it runs on another thread
    // and mode has to be atomic. It refers to mode and d, which are both declared before the
    // server and so outlive it.
    HttpTestServer server([&](const RecordedRequest& r) -> TestResponse {
        const Query q = parse_query(r.path);
        // One read of the mode, so a request is answered under a single mode from start to end.
        const int m = mode;
        if (q.path == "/api/v1/Search/List") {
            // The address says "Lantern_Company", but the search must ask for "Lantern Company"
            // with a space. The parse call below must keep the underscore. A mix-up of the two
            // forms ends in a 404 and shows up as the wrong method.
            if (m != 0 || q.get("query") != "Lantern Company" || q.get("limit") != "1") return not_found();
            return json_answer(R"({"items":[{"id":2417,"title":"Lantern Company"}]})");
        }
        // This answer does not depend on the mode. The reader learns the id 2417 from the search
        // answer, so refusing the search is enough to shut off the whole REST method.
        if (q.path == "/api/v1/Articles/AsSimpleJson" && q.get("id") == "2417")
            return json_answer(R"({"sections":[{"title":"Lantern Company","level":1,"content":[
                {"type":"paragraph","text":"A guild of lamp makers."},{"type":"list","elements":[]},
                {"type":"paragraph"}]},{"title":"","content":[{"type":"paragraph","text":"Founded in year 140."}]}]})");
        // In mode 1 this is the long text, and in mode 2 a stub with a one-field infobox.
        // Otherwise the status is 200 with a body that is not JSON, so the method has to fail on
        // the content and not on the status.
        if (q.path == "/api.php" && q.get("action") == "parse") {
            if (q.get("page") != "Lantern_Company") return not_found();
            if (m == 1) return json_answer(d.parse_answer);
            if (m == 2)
                return json_answer(
                    R"({"parse":{"text":{"*":"<p>Stub.</p><aside class=\"portable-infobox\"><div data-source=\"a\"><div class=\"pi-data-value\">1</div></div></aside>"}}})");
            return json_answer("not json");
        }
        if (q.path == "/api.php" && q.get("action") == "query" && q.get("prop") == "extracts") {
            // Outside mode 2 the API still answers properly but names only page "-1", which must
            // count as no text.
            if (m == 2) return json_answer(d.extracts);
            return json_answer(d.missing);
        }
        // The page is served in mode 3 alone, so in mode 4 the last method fails as well.
        if (q.path == "/wiki/Lantern_Company" && m == 3) return html_answer(d.article);
        return not_found();
    });
    // A local address has nothing that marks it as a Fandom wiki, so the type is set for this host
    // and port. The port is part of the key. fetch_page_content further down needs it to come to
    // the same reader.
    set_site_type_override("127.0.0.1:" + std::to_string(server.port()), "fandom");
    const std::string url = server.base_url() + "/wiki/Lantern_Company";

    PauseRecorder pauses;
    // The expected text is what joining "\n## Lantern Company\n", "A guild of lamp makers.", ""
    // and "Founded in year 140." with line breaks gives. The list entry in the first section adds
    // nothing to it.
    FandomPage page = fetch_fandom_page(url, 0.5);
    EXPECT_EQ(page.method.value_or(""), "fandom_rest");
    EXPECT_EQ(page.title, "Lantern Company");
    // Untitled sections add no heading; a paragraph without text adds "".
    EXPECT_EQ(page.content.value_or(""),
              "\n## Lantern Company\n\nA guild of lamp makers.\n\nFounded in year 140.");
    // The method needs two requests, the search and the article, but one pause is expected for the
    // page as a whole.
    EXPECT_EQ(pauses.pauses, std::vector<double>{0.5});

    mode = 1;
    page = fetch_fandom_page(url, 0.5);
    EXPECT_EQ(page.method.value_or(""), "mw_parse");
    EXPECT_NE(page.content.value_or("").find(d.parse_phrase), std::string::npos);

    mode = 2;  // the stub is too short; its infobox stays
    page = fetch_fandom_page(url, 0.5);
    EXPECT_EQ(page.method.value_or(""), "mw_extracts");
    EXPECT_TRUE(tw::starts_with(page.content.value_or(""), d.extract_start));
    // The infobox comes from the parse answer although the text comes from the extracts: what an
    // earlier method found is kept when a later one supplies the text.
    EXPECT_EQ(page.infobox.dump(), R"({"a":"1"})");

    mode = 3;  // extracts answer only the missing page "-1": scrape the page
    page = fetch_fandom_page(url, 0.5);
    EXPECT_EQ(page.method.value_or(""), "html");
    EXPECT_EQ(page.infobox.value("founded", ""), d.founded);
    const std::string scraped = page.content.value_or("");
    EXPECT_NE(scraped.find(d.article_phrase), std::string::npos);
    // Each phrase is one that the page fixture is expected to carry outside the article text, so
    // finding it would mean that the scrape took in too much.
    for (const std::string& furniture : d.chrome)
        EXPECT_EQ(scraped.find(furniture), std::string::npos) << furniture;
    // The general entry point must give the same text as the Fandom reader called directly, which
    // also proves that the site type override was used.
    EXPECT_EQ(fetch_page_content(url, 0.5), page.content);

    mode = 4;  // nothing answers
    // Pauses add up over the modes, so the count is taken here and compared after the call.
    const std::size_t before = pauses.count();
    page = fetch_fandom_page(url, 0.5);
    EXPECT_FALSE(page.content);
    EXPECT_FALSE(page.method);
    EXPECT_EQ(pauses.count(), before);  // no pause after a failure
    // The title survives because it can be had from the address, with the underscore turned into a
    // space. Comparing the dumped text fixes the order of the keys too, and that content and
    // method are null rather than left out.
    EXPECT_EQ(page.to_json().dump(),
              R"({"title":"Lantern Company","content":null,"infobox":{},"method":null})");
    // The overrides are set through a free function and would otherwise still hold for tests that
    // run later.
    clear_site_type_overrides();
}

struct MediaWikiData {
    std::string extracts;  // prop=extracts for the one title that exists
    std::string missing;   // page "-1" for any other title
    std::string page;      // an article page with no main or article element
    std::string extract_start;
    std::string page_phrase;
    std::string heading;  // a heading the extract gives, as "## " line; empty: none
};

// Two addresses take the two routes: Ysolde_Marr has an extract, while Nowhere gets the
// missing-page answer from the API and must be read from its HTML. No site type is set, so the
// general entry point has to reach this reader from the address alone.
void check_mediawiki_fallback(const MediaWikiData& d) {
    for (const std::string* text : {&d.extracts, &d.missing, &d.page}) ASSERT_FALSE(text->empty());
    HttpTestServer server([&](const RecordedRequest& r) -> TestResponse {
        const Query q = parse_query(r.path);
        // Whatever the API is asked, it answers by title. The title must arrive with its
        // underscore, or the missing-page answer comes back.
        if (q.path == "/api.php")
            return json_answer(q.get("titles") == "Ysolde_Marr" ? d.extracts : d.missing);
        if (q.path == "/wiki/Nowhere") return html_answer(d.page);
        if (q.path == "/plain") return html_answer("<html><body><p>Just <b>text</b></p></body></html>");
        return not_found();
    });
    PauseRecorder pauses;
    const std::string base = server.base_url();
    const auto text = fetch_page_content(base + "/wiki/Ysolde_Marr", 0.25);
    ASSERT_TRUE(text);
    EXPECT_TRUE(tw::starts_with(*text, d.extract_start));
    // Comparing the whole list checks both that there was one pause and that it had the length
    // passed in.
    EXPECT_EQ(pauses.pauses, std::vector<double>{0.25});
    // The extract's "== Heading ==" lines come out as the HTML reader
    // writes headings.
    if (!d.heading.empty()) {
        // The heading must stand after a blank line and end its own line, as in "\n\n## The Long
        // Winter\n". The full text is printed on failure.
        EXPECT_NE(text->find("\n\n## " + d.heading + "\n"), std::string::npos) << *text;
    }
    // Holds for the whole text, so headings of deeper levels such as "=== x ===" must be converted
    // as well.
    EXPECT_EQ(text->find("=="), std::string::npos) << *text;

    // No main or article element: the whole page, cleaned.
    const auto fallback = fetch_mediawiki_page(base + "/wiki/Nowhere", 0.25);
    ASSERT_TRUE(fallback);
    EXPECT_NE(fallback->find(d.page_phrase), std::string::npos);
    // The fallback must equal the cleaner's result for the complete page, so it may neither trim
    // nor add anything of its own.
    EXPECT_EQ(*fallback, clean_html_content(d.page));
    // Inline tags must not split or join words: "Just <b>text</b>" comes out as "Just text".
    EXPECT_EQ(fetch_generic_page(base + "/plain", 0), "Just text");
    EXPECT_FALSE(fetch_generic_page(base + "/absent", 0));
    EXPECT_EQ(fetch_page_with_metadata(base + "/plain", 0).dump(),
              R"({"content":"Just text","method":"generic"})");
}

struct FictionData {
    std::string work;  // an Archive work page
    std::string ffn;   // a FanFiction story page
    std::string ffn_title;
    std::string royalroad;  // a Royal Road page in today's markup
    std::string royalroad_start;
    std::string wattpad;  // a Wattpad part's text
    std::string wattpad_start;
};

// Uses one server and one address for four sites. The site type override is changed before each
// group of checks, which is what sends the same host to a different reader.
void check_fiction_readers(const FictionData& d) {
    ASSERT_FALSE(d.work.empty());
    ASSERT_FALSE(d.ffn.empty());
    HttpTestServer server([&](const RecordedRequest& r) -> TestResponse {
        // Matches by prefix because the reader adds to the query string, so the full path is not
        // the one the test asked for.
        if (r.path.rfind("/works/", 0) == 0) return html_answer(d.work);
        if (r.path == "/ffn") return html_answer(d.ffn);
        if (r.path == "/rr") return html_answer(d.royalroad);
        if (r.path == "/wp") return html_answer(d.wattpad);
        return not_found();
    });
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    PauseRecorder pauses;
    set_site_type_override(host, "ao3");
    const std::string base = server.base_url();
    const auto text = fetch_page_content(base + "/works/1?show=all", 0.1);
    ASSERT_TRUE(text);
    EXPECT_TRUE(tw::starts_with(*text, "**Title:** "));
    // The address already has a query, so the extra parameter must be joined with '&'. The
    // "show=all" that was there has to stay.
    EXPECT_EQ(server.requests().back().path, "/works/1?show=all&view_adult=true");
    EXPECT_EQ(pauses.count(), 1u);
    // A missing work: no formatted text, no pause.
    EXPECT_EQ(fetch_page_content(base + "/nothing", 0.1), std::string{});
    EXPECT_EQ(pauses.count(), 1u);

    set_site_type_override(host, "ffnet");
    EXPECT_EQ(fetch_page_with_metadata(base + "/ffn", 0.1)["title"], d.ffn_title);
    // The other readers pause even when the page did not come.
    EXPECT_FALSE(fetch_ffnet_story(base + "/nothing", 0.1).contains("formatted"));
    // The running total: one pause from the Archive work, one from the story page and one from the
    // story that was not there.
    EXPECT_EQ(pauses.count(), 3u);

    // Today's Royal Road and Wattpad pages give their text to the crawl.
    set_site_type_override(host, "royalroad");
    const auto rr = fetch_page_content(base + "/rr", 0);
    // If the reader gives no text, value_or turns that into an empty string, which cannot start
    // with the expected words, so the check fails and does not read a missing value.
    EXPECT_TRUE(tw::starts_with(rr.value_or(""), d.royalroad_start)) << rr.value_or("");
    set_site_type_override(host, "wattpad");
    const auto wp = fetch_page_content(base + "/wp", 0);
    EXPECT_TRUE(tw::starts_with(wp.value_or(""), d.wattpad_start)) << wp.value_or("");
    clear_site_type_overrides();
}

// Category listings keyed by (cmtitle, cmcontinue).
using CategoryAnswers = std::map<std::pair<std::string, std::string>, std::string>;

// Holds the server's answers together with the numbers they must lead to. The chain is named with
// its "Category:" prefix and the tree without it, so both ways of naming a category are tried.
struct CategoryData {
    CategoryAnswers answers;
    std::string characters;  // the answer for any title "Category:Characters": one batch of pages
    std::string first_title;
    long long first_pageid = 0;
    std::string chain;         // subcategories only, in three continued answers
    std::string second_query;  // the first continuation as the second request sends it
    std::string tree;          // pages, another namespace and subcategories (which 404)
    std::size_t tree_pages = 0;
    std::string tree_first;
    std::size_t tree_requests = 0;
};

// Three listings share one server: a single batch, a chain of continued answers, and a tree with
// subcategories. The request log keeps growing, so the later parts count from a size taken just
// before they start.
void check_category_listing(const CategoryData& d) {
    ASSERT_FALSE(d.characters.empty());
    HttpTestServer server([&](const RecordedRequest& r) -> TestResponse {
        const Query q = parse_query(r.path);
        // A request with another batch size or other member types is refused, so a change to
        // either shows up as an empty listing.
        if (q.get("cmlimit") != "50" || q.get("cmtype") != "page|subcat") return {400, {}, ""};
        if (q.get("cmtitle") == "Category:Characters") return json_answer(d.characters);
        // The token is looked up decoded, so a continuation matches only if it was sent back in a
        // form that decodes to the one received.
        const auto it = d.answers.find({q.get("cmtitle"), q.get("cmcontinue")});
        if (it != d.answers.end()) return json_answer(it->second);
        // Subcategories and continuations without a stored answer end here. The listing must keep
        // the pages it already has.
        return not_found();
    });
    PauseRecorder pauses;
    const std::string api = server.base_url() + "/api.php";

    auto pages = fetch_category_pages(api, "Characters", 500, 1, 0.3);
    ASSERT_GT(pages.size(), 10u);
    EXPECT_EQ(pages[0].title, d.first_title);
    EXPECT_EQ(pages[0].pageid.value_or(0), d.first_pageid);
    EXPECT_EQ(pauses.count(), 0u);
    // Position 0 means that the path starts with this text. The raw path is needed because the
    // encoded ':' (%3A) and '|' (%7C) would be lost in parse_query.
    EXPECT_EQ(server.requests()[0].path.find("/api.php?action=query&list=categorymembers&cmtitle=Category%"
                                             "3ACharacters&cmlimit=50&cmtype=page%7Csubcat&format=json"),
              0u);

    // Continuation: the token goes back encoded; subcategories are not
    // followed at depth 0.
    std::size_t before = server.requests().size();
    // The name already starts with "Category:". The stored keys have that prefix once, so doubling
    // it would find no answer.
    pages = fetch_category_pages(api, d.chain, 500, 0, 0.3);
    EXPECT_TRUE(pages.empty());
    auto requests = server.requests();
    ASSERT_EQ(requests.size() - before, 3u);
    EXPECT_NE(requests[before + 1].path.find("&cmcontinue=" + d.second_query), std::string::npos);
    // The first request must not carry the parameter, not even an empty one.
    EXPECT_EQ(requests[before].path.find("cmcontinue"), std::string::npos);
    EXPECT_EQ(pauses.count(), 2u);  // between continued requests only

    // Other namespaces are skipped; subcategories at depth 1 are listed.
    before = server.requests().size();
    // Here the name comes without a prefix and the reader has to add it.
    pages = fetch_category_pages(api, d.tree, 500, 1, 0);
    ASSERT_EQ(pages.size(), d.tree_pages);
    EXPECT_EQ(pages[0].title, d.tree_first);
    // Counts the requests that got a 404 too, which shows that the subcategories were really asked
    // for even though they gave no pages.
    EXPECT_EQ(server.requests().size() - before, d.tree_requests);
}

struct LinksData {
    std::string parse_answer;  // action=parse with links, for "Lantern_post"
    std::string article;       // an article page, for "Greywater_light"
    std::string html_title;    // a link in the article's text
};

struct LinksFound {
    std::vector<DiscoveredPage> api;
    std::vector<DiscoveredPage> html;
};

// Returns both lists so that the caller can compare exact titles. Because it returns a value it
// has to use EXPECT: the ASSERT macros leave by a plain return and compile only in functions that
// return void.
LinksFound check_page_links(const LinksData& d) {
    LinksFound out;
    EXPECT_FALSE(d.parse_answer.empty());
    EXPECT_FALSE(d.article.empty());
    HttpTestServer server([&](const RecordedRequest& r) -> TestResponse {
        const Query q = parse_query(r.path);
        if (q.path == "/api.php" && q.get("page") == "Lantern_post") return json_answer(d.parse_answer);
        // For other pages the API does answer, but with one link from namespace 14. That leaves no
        // usable link and sends the reader on to the HTML.
        if (q.path == "/api.php") return json_answer(R"({"parse":{"links":[{"ns":14,"*":"Category:X"}]}})");
        if (q.path == "/wiki/Greywater_light") return html_answer(d.article);
        return not_found();
    });
    PauseRecorder pauses;
    const std::string base = server.base_url();

    std::string method;
    std::tie(out.api, method) = fetch_page_links(base + "/wiki/Lantern_post", 0.2);
    EXPECT_EQ(method, "api");
    EXPECT_FALSE(out.api.empty());
    std::set<std::string> titles;
    // insert() reports false in second when the title is already in the set, so a repeated title
    // fails by name.
    for (const auto& p : out.api) EXPECT_TRUE(titles.insert(p.title).second) << "duplicate " << p.title;
    EXPECT_EQ(pauses.count(), 1u);

    // The API gives only another namespace: scrape the article area.
    std::tie(out.html, method) = fetch_page_links(base + "/wiki/Greywater_light", 0.2);
    EXPECT_EQ(method, "html");
    EXPECT_FALSE(out.html.empty());
    bool found = false;
    for (const auto& p : out.html) {
        EXPECT_EQ(p.title.find("File:"), std::string::npos);
        // Titles taken from link addresses must have their underscores turned into spaces.
        EXPECT_EQ(p.title.find('_'), std::string::npos);
        found |= p.title == d.html_title;
    }
    EXPECT_TRUE(found) << d.html_title;
    EXPECT_EQ(fetch_page_links(base + "/wiki/Absent", 0.2).second, "none");
    // The API lookup made the first pause. The two lookups after it add two more, although the
    // absent page gave no links.
    EXPECT_EQ(pauses.count(), 3u);
    return out;
}

// Keeps the order of the pages, so comparing the result with a list of titles checks their order
// too.
std::vector<std::string> titles_of(const std::vector<DiscoveredPage>& pages) {
    std::vector<std::string> out;
    for (const auto& p : pages) out.push_back(p.title);
    return out;
}

}  // namespace

// Each path stands for one way an answer can turn out. Both redirects have the same status and
// differ in where they lead: the one to another http page is followed, the one to a file address
// must fail.
TEST(CrawlerHttp, MakeRequestHeadersDecodingAndFailures) {
    HttpTestServer server([](const RecordedRequest& r) -> TestResponse {
        // The byte E9 is an accented e in Latin-1 but is not valid UTF-8 by itself. The reader
        // must put U+FFFD (EF BF BD) in its place and keep the text around it.
        if (r.path == "/latin1") return html_answer("caf\xE9 ok");
        if (r.path == "/missing") return not_found();
        if (r.path == "/error") return {500, {}, "boom"};
        if (r.path == "/drop") return TestResponse{.close_without_response = true};
        if (r.path == "/to-file") return {302, {{"Location", "file:///etc/passwd"}}, ""};
        if (r.path == "/hop") return {302, {{"Location", "/latin1"}}, ""};
        // A body of 33 MiB, 34,603,008 bytes, sent with status 200. The request has to fail
        // because of the size alone.
        if (r.path == "/huge") return html_answer(std::string(33u * 1024 * 1024, 'x'));
        return html_answer("plain");
    });
    const std::string base = server.base_url();
    EXPECT_EQ(make_request(base + "/latin1").value_or("<none>"), "caf\xEF\xBF\xBD ok");
    EXPECT_EQ(make_request(base + "/hop").value_or("<none>"), "caf\xEF\xBF\xBD ok");
    for (const char* path : {"/missing", "/error", "/drop", "/to-file", "/huge"})
        EXPECT_FALSE(make_request(base + path)) << path;
    // These two must be refused because of their scheme, before a server is involved.
    EXPECT_FALSE(make_request("file:///etc/passwd"));
    EXPECT_FALSE(make_request("ftp://127.0.0.1/x"));

    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // The requests above are made one after the other, so the first in the log is the one for
    // "/latin1".
    EXPECT_EQ(requests[0].header("User-Agent"), USER_AGENT);
    EXPECT_EQ(requests[0].header("Accept"), "text/html,application/json,*/*");
    EXPECT_EQ(requests[0].header("Accept-Language"), "en-US,en;q=0.9");
}

// The status code decides the word: 200 gives "ok", 404 "dead", and other failures carry their
// code, as in "error:403".
TEST(CrawlerHttp, LinkStatus) {
    HttpTestServer server([](const RecordedRequest& r) -> TestResponse {
        if (r.path == "/gone") return not_found();
        if (r.path == "/forbidden") return {403, {}, ""};
        if (r.path == "/broken") return {500, {}, ""};
        // The target "/here" would answer 200, yet the link must be reported as a redirect and not
        // as "ok".
        if (r.path == "/moved") return {301, {{"Location", "/here"}}, ""};
        return html_answer("fine");
    });
    const std::string base = server.base_url();
    const std::pair<std::string, std::string> cases[] = {{"/here", "ok"},
                                                         {"/gone", "dead"},
                                                         {"/forbidden", "error:403"},
                                                         {"/broken", "error:500"},
                                                         {"/moved", "redirect"}};
    for (const auto& [path, status] : cases) EXPECT_EQ(check_link_status(base + path), status) << path;
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[0].header("User-Agent"), USER_AGENT);
    // An absent header reads as an empty string, so this says that the link check does not send
    // the language header which page requests carry.
    EXPECT_EQ(requests[0].header("Accept-Language"), "");
    server.stop();
    // With the server stopped there is no status to report, so the word stands without a code.
    EXPECT_EQ(check_link_status(base + "/here", 2.0), "error");
    EXPECT_EQ(check_link_status("file:///etc/passwd"), "error");
}

// The fixtures deal with different subjects although one page is asked for. The phrase found in
// the text therefore tells which answer it was taken from.
TEST(CrawlerFandom, FourMethodsFallThroughInOrder) {
    check_fandom_methods({
        .article = fixture("html/fandom_article.html"),
        .parse_answer = fixture("api/parse_text_links.json"),
        .extracts = fixture("api/query_extracts.json"),
        .missing = fixture("api/query_missing.json"),
        .parse_phrase = "A lantern post is a pole of tarred oak",
        .extract_start = "Ysolde Marr is the last keeper",
        .founded = "Year 140[1]",
        .article_phrase = "The Greywater Lantern Company is a guild of lamp makers",
        // Site chrome outside the article area and the infobox stay out.
        .chrome = {"Fan Central", "Popular pages", "Community content", "Retrieved from", "Founder(s)"},
    });
}

TEST(CrawlerMediaWiki, ExtractsThenGenericFallback) {
    check_mediawiki_fallback({
        .extracts = fixture("api/query_extracts.json"),
        .missing = fixture("api/query_missing.json"),
        .page = fixture("html/mediawiki_article.html"),
        .extract_start = "Ysolde Marr is the last keeper of the Greywater light",
        .page_phrase = "is a stone tower on the north point of the Saltmarch",
        .heading = "The Long Winter",
    });
}

TEST(CrawlerMediaWiki, UnreadableApiAnswerFallsBackToThePage) {
    // Numbers no double holds make the answer unreadable, not the crawl.
    const std::string page = "<html><body><main><p>" + std::string(30, 'x') + " " +
                             "The harbour town of Vell keeps its lighthouse lit all winter long.</p>"
                             "</main></body></html>";
    // A double ends near 1.8e308, so 1e400 and -1e309 do not fit. The first two answers otherwise
    // have the shape of an extracts and a parse answer, so it is the number that must make them
    // unusable.
    for (const std::string answer :
         {R"({"query":{"pages":{"1":{"pageid":1e400,"extract":"Short."}}}})",
          R"({"parse":{"text":{"*":"x"}},"n":-1e309})", R"({"a": 1e99999999999})"}) {
        // Adds the answer being tried to the failure messages inside this pass of the loop.
        SCOPED_TRACE(answer);
        // Created anew for each answer and destroyed before it, so the handler's reference to the
        // loop variable stays valid.
        HttpTestServer server([&](const RecordedRequest& r) -> TestResponse {
            const Query q = parse_query(r.path);
            if (q.path == "/api.php") return json_answer(answer);
            if (q.path == "/wiki/Vell") return html_answer(page);
            return not_found();
        });
        const auto text = fetch_mediawiki_page(server.base_url() + "/wiki/Vell", 0);
        ASSERT_TRUE(text);
        EXPECT_NE(text->find("lighthouse lit all winter"), std::string::npos);
    }
}

TEST(CrawlerFiction, ReadersOverHttp) {
    check_fiction_readers({
        .work = fixture("fiction/ao3_oneshot.html"),
        .ffn = fixture("fiction/ffn_story.html"),
        .ffn_title = "The Salt Road",
        .royalroad = fixture("fiction/royalroad_chapter.html"),
        .royalroad_start =
            "**Title:** The Lamp Below\n**Author:** Corin Ashby\n\n## One: The Stair\n\nThe stair",
        .wattpad = fixture("fiction/wattpad_part_text.html"),
        .wattpad_start = "The bell rang at low tide.",
    });
}

// The tokens are stored decoded, with '|' in them, while the expected query text has "%7C"
// instead. The chain runs from the empty token to the second and then the third. The subcategories
// of Lighthouses have no stored answer and get a 404.
TEST(CrawlerCategory, ListingsPagingAndDepth) {
    CategoryAnswers answers;
    answers[{"Category:Sea charts", ""}] = fixture("api/categorymembers_sea_charts_1.json");
    answers[{"Category:Sea charts", "subcat|4e4f52544820534541|2207"}] =
        fixture("api/categorymembers_sea_charts_2.json");
    answers[{"Category:Sea charts", "subcat|534f55544820534541|2215"}] =
        fixture("api/categorymembers_sea_charts_3.json");
    answers[{"Category:Lighthouses", ""}] = fixture("api/categorymembers_lighthouses.json");
    check_category_listing({
        .answers = answers,
        .characters = fixture("api/categorymembers_characters.json"),
        .first_title = "Admiral Quill",
        .first_pageid = 41207,
        .chain = "Category:Sea charts",
        .second_query = "subcat%7C4e4f52544820534541%7C2207",
        .tree = "Lighthouses",
        .tree_pages = 4,
        .tree_first = "Lighthouses",
        .tree_requests = 3,  // the category and its two subcategories
    });
}

TEST(CrawlerCategory, StopsAtTheLimitWithoutOvershoot) {
    // A category of 120 pages in batches of 50.
    auto batch = [](int from) {
        tw::json members = tw::json::array();
        // The last batch is short: from 100 it stops at 120 and lists 20 pages.
        for (int i = from; i < std::min(from + 50, 120); ++i)
            members.push_back({{"pageid", i}, {"ns", 0}, {"title", "Page " + std::to_string(i)}});
        tw::json answer = {{"query", {{"categorymembers", members}}}};
        // The token names the next start. From 0 it is "page|50", from 50 "page|100"; from 100 the
        // sum is 150, so no token is sent and the listing ends.
        if (from + 50 < 120) answer["continue"] = {{"cmcontinue", "page|" + std::to_string(from + 50)}};
        return answer.dump();
    };
    HttpTestServer server([&](const RecordedRequest& r) -> TestResponse {
        const Query q = parse_query(r.path);
        if (q.get("cmtitle") != "Category:Big") return not_found();
        const std::string cont = q.get("cmcontinue");
        // Skips the five characters of "page|", so "page|50" gives 50. Without a token the listing
        // starts at 0.
        return json_answer(batch(cont.empty() ? 0 : std::stoi(cont.substr(5))));
    });
    PauseRecorder pauses;
    bool cut = false;
    const auto pages = fetch_category_pages(server.base_url() + "/api.php", "Big", 80, 1, 0, {}, &cut);
    ASSERT_EQ(pages.size(), 80u);
    EXPECT_EQ(pages.back().title, "Page 79");
    // The first batch gives 50 pages and the second supplies the 30 that are still wanted. A third
    // request would be one too many, even though the second answer offers a token.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(cut);  // 40 more were left unlisted
    // A limit above the category's size lists it whole: nothing was cut.
    (void)fetch_category_pages(server.base_url() + "/api.php", "Big", 500, 1, 0, {}, &cut);
    // The flag was left true by the call before, so this also checks that a complete listing sets
    // it back to false.
    EXPECT_FALSE(cut);
}

TEST(CrawlerLinks, ApiAndArticleArea) {
    const LinksFound found = check_page_links({
        .parse_answer = fixture("api/parse_text_links.json"),
        .article = fixture("html/mediawiki_article.html"),
        .html_title = "Tide chart",
    });
    // Other namespaces, the main page and repeats are left out.
    EXPECT_EQ(titles_of(found.api),
              (std::vector<std::string>{"Causeway warden", "Greywater light", "Tide fog"}));
    // Only the article text: tables (infobox, navbox), files, special pages,
    // categories and the site menu are left out; anchors are cut.
    EXPECT_EQ(titles_of(found.html), (std::vector<std::string>{"Saltmarch", "Tide chart", "Long Winter"}));
}

// The markup holds one case for each rule: a link before the article area, a file link, a page
// linked twice, an anchor and a query to cut off, a heading with a tag inside it, and a heading
// broken over two lines. Of the links, five must remain.
TEST(CrawlerLinks, PortalSections) {
    const std::string portal =
        "<html><body><a href=\"/wiki/Skipped\">x</a><div class=\"mw-parser-output\">"
        "<p><a href=\"/wiki/Welcome_Guide\">w</a><a href=\"/wiki/File:X.png\">f</a></p>\n"
        "<h2><span id=\"a\">Factions</span></h2>\n<a href=\"/wiki/Heroes_of_the_North#top\">h</a>"
        "<a href=\"/wiki/Welcome_Guide\">again</a>\n<h3>Places\n</h3><a href=\"/wiki/Old_Town?x\">o</a>"
        "<h3>Weapons</h3><a href=\"/wiki/Excalibur\">e</a><a "
        "href=\"/wiki/Portal:Other\">p</a></div></body></html>";
    HttpTestServer server([&](const RecordedRequest& r) -> TestResponse {
        if (r.path == "/wiki/Portal:Main") return html_answer(portal);
        if (r.path == "/wiki/Plain_Hub") return html_answer("<p>no parser output</p>");
        return not_found();
    });
    PauseRecorder pauses;
    const std::string base = server.base_url();
    auto [portal_links, portal_method] = fetch_portal_links(base + "/wiki/Portal:Main", 0.2);
    EXPECT_EQ(portal_method, "portal_sections");
    ASSERT_EQ(portal_links.size(), 5u);
    EXPECT_EQ(portal_links[0].title, "Welcome Guide");
    // This link stands before the first heading. Its repeat under Factions must not move it there
    // or list it again.
    EXPECT_EQ(portal_links[0].section, "");
    EXPECT_EQ(portal_links[1].title, "Heroes of the North");
    EXPECT_EQ(portal_links[1].section, "Factions");
    // The category is worked out from the heading: Factions gives "faction", and Weapons further
    // down gives "item".
    EXPECT_EQ(portal_links[1].category, "faction");
    // "Places\n" is not a one-line heading, so Old Town stays under Factions.
    EXPECT_EQ(portal_links[2].title, "Old Town");
    EXPECT_EQ(portal_links[2].section, "Factions");
    EXPECT_EQ(portal_links[3].title, "Excalibur");
    EXPECT_EQ(portal_links[3].category, "item");
    EXPECT_EQ(portal_links[4].title, "Portal:Other");  // not among the portal-skipped prefixes
    // Without an article area the answer comes at once, without a pause.
    EXPECT_EQ(fetch_portal_links(base + "/wiki/Plain_Hub", 0.2).second, "none");
    EXPECT_EQ(pauses.count(), 1u);
}

// The page's title decides the route: a category is listed, a list page gives its links, a portal
// is read by sections, and anything else stands for itself. The server does not serve the wiki
// pages themselves, so whatever is found comes from the API answers or the address.
TEST(CrawlerDiscoveryWorker, FourRules) {
    const std::string characters = fixture("api/categorymembers_characters.json");
    ASSERT_FALSE(characters.empty());
    HttpTestServer server([&](const RecordedRequest& r) -> TestResponse {
        const Query q = parse_query(r.path);
        // Gives the same 22 members whichever category is asked for.
        if (q.path == "/api.php" && q.get("list") == "categorymembers") return json_answer(characters);
        if (q.path == "/api.php" && q.get("page") == "Characters")
            return json_answer(
                R"({"parse":{"links":[{"ns":0,"*":"Batman"},{"ns":0,"*":"Main Page"},{"*":"Robin"}]}})");
        return not_found();
    });
    PauseRecorder pauses;
    std::vector<std::pair<std::string, std::string>> logs;
    EngineCallbacks cb;
    cb.log = [&](const std::string& level, const std::string& m) { logs.emplace_back(level, m); };
    const std::string base = server.base_url();

    auto r = run_discovery(base + "/wiki/Category:Characters", 1, 20, cb);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->method, "category");
    ASSERT_EQ(r->pages.size(), 20u);               // the category has 22
    EXPECT_EQ(r->pages[0].category, "character");  // classified from the category name

    r = run_discovery(base + "/wiki/Characters", 1, 20, cb);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->method, "api");
    // Of the three links, the main page is dropped. Robin has no namespace number and must still
    // be accepted, as if it were an ordinary article.
    ASSERT_EQ(r->pages.size(), 2u);
    EXPECT_EQ(r->pages[1].title, "Robin");
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back(),
              (std::pair<std::string, std::string>{"success", "Found 2 pages via api from list page"}));

    // The portal page gives a 404, so no sections are found. The title without its "Portal:"
    // prefix is then treated as a regular page, which leaves one result.
    r = run_discovery(base + "/wiki/Portal:Gotham_Heroes", 1, 20, cb);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->pages.size(), 1u);
    EXPECT_EQ(r->pages[0].title, "Gotham Heroes");
    ASSERT_GE(logs.size(), 2u);
    // The last two messages show the order: the portal was recognised first, then given up.
    EXPECT_EQ(logs[logs.size() - 2].second,
              "Detected Portal page: 'Portal:Gotham Heroes' - extracting sectioned links...");
    EXPECT_EQ(logs.back().second, "No links extracted from portal, trying as regular page");

    r = run_discovery(base + "/wiki/Joker", 1, 20, cb);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->method, "single");
    ASSERT_FALSE(r->pages.empty());
    // A single page has no category or list name to classify it by, so the field stays empty.
    EXPECT_EQ(r->pages[0].category, "");

    // Neither address has the "/wiki/" form, but they fail with different messages. The leading
    // bytes are the UTF-8 form of the cross mark, U+274C.
    EXPECT_EQ(run_discovery(base + "/index.php/Category:X", 1, 20, cb).error(),
              "\xE2\x9D\x8C Could not detect wiki type");
    EXPECT_EQ(run_discovery(base + "/index.php?title=X", 1, 20, cb).error(), "\xE2\x9D\x8C Invalid wiki URL");
}

// Crawls the same six pages twice, first in order with recorded pauses and then with three workers
// and real time. Page 3 fails in both, so each run shows that a failure keeps its place in the
// results.
TEST(CrawlerEngine, SequentialAndParallelCrawl) {
    HttpTestServer server([](const RecordedRequest& r) -> TestResponse {
        // The API is never available here, so the text has to come from the pages, which repeat
        // their own path. That ties each result to the request it came from.
        if (r.path == "/api.php" || r.path.rfind("/api.php?", 0) == 0) return not_found();
        if (r.path == "/wiki/Page_3") return not_found();
        return html_answer("<main><p>Text of " + r.path + "</p></main>");
    });
    const std::string base = server.base_url();
    CrawlRequest req;
    req.wiki_root = base;
    for (int i = 0; i < 6; ++i)
        req.pages.push_back({"Page " + std::to_string(i), std::nullopt, "", "", true});

    {
        // Lives in its own block so that the hook is gone before the parallel run, which measures
        // real time.
        PauseRecorder pauses;
        std::vector<std::string> statuses;
        EngineCallbacks cb;
        cb.status = [&](const std::string& s) { statuses.push_back(s); };
        req.delay = 0.7;
        const auto results = run_crawl(req, cb);
        ASSERT_EQ(results.size(), 6u);
        EXPECT_EQ(results[0].text.value_or(""), "Text of /wiki/Page_0");
        // The failed page still has an entry at its own index, without text.
        EXPECT_EQ(results[3].text.value_or("<none>"), "<none>");
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.front(), "Crawling 1/6...");
        EXPECT_EQ(pauses.count(), 5u);  // one pause per page obtained
    }

    // Parallel: starts at least the delay apart, results in page order.
    const std::size_t before = server.requests().size();
    req.parallel = true;
    req.workers = 3;
    req.delay = 0.12;
    std::vector<std::string> logs;
    // Atomic so that the count stays right if status calls come from several workers at once.
    std::atomic<int> progress{0};
    EngineCallbacks cb;
    cb.log = [&](const std::string&, const std::string& m) { logs.push_back(m); };
    cb.status = [&](const std::string&) { ++progress; };
    const auto started = std::chrono::steady_clock::now();
    const auto results = run_crawl(req, cb);
    // Measured around the whole crawl. Five gaps of 0.12 s make 0.6 s the least it may take.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(results.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        // The order must be that of the request, whichever worker finishes first.
        EXPECT_EQ(results[i].page.title, "Page " + std::to_string(i));
        if (i != 3) {
            EXPECT_EQ(results[i].text.value_or(""), "Text of /wiki/Page_" + std::to_string(i));
        }
    }
    EXPECT_FALSE(results[3].text);
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.front(), "\xE2\x9A\xA1 Parallel mode: 3 workers, 0.12s stagger");
    // One status call for each page, the failed one included.
    EXPECT_EQ(progress.load(), 6);
    std::size_t page_requests = 0;
    const auto requests = server.requests();
    // Adds 1 for a path that starts with "/wiki/" and 0 for the API calls, so six means that no
    // page was fetched twice, not even the failed one.
    for (std::size_t i = before; i < requests.size(); ++i)
        page_requests += requests[i].path.rfind("/wiki/", 0) == 0;
    EXPECT_EQ(page_requests, 6u);
    // The spacing holds across all workers, so six starts take at least five
    // delays, however busy the machine (when the server saw each request
    // is no measure of when it was sent).
    EXPECT_GE(elapsed, 5 * 0.12);

    // A cancelled crawl requests nothing more.
    CancelToken token;
    // Cancelled before the crawl starts, so not even the first page may be requested.
    token.cancel();
    const std::size_t count = server.requests().size();
    const auto none = run_crawl(req, {}, &token);
    EXPECT_EQ(server.requests().size(), count);
    ASSERT_FALSE(none.empty());
    EXPECT_FALSE(none[0].text);
    // Tells a page that was never tried from one that failed: both lack text, but this one was not
    // attempted.
    EXPECT_FALSE(none[0].attempted);
}

// The same checks over the real recordings.

namespace {

// The recorded category listings of page|subcat requests.
CategoryAnswers recorded_category_answers() {
    // Turns the recording into the map the category server looks up. The recording is an object by
    // API, holding an object whose keys are request parameters written as JSON text and whose
    // values are the answers.
    CategoryAnswers out;
    const auto all =
        tw::parse_json(tw::test::read_corpus("mediawiki_api/pymediawiki_mock_requests_recorded_2017.json"));
    if (!all.ok() || !all->is_object()) {
        // Reports the failure and goes on, since a function that returns a value cannot use the
        // ASSERT macros. The empty map then makes the listing checks fail too.
        ADD_FAILURE() << "the recorded requests do not parse";
        return out;
    }
    for (const auto& [api, entries] : all->items()) {
        if (!entries.is_object()) continue;
        for (const auto& [params_text, answer] : entries.items()) {
            // The key is itself JSON, a list of name and value pairs, and has to be parsed before
            // the parameters can be compared. Keys that are not such a list are passed over.
            const auto params = tw::parse_json(params_text);
            if (!params.ok() || !params->is_array()) continue;
            std::map<std::string, tw::json> p;
            for (const auto& kv : *params)
                if (kv.is_array() && kv.size() == 2 && kv[0].is_string()) p[kv[0].get<std::string>()] = kv[1];
            // Looking up a name that is not there adds a null, which differs from the wanted text,
            // so requests without these parameters are skipped and nothing is thrown.
            if (p["list"] != "categorymembers" || p["cmtype"] != "page|subcat" || !p["cmtitle"].is_string())
                continue;
            // A first request has no token and is stored under an empty one, the same value that
            // Query::get gives when the parameter is absent.
            const std::string cont = p["cmcontinue"].is_string() ? p["cmcontinue"].get<std::string>() : "";
            // If two recorded requests share title and token, the later one replaces the earlier.
            out[{p["cmtitle"].get<std::string>(), cont}] = answer.dump();
        }
    }
    return out;
}

}  // namespace

TEST(CorpusCrawlerFandom, FourMethodsFallThroughInOrder) {
    // Has to stand before the recordings are read, so that the test is skipped and does not fail
    // when they are absent.
    TW_REQUIRE_CORPUS();
    check_fandom_methods({
        .article = tw::test::read_corpus("fandom/fandom_page_Wookieepedia_Dark_Horse_Comics_scrapbook.html"),
        .parse_answer =
            tw::test::read_corpus("mediawiki_api/wikijs_har_parse_Pet_door_text_links_legacy.json"),
        .extracts = tw::test::read_corpus("fandom/wikijs_har_cod-esports_fandom_extracts_OpTic_Gaming.json"),
        .missing = tw::test::read_corpus("mediawiki_api/wikijs_har_query_info_missing_page_-1.json"),
        .parse_phrase = "pet door",
        .extract_start = "OpTic Gaming",
        .founded = "1986[1]",
        .article_phrase = "Dark Horse Comics",
        .chrome = {},
    });
}

TEST(CorpusCrawlerMediaWiki, ExtractsThenGenericFallback) {
    TW_REQUIRE_CORPUS();
    check_mediawiki_fallback({
        .extracts = tw::test::read_corpus("mediawiki_api/wikijs_har_query_extracts_full_LukeSkywalker.json"),
        .missing = tw::test::read_corpus("mediawiki_api/wikijs_har_query_info_missing_page_-1.json"),
        .page = tw::test::read_corpus("wiki_html/wikipedia_full_page_mw-parser-output.html"),
        .extract_start = "Luke Skywalker",
        .page_phrase = "Hermitian",
        .heading = "Appearances",
    });
}

TEST(CorpusCrawlerFiction, ReadersOverHttp) {
    TW_REQUIRE_CORPUS();
    check_fiction_readers({
        .work = tw::test::read_corpus("fiction_sites/ao3_work_Skipping_Stones_by_Sidra_series_member.html"),
        .ffn = tw::test::read_corpus("fiction_sites/ffn_story_page_full.html"),
        .ffn_title = "Potter Club",
        .royalroad = tw::test::read_corpus("fiction_sites/royalroad_fiction_page_Worth_the_Candle.html"),
        .royalroad_start = "**Title:** Worth the Candle\n**Author:** Alexander Wales\n**Tags:** LitRPG",
        .wattpad = tw::test::read_corpus("fiction_sites/wattpad_storytext_fragment.html"),
        .wattpad_start = "Hogwarts was always busy",
    });
}

// The tree's ten subcategories and its continuation have no recorded answer and get a 404, so the
// four expected pages come from the first answer alone.
TEST(CorpusCrawlerCategory, RecordedListingsPagingAndDepth) {
    TW_REQUIRE_CORPUS();
    check_category_listing({
        .answers = recorded_category_answers(),
        .characters =
            tw::test::read_corpus("fandom/wikijs_har_batman_fandom_categorymembers_Characters.json"),
        .first_title = "Ace the Blade Wolf",
        .first_pageid = 63834,
        .chain = "Category:Disambiguation categories",
        .second_query = "subcat%7C374704273d294f3f4b010d018f8f0b%7C34290602",
        .tree = "Chess",
        .tree_pages = 4,
        .tree_first = "Chess",
        .tree_requests = 12,  // Chess, its unrecorded continuation, its ten subcategories
    });
}

// The returned lists are not compared here. The checks inside the helper cover the methods used,
// repeats, the form of the titles and the one named link.
TEST(CorpusCrawlerLinks, ApiAndArticleArea) {
    TW_REQUIRE_CORPUS();
    check_page_links({
        .parse_answer =
            tw::test::read_corpus("mediawiki_api/wikijs_har_parse_Pet_door_text_links_legacy.json"),
        .article = tw::test::read_corpus("wiki_html/wikipedia_full_page_mw-parser-output.html"),
        .html_title = "Symmetric matrix",
    });
}
