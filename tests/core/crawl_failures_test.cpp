// Why a crawled page failed, worked out where its fetch fails, against real
// local servers: the HTTP status with its phrase, the transfer's failure in
// libcurl's words, or a page that answered with nothing usable.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/crawler/crawl_engine.h"
#include "core/crawler/crawl_entries.h"
#include "core/crawler/http_access.h"
#include "core/crawler/page_fetch.h"
#include "core/net/http_client.h"
#include "support/http_test_server.h"

using namespace tw::crawler;
using tw::test::HttpTestServer;
using tw::test::RecordedRequest;
using tw::test::TestResponse;

namespace {

const std::string PAGE_TEXT = "Greywater City is a port on the grey coast, rebuilt after the great flood.";

// A wiki whose pages fail each in its own way. The extracts API and the page
// itself answer alike, as a real wiki's server does.
TestResponse answer(const RecordedRequest& r) {
    std::string title = r.query_value("titles");
    if (title.empty() && r.path.rfind("/wiki/", 0) == 0) title = r.path.substr(6);
    if (title == "Gone") return {404, {}, "not here"};
    if (title == "Busy") return {503, {{"Retry-After", "5"}}, "try later"};
    if (title == "Teapot") return {418, {}, "short and stout"};
    if (title == "Dropped") return TestResponse{.close_without_response = true};
    const bool api = r.path.rfind("/api.php?", 0) == 0;
    if (api && title == "Fine") {
        const tw::json page = {{"pageid", 1}, {"title", title}, {"extract", PAGE_TEXT}};
        return {200,
                {{"Content-Type", "application/json"}},
                tw::json{{"query", {{"pages", {{"1", page}}}}}}.dump()};
    }
    if (api)
        return {200, {{"Content-Type", "application/json"}}, R"({"query":{"pages":{"-1":{"missing":""}}}})"};
    if (title == "Blank") return {200, {{"Content-Type", "text/html"}}, ""};
    if (title == "Hollow") return {200, {{"Content-Type", "text/html"}}, "<html><body>  </body></html>"};
    return {404, {}, "not here"};
}

}  // namespace

TEST(CrawlFailureReasons, EachFailureSaysWhy) {
    HttpTestServer wiki(answer);
    // A Fandom wiki (the four-method reader) whose server is overloaded.
    HttpTestServer farm([](const RecordedRequest&) { return TestResponse{503, {}, "overloaded"}; });
    set_site_type_override("127.0.0.1:" + std::to_string(farm.port()), "fandom");
    std::string closed_root;
    {
        HttpTestServer gone([](const RecordedRequest&) { return TestResponse{}; });
        closed_root = gone.base_url();  // a port that was just closed
    }
    struct Case {
        std::string url, reason;  // reason empty: the page has text
    };
    const std::vector<Case> cases = {
        {wiki.base_url() + "/wiki/Fine", ""},
        {wiki.base_url() + "/wiki/Gone", "HTTP 404 Not Found"},
        {wiki.base_url() + "/wiki/Busy", "HTTP 503 Service Unavailable"},
        {wiki.base_url() + "/wiki/Teapot", "HTTP 418"},
        {wiki.base_url() + "/wiki/Dropped", "Server returned nothing (no headers, no data)"},
        {wiki.base_url() + "/wiki/Blank", "no text on the page"},
        {wiki.base_url() + "/wiki/Hollow", "no text on the page"},
        {farm.base_url() + "/wiki/Anything", "HTTP 503 Service Unavailable"},
        {closed_root + "/wiki/Fine", "Couldn't connect to server"},
        {"ftp://127.0.0.1/wiki/Fine", "Only http and https addresses can be requested"},
    };

    CrawlFilters filters;
    filters.min_chars = "0";
    for (const auto& c : cases) {
        CrawlPageResult fetched;
        fetched.url = c.url;
        fetched.attempted = true;
        if (auto text = fetch_page(c.url, 0.0)) fetched.text = std::move(text).value();
        else fetched.failure = text.error();
        const CrawledPage outcome = crawl_outcome(fetched, filters, "mediawiki", "d");
        if (c.reason.empty()) {
            EXPECT_EQ(outcome.kind, CrawledPage::Kind::Entry) << c.url << ": " << outcome.reason;
        } else {
            EXPECT_EQ(outcome.kind, CrawledPage::Kind::Failed) << c.url;
            EXPECT_EQ(outcome.reason, c.reason) << c.url;
        }
    }
    clear_site_type_overrides();
}

// The crawl itself: every failure listed once in page order with its
// reason, whatever order the workers finish in, and logged as a warning.
TEST(CrawlFailureReasons, TheSummaryListsFailuresInPageOrder) {
    HttpTestServer wiki(answer);
    CrawlRequest request;
    request.wiki_root = wiki.base_url();
    request.delay = 0;
    request.parallel = true;
    request.workers = 3;
    for (const char* title : {"Busy", "Fine", "Gone", "Hollow", "Fine"}) {
        DiscoveredPage p;
        p.title = title;
        request.pages.push_back(p);
    }
    CancelToken cancel;
    CrawlFilters filters;
    filters.min_chars = "0";
    auto outcomes = crawl_into_outcomes(request, filters, "mediawiki", {}, cancel);
    tw::Lorebook book;
    tw::Uid next_uid = 0;
    CrawlSummary summary;
    std::vector<std::string> warnings;
    add_crawled_pages(outcomes, book, next_uid, summary,
                      [&](const std::string& level, const std::string& line) {
                          if (level == "warn") warnings.push_back(line);
                      });
    const std::string root = wiki.base_url();
    EXPECT_EQ(summary.crawled, 2);
    EXPECT_EQ(summary.failed, 3);
    EXPECT_EQ(summary.failures,
              (std::vector<CrawlFailure>{{"Busy", root + "/wiki/Busy", "HTTP 503 Service Unavailable", ""},
                                         {"Gone", root + "/wiki/Gone", "HTTP 404 Not Found", ""},
                                         {"Hollow", root + "/wiki/Hollow", "no text on the page", ""}}));
    EXPECT_EQ(warnings.front(), "Crawl failed: Busy (" + root + "/wiki/Busy): HTTP 503 Service Unavailable");
    EXPECT_EQ(warnings.size(), 3u);
}

// A wait for data that never comes ends in libcurl's words for a time-out.
TEST(CrawlFailureReasons, AnAnswerThatNeverComesTimesOut) {
    HttpTestServer silent([](const RecordedRequest&) { return TestResponse{.hang = true}; });
    const auto text = fetch_text(silent.base_url() + "/wiki/Fine", 0.3);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "Timeout was reached");
    EXPECT_EQ(tw::net::http_status_text(503), "HTTP 503 Service Unavailable");
    EXPECT_EQ(tw::net::http_status_text(599), "HTTP 599");
}
