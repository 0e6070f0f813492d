#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "support/http_test_server.h"

namespace tw::test {

// A small MediaWiki on 127.0.0.1 built from tests/fixtures/crawler/wiki: the
// category "Greycoast" in two listing pages (and its subcategory
// "Greycoast hamlets"), every page's text through the extracts API, and
// "Long Chronicle" whose text runs past the preview's limit. "Broken Lamp" is
// listed but has no text. With `generated_members` > 0 the category instead
// holds that many generated pages ("Page 00001", ...) listed `page_size` at
// a time, each with a text of 400 characters, and the category's info
// gives that many pages.
class LocalWiki {
public:
    struct Options {
        int generated_members = 0;
        int page_size = 500;
        int page_delay_ms = 0;  // wait before answering each page text
        // While it holds true, page texts are not answered (a crawl waits).
        std::shared_ptr<std::atomic<bool>> hold = nullptr;
    };
    LocalWiki();
    explicit LocalWiki(Options options);

    std::string root() const { return _server->base_url(); }
    std::string category_url() const { return root() + "/wiki/Category:Greycoast"; }
    // Number of page-text requests answered so far.
    int page_requests() const { return _page_requests.load(); }
    HttpTestServer& server() { return *_server; }
    // Pages whose text and page answer "503 Service Unavailable" from now on
    // (an empty set makes the wiki healthy again). Page addresses are matched
    // undecoded: titles of letters, digits and spaces only.
    void set_unavailable(std::set<std::string> titles);
    // Text of "Long Chronicle" (code points: LONG_PAGE_CHARS).
    static std::string long_page_text();
    static constexpr int LONG_PAGE_CHARS = 61600;

private:
    TestResponse _answer(const RecordedRequest& request);

    Options _options;
    std::map<std::string, std::string> _texts;
    std::atomic<int> _page_requests{0};
    std::mutex _unavailable_lock;
    std::set<std::string> _unavailable;
    std::unique_ptr<HttpTestServer> _server;
};

}  // namespace tw::test
