// Crawler requests against real local HTTP servers answering with the
// recorded wiki and fiction pages of the corpus.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "core/crawler/crawl_engine.h"
#include "core/crawler/discovery.h"
#include "core/crawler/fiction_readers.h"
#include "core/crawler/http_access.h"
#include "core/crawler/page_fetch.h"
#include "core/util/fs.h"
#include "core/util/json_io.h"
#include "core/util/utf8.h"
#include "support/http_test_server.h"

using namespace tw::crawler;
using tw::test::HttpTestServer;
using tw::test::RecordedRequest;
using tw::test::TestResponse;

namespace {

std::string corpus(const std::string& rel) {
    auto r = tw::read_file(std::string(TW_CORPUS_DIR) + "/" + rel);
    EXPECT_TRUE(r.ok()) << rel;
    return r.ok() ? *r : std::string{};
}

struct Query {
    std::string path;
    std::map<std::string, std::string> params;
    std::string get(const std::string& k) const {
        auto it = params.find(k);
        return it == params.end() ? std::string{} : it->second;
    }
};

Query parse_query(const std::string& target) {
    Query q;
    const auto qm = target.find('?');
    q.path = target.substr(0, qm);
    if (qm == std::string::npos) return q;
    std::string rest = target.substr(qm + 1);
    std::size_t start = 0;
    while (start <= rest.size()) {
        auto amp = rest.find('&', start);
        if (amp == std::string::npos) amp = rest.size();
        const std::string pair = rest.substr(start, amp - start);
        const auto eq = pair.find('=');
        if (eq != std::string::npos) q.params[pair.substr(0, eq)] = percent_decode(pair.substr(eq + 1));
        start = amp + 1;
    }
    return q;
}

TestResponse json_answer(const std::string& body) { return {200, {{"Content-Type", "application/json"}}, body}; }
TestResponse html_answer(const std::string& body) { return {200, {{"Content-Type", "text/html"}}, body}; }
TestResponse not_found() { return {404, {}, "not here"}; }

// Counts pauses instead of sleeping.
struct PauseRecorder {
    std::mutex m;
    std::vector<double> pauses;
    PauseRecorder() {
        set_pause_hook([this](double s) {
            std::lock_guard lock(m);
            pauses.push_back(s);
        });
    }
    ~PauseRecorder() { set_pause_hook({}); }
    std::size_t count() {
        std::lock_guard lock(m);
        return pauses.size();
    }
};

// The recorded category listings, keyed by (cmtitle, cmcontinue).
std::map<std::pair<std::string, std::string>, std::string> recorded_category_answers() {
    std::map<std::pair<std::string, std::string>, std::string> out;
    const auto all = tw::parse_json(corpus("mediawiki_api/pymediawiki_mock_requests_recorded_2017.json"));
    EXPECT_TRUE(all.ok());
    for (const auto& [api, entries] : all->items()) {
        for (const auto& [params_text, answer] : entries.items()) {
            const auto params = tw::parse_json(params_text);
            std::map<std::string, tw::json> p;
            for (const auto& kv : *params) p[kv[0].get<std::string>()] = kv[1];
            if (!p.count("list") || p["list"] != "categorymembers" || p["cmtype"] != "page|subcat") continue;
            const std::string cont = p.count("cmcontinue") ? p["cmcontinue"].get<std::string>() : "";
            out[{p["cmtitle"].get<std::string>(), cont}] = answer.dump();
        }
    }
    return out;
}

}  // namespace

TEST(CrawlerHttp, MakeRequestHeadersDecodingAndFailures) {
    HttpTestServer server([](const RecordedRequest& r) -> TestResponse {
        if (r.path == "/latin1") return html_answer("caf\xE9 ok");
        if (r.path == "/missing") return not_found();
        if (r.path == "/error") return {500, {}, "boom"};
        if (r.path == "/drop") return TestResponse{.close_without_response = true};
        if (r.path == "/to-file") return {302, {{"Location", "file:///etc/passwd"}}, ""};
        if (r.path == "/hop") return {302, {{"Location", "/latin1"}}, ""};
        if (r.path == "/huge") return html_answer(std::string(33u * 1024 * 1024, 'x'));
        return html_answer("plain");
    });
    const std::string base = server.base_url();
    EXPECT_EQ(make_request(base + "/latin1").value_or("<none>"), "caf\xEF\xBF\xBD ok");
    EXPECT_EQ(make_request(base + "/hop").value_or("<none>"), "caf\xEF\xBF\xBD ok");
    for (const char* path : {"/missing", "/error", "/drop", "/to-file", "/huge"})
        EXPECT_FALSE(make_request(base + path)) << path;
    EXPECT_FALSE(make_request("file:///etc/passwd"));
    EXPECT_FALSE(make_request("ftp://127.0.0.1/x"));

    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].header("User-Agent"), USER_AGENT);
    EXPECT_EQ(requests[0].header("Accept"), "text/html,application/json,*/*");
    EXPECT_EQ(requests[0].header("Accept-Language"), "en-US,en;q=0.9");
}

TEST(CrawlerHttp, LinkStatus) {
    HttpTestServer server([](const RecordedRequest& r) -> TestResponse {
        if (r.path == "/gone") return not_found();
        if (r.path == "/forbidden") return {403, {}, ""};
        if (r.path == "/broken") return {500, {}, ""};
        if (r.path == "/moved") return {301, {{"Location", "/here"}}, ""};
        return html_answer("fine");
    });
    const std::string base = server.base_url();
    const std::pair<std::string, std::string> cases[] = {
        {"/here", "ok"}, {"/gone", "dead"}, {"/forbidden", "error:403"},
        {"/broken", "error:500"}, {"/moved", "redirect"}};
    for (const auto& [path, status] : cases) EXPECT_EQ(check_link_status(base + path), status) << path;
    const auto requests = server.requests();
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[0].header("User-Agent"), USER_AGENT);
    EXPECT_EQ(requests[0].header("Accept-Language"), "");
    server.stop();
    EXPECT_EQ(check_link_status(base + "/here", 2.0), "error");
    EXPECT_EQ(check_link_status("file:///etc/passwd"), "error");
}

TEST(CrawlerFandom, FourMethodsFallThroughInOrder) {
    // mode: which methods answer.
    std::atomic<int> mode{0};
    const std::string article = corpus("fandom/fandom_page_Wookieepedia_Dark_Horse_Comics_scrapbook.html");
    const std::string parse_answer = corpus("mediawiki_api/wikijs_har_parse_Pet_door_text_links_legacy.json");
    const std::string extracts = corpus("fandom/wikijs_har_cod-esports_fandom_extracts_OpTic_Gaming.json");
    const std::string missing = corpus("mediawiki_api/wikijs_har_query_info_missing_page_-1.json");
    HttpTestServer server([&](const RecordedRequest& r) -> TestResponse {
        const Query q = parse_query(r.path);
        const int m = mode;
        if (q.path == "/api/v1/Search/List") {
            if (m != 0 || q.get("query") != "Dark Horse Comics" || q.get("limit") != "1") return not_found();
            return json_answer(R"({"items":[{"id":2417,"title":"Dark Horse Comics"}]})");
        }
        if (q.path == "/api/v1/Articles/AsSimpleJson" && q.get("id") == "2417")
            return json_answer(R"({"sections":[{"title":"Dark Horse Comics","level":1,"content":[
                {"type":"paragraph","text":"An American publisher."},{"type":"list","elements":[]},
                {"type":"paragraph"}]},{"title":"","content":[{"type":"paragraph","text":"Founded 1986."}]}]})");
        if (q.path == "/api.php" && q.get("action") == "parse") {
            if (q.get("page") != "Dark_Horse_Comics") return not_found();
            if (m == 1) return json_answer(parse_answer);
            if (m == 2) return json_answer(R"({"parse":{"text":{"*":"<p>Stub.</p><aside class=\"portable-infobox\"><div data-source=\"a\"><div class=\"pi-data-value\">1</div></div></aside>"}}})");
            return json_answer("not json");
        }
        if (q.path == "/api.php" && q.get("action") == "query" && q.get("prop") == "extracts") {
            if (m == 2) return json_answer(extracts);
            return json_answer(missing);
        }
        if (q.path == "/wiki/Dark_Horse_Comics" && m == 3) return html_answer(article);
        return not_found();
    });
    set_site_type_override("127.0.0.1:" + std::to_string(server.port()), "fandom");
    const std::string url = server.base_url() + "/wiki/Dark_Horse_Comics";

    PauseRecorder pauses;
    FandomPage page = fetch_fandom_page(url, 0.5);
    EXPECT_EQ(page.method.value_or(""), "fandom_rest");
    EXPECT_EQ(page.title, "Dark Horse Comics");
    // Untitled sections add no heading; a paragraph without text adds "".
    EXPECT_EQ(page.content.value_or(""), "\n## Dark Horse Comics\n\nAn American publisher.\n\nFounded 1986.");
    EXPECT_EQ(pauses.pauses, std::vector<double>{0.5});

    mode = 1;
    page = fetch_fandom_page(url, 0.5);
    EXPECT_EQ(page.method.value_or(""), "mw_parse");
    EXPECT_NE(page.content->find("pet door"), std::string::npos);

    mode = 2;  // the stub is too short; its infobox stays
    page = fetch_fandom_page(url, 0.5);
    EXPECT_EQ(page.method.value_or(""), "mw_extracts");
    EXPECT_TRUE(tw::starts_with(*page.content, "OpTic Gaming"));
    EXPECT_EQ(page.infobox.dump(), R"({"a":"1"})");

    mode = 3;  // extracts answer only the missing page "-1": scrape the page
    page = fetch_fandom_page(url, 0.5);
    EXPECT_EQ(page.method.value_or(""), "html");
    EXPECT_EQ(page.infobox.value("founded", ""), "1986[1]");
    EXPECT_NE(page.content->find("Dark Horse Comics"), std::string::npos);
    EXPECT_EQ(fetch_page_content(url, 0.5), page.content);

    mode = 4;  // nothing answers
    const std::size_t before = pauses.count();
    page = fetch_fandom_page(url, 0.5);
    EXPECT_FALSE(page.content);
    EXPECT_FALSE(page.method);
    EXPECT_EQ(pauses.count(), before);  // no pause after a failure
    EXPECT_EQ(page.to_json().dump(), R"({"title":"Dark Horse Comics","content":null,"infobox":{},"method":null})");
    clear_site_type_overrides();
}

TEST(CrawlerMediaWiki, ExtractsThenGenericFallback) {
    const std::string luke = corpus("mediawiki_api/wikijs_har_query_extracts_intro_LukeSkywalker.json");
    const std::string missing = corpus("mediawiki_api/wikijs_har_query_info_missing_page_-1.json");
    const std::string page = corpus("wiki_html/wikipedia_full_page_mw-parser-output.html");
    HttpTestServer server([&](const RecordedRequest& r) -> TestResponse {
        const Query q = parse_query(r.path);
        if (q.path == "/api.php") return json_answer(q.get("titles") == "Luke_Skywalker" ? luke : missing);
        if (q.path == "/wiki/Nowhere") return html_answer(page);
        if (q.path == "/plain") return html_answer("<html><body><p>Just <b>text</b></p></body></html>");
        return not_found();
    });
    PauseRecorder pauses;
    const std::string base = server.base_url();
    const auto text = fetch_page_content(base + "/wiki/Luke_Skywalker", 0.25);
    ASSERT_TRUE(text);
    EXPECT_TRUE(tw::starts_with(*text, "Luke Skywalker"));
    EXPECT_EQ(pauses.pauses, std::vector<double>{0.25});

    const auto fallback = fetch_mediawiki_page(base + "/wiki/Nowhere", 0.25);
    ASSERT_TRUE(fallback);
    EXPECT_NE(fallback->find("Hermitian"), std::string::npos);
    EXPECT_EQ(fetch_generic_page(base + "/plain", 0), "Just text");
    EXPECT_FALSE(fetch_generic_page(base + "/absent", 0));
    EXPECT_EQ(fetch_page_with_metadata(base + "/plain", 0).dump(), R"({"content":"Just text","method":"generic"})");
}

TEST(CrawlerFiction, ReadersOverHttp) {
    const std::string work = corpus("fiction_sites/ao3_work_Skipping_Stones_by_Sidra_series_member.html");
    HttpTestServer server([&](const RecordedRequest& r) -> TestResponse {
        if (r.path.rfind("/works/", 0) == 0) return html_answer(work);
        if (r.path == "/ffn") return html_answer(corpus("fiction_sites/ffn_story_page_full.html"));
        return not_found();
    });
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    PauseRecorder pauses;
    set_site_type_override(host, "ao3");
    const std::string base = server.base_url();
    const auto text = fetch_page_content(base + "/works/1?show=all", 0.1);
    ASSERT_TRUE(text);
    EXPECT_TRUE(tw::starts_with(*text, "**Title:** "));
    EXPECT_EQ(server.requests().back().path, "/works/1?show=all&view_adult=true");
    EXPECT_EQ(pauses.count(), 1u);
    // A missing work: no formatted text, no pause.
    EXPECT_EQ(fetch_page_content(base + "/nothing", 0.1), std::string{});
    EXPECT_EQ(pauses.count(), 1u);

    set_site_type_override(host, "ffnet");
    EXPECT_EQ(fetch_page_with_metadata(base + "/ffn", 0.1)["title"], "Potter Club");
    // The other readers pause even when the page did not come.
    EXPECT_FALSE(fetch_ffnet_story(base + "/nothing", 0.1).contains("formatted"));
    EXPECT_EQ(pauses.count(), 3u);
    clear_site_type_overrides();
}

TEST(CrawlerCategory, RecordedListingsPagingAndCut) {
    const auto recorded = recorded_category_answers();
    const std::string batman = corpus("fandom/wikijs_har_batman_fandom_categorymembers_Characters.json");
    // A synthetic category of 120 pages for the overshoot rule.
    auto synthetic = [](int from) {
        tw::json members = tw::json::array();
        for (int i = from; i < std::min(from + 50, 120); ++i)
            members.push_back({{"pageid", i}, {"ns", 0}, {"title", "Page " + std::to_string(i)}});
        tw::json answer = {{"query", {{"categorymembers", members}}}};
        if (from + 50 < 120) answer["continue"] = {{"cmcontinue", "page|" + std::to_string(from + 50)}};
        return answer.dump();
    };
    HttpTestServer server([&](const RecordedRequest& r) -> TestResponse {
        const Query q = parse_query(r.path);
        if (q.get("cmlimit") != "50" || q.get("cmtype") != "page|subcat") return {400, {}, ""};
        const std::string title = q.get("cmtitle");
        const std::string cont = q.get("cmcontinue");
        if (title == "Category:Characters") return json_answer(batman);
        if (title == "Category:Big")
            return json_answer(synthetic(cont.empty() ? 0 : std::stoi(cont.substr(5))));
        const auto it = recorded.find({title, cont});
        if (it != recorded.end()) return json_answer(it->second);
        return not_found();
    });
    PauseRecorder pauses;
    const std::string api = server.base_url() + "/api.php";

    auto pages = fetch_category_pages(api, "Characters", 500, 1, 0.3);
    ASSERT_GT(pages.size(), 10u);
    EXPECT_EQ(pages[0].title, "Ace the Blade Wolf");
    EXPECT_EQ(pages[0].pageid.value_or(0), 63834);
    EXPECT_EQ(pauses.count(), 0u);
    EXPECT_EQ(server.requests()[0].path.find("/api.php?action=query&list=categorymembers&cmtitle=Category%3ACharacters&cmlimit=50&cmtype=page%7Csubcat&format=json"), 0u);

    // Recorded continuation: the token goes back encoded; subcategories are
    // not followed at depth 0.
    std::size_t before = server.requests().size();
    pages = fetch_category_pages(api, "Category:Disambiguation categories", 500, 0, 0.3);
    EXPECT_TRUE(pages.empty());
    auto requests = server.requests();
    ASSERT_EQ(requests.size() - before, 3u);  // the recorded chain has three answers
    EXPECT_NE(requests[before + 1].path.find("&cmcontinue=subcat%7C374704273d294f3f4b010d018f8f0b%7C34290602"), std::string::npos);
    EXPECT_EQ(requests[before].path.find("cmcontinue"), std::string::npos);
    EXPECT_EQ(pauses.count(), 2u);  // between continued requests only

    // Chess: ns 100 skipped; subcategories at depth 1 are listed (they 404).
    before = server.requests().size();
    pages = fetch_category_pages(api, "Chess", 500, 1, 0);
    EXPECT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0].title, "Chess");
    EXPECT_GT(server.requests().size() - before, 3u);

    before = server.requests().size();
    pages = fetch_category_pages(api, "Big", 80, 1, 0);
    EXPECT_EQ(pages.size(), 80u);
    EXPECT_EQ(pages.back().title, "Page 79");
    EXPECT_EQ(server.requests().size() - before, 2u);
}

TEST(CrawlerLinks, ApiHtmlAndPortal) {
    const std::string pet_door = corpus("mediawiki_api/wikijs_har_parse_Pet_door_text_links_legacy.json");
    const std::string wikipedia = corpus("wiki_html/wikipedia_full_page_mw-parser-output.html");
    const std::string portal =
        "<html><body><a href=\"/wiki/Skipped\">x</a><div class=\"mw-parser-output\">"
        "<p><a href=\"/wiki/Welcome_Guide\">w</a><a href=\"/wiki/File:X.png\">f</a></p>\n"
        "<h2><span id=\"a\">Factions</span></h2>\n<a href=\"/wiki/Heroes_of_the_North#top\">h</a>"
        "<a href=\"/wiki/Welcome_Guide\">again</a>\n<h3>Places\n</h3><a href=\"/wiki/Old_Town?x\">o</a>"
        "<h3>Weapons</h3><a href=\"/wiki/Excalibur\">e</a><a href=\"/wiki/Portal:Other\">p</a></div></body></html>";
    HttpTestServer server([&](const RecordedRequest& r) -> TestResponse {
        const Query q = parse_query(r.path);
        if (q.path == "/api.php" && q.get("page") == "Pet_door") return json_answer(pet_door);
        if (q.path == "/api.php") return json_answer(R"({"parse":{"links":[{"ns":14,"*":"Category:X"}]}})");
        if (q.path == "/wiki/Hermitian_matrix") return html_answer(wikipedia);
        if (q.path == "/wiki/Portal:Main") return html_answer(portal);
        if (q.path == "/wiki/Plain_Hub") return html_answer("<p>no parser output</p>");
        return not_found();
    });
    PauseRecorder pauses;
    const std::string base = server.base_url();

    auto [api_links, api_method] = fetch_page_links(base + "/wiki/Pet_door", 0.2);
    EXPECT_EQ(api_method, "api");
    ASSERT_FALSE(api_links.empty());
    std::set<std::string> titles;
    for (const auto& p : api_links) EXPECT_TRUE(titles.insert(p.title).second) << "duplicate " << p.title;
    EXPECT_EQ(pauses.count(), 1u);

    // The API gives only another namespace: scrape the article area.
    auto [html_links, html_method] = fetch_page_links(base + "/wiki/Hermitian_matrix", 0.2);
    EXPECT_EQ(html_method, "html");
    ASSERT_FALSE(html_links.empty());
    bool found_symmetric = false;
    for (const auto& p : html_links) {
        EXPECT_EQ(p.title.find("File:"), std::string::npos);
        EXPECT_EQ(p.title.find('_'), std::string::npos);
        found_symmetric |= p.title == "Symmetric matrix";
    }
    EXPECT_TRUE(found_symmetric);
    EXPECT_EQ(fetch_page_links(base + "/wiki/Absent", 0.2).second, "none");
    EXPECT_EQ(pauses.count(), 3u);

    auto [portal_links, portal_method] = fetch_portal_links(base + "/wiki/Portal:Main", 0.2);
    EXPECT_EQ(portal_method, "portal_sections");
    ASSERT_EQ(portal_links.size(), 5u);
    EXPECT_EQ(portal_links[0].title, "Welcome Guide");
    EXPECT_EQ(portal_links[0].section, "");
    EXPECT_EQ(portal_links[1].title, "Heroes of the North");
    EXPECT_EQ(portal_links[1].section, "Factions");
    EXPECT_EQ(portal_links[1].category, "faction");
    // "Places\n" is not a one-line heading, so Old Town stays under Factions.
    EXPECT_EQ(portal_links[2].title, "Old Town");
    EXPECT_EQ(portal_links[2].section, "Factions");
    EXPECT_EQ(portal_links[3].title, "Excalibur");
    EXPECT_EQ(portal_links[3].category, "item");
    EXPECT_EQ(portal_links[4].title, "Portal:Other");  // not among the portal-skipped prefixes
    EXPECT_EQ(fetch_portal_links(base + "/wiki/Plain_Hub", 0.2).second, "none");
}

TEST(CrawlerDiscoveryWorker, FourRules) {
    const std::string batman = corpus("fandom/wikijs_har_batman_fandom_categorymembers_Characters.json");
    HttpTestServer server([&](const RecordedRequest& r) -> TestResponse {
        const Query q = parse_query(r.path);
        if (q.path == "/api.php" && q.get("list") == "categorymembers") return json_answer(batman);
        if (q.path == "/api.php" && q.get("page") == "Characters")
            return json_answer(R"({"parse":{"links":[{"ns":0,"*":"Batman"},{"ns":0,"*":"Main Page"},{"*":"Robin"}]}})");
        return not_found();
    });
    PauseRecorder pauses;
    std::vector<std::pair<std::string, std::string>> logs;
    EngineCallbacks cb;
    cb.log = [&](const std::string& level, const std::string& m) { logs.emplace_back(level, m); };
    const std::string base = server.base_url();

    auto r = run_discovery(base + "/wiki/Category:Characters", 1, 20, cb);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.method, "category");
    EXPECT_EQ(r.pages.size(), 20u);
    EXPECT_EQ(r.pages[0].category, "character");  // classified from the category name

    r = run_discovery(base + "/wiki/Characters", 1, 20, cb);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.method, "api");
    ASSERT_EQ(r.pages.size(), 2u);
    EXPECT_EQ(r.pages[1].title, "Robin");
    EXPECT_EQ(logs.back(), (std::pair<std::string, std::string>{"success", "Found 2 pages via api from list page"}));

    r = run_discovery(base + "/wiki/Portal:Gotham_Heroes", 1, 20, cb);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].title, "Gotham Heroes");
    EXPECT_EQ(logs[logs.size() - 2].second, "Detected Portal page: 'Portal:Gotham Heroes' - extracting sectioned links...");
    EXPECT_EQ(logs.back().second, "No links extracted from portal, trying as regular page");

    r = run_discovery(base + "/wiki/Joker", 1, 20, cb);
    EXPECT_EQ(r.method, "single");
    EXPECT_EQ(r.pages[0].category, "");

    EXPECT_EQ(run_discovery(base + "/index.php/Category:X", 1, 20, cb).error_status, "\xE2\x9D\x8C Could not detect wiki type");
    EXPECT_EQ(run_discovery(base + "/index.php?title=X", 1, 20, cb).error_status, "\xE2\x9D\x8C Invalid wiki URL");
}

TEST(CrawlerEngine, SequentialAndParallelCrawl) {
    HttpTestServer server([](const RecordedRequest& r) -> TestResponse {
        if (r.path == "/api.php" || r.path.rfind("/api.php?", 0) == 0) return not_found();
        if (r.path == "/wiki/Page_3") return not_found();
        return html_answer("<main><p>Text of " + r.path + "</p></main>");
    });
    const std::string base = server.base_url();
    CrawlRequest req;
    req.wiki_root = base;
    for (int i = 0; i < 6; ++i) req.pages.push_back({"Page " + std::to_string(i), std::nullopt, "", "", true});

    {
        PauseRecorder pauses;
        std::vector<std::string> statuses;
        EngineCallbacks cb;
        cb.status = [&](const std::string& s) { statuses.push_back(s); };
        req.delay = 0.7;
        const auto results = run_crawl(req, cb);
        ASSERT_EQ(results.size(), 6u);
        EXPECT_EQ(results[0].text.value_or(""), "Text of /wiki/Page_0");
        EXPECT_EQ(results[3].text.value_or("<none>"), "<none>");
        EXPECT_EQ(statuses.front(), "Crawling 1/6...");
        EXPECT_EQ(pauses.count(), 5u);  // one pause per page obtained
    }

    // Parallel: starts at least the delay apart, results in page order.
    const std::size_t before = server.requests().size();
    req.parallel = true;
    req.workers = 3;
    req.delay = 0.12;
    std::vector<std::string> logs;
    std::atomic<int> progress{0};
    EngineCallbacks cb;
    cb.log = [&](const std::string&, const std::string& m) { logs.push_back(m); };
    cb.status = [&](const std::string&) { ++progress; };
    const auto results = run_crawl(req, cb);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(results[i].page.title, "Page " + std::to_string(i));
        if (i != 3) EXPECT_EQ(results[i].text.value_or(""), "Text of /wiki/Page_" + std::to_string(i));
    }
    EXPECT_FALSE(results[3].text);
    EXPECT_EQ(logs.front(), "\xE2\x9A\xA1 Parallel mode: 3 workers, 0.12s stagger");
    EXPECT_EQ(progress.load(), 6);
    auto requests = server.requests();
    std::vector<std::chrono::steady_clock::time_point> starts;
    for (std::size_t i = before; i < requests.size(); ++i)
        if (requests[i].path.rfind("/wiki/", 0) == 0) starts.push_back(requests[i].received_at);
    ASSERT_EQ(starts.size(), 6u);
    std::sort(starts.begin(), starts.end());
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE(std::chrono::duration<double>(starts[i] - starts[i - 1]).count(), 0.12 - 0.015);

    // A cancelled crawl requests nothing more.
    CancelToken token;
    token.cancel();
    const std::size_t count = server.requests().size();
    const auto none = run_crawl(req, {}, &token);
    EXPECT_EQ(server.requests().size(), count);
    EXPECT_FALSE(none[0].text);
}
