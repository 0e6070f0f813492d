#pragma once

// The discovery and crawl workers, free of any window: they take every value
// they need up front, report through callbacks (called on the worker's
// threads) and stop early when their token is cancelled.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/crawler/crawler_regex.h"
#include "core/crawler/discovery.h"
#include "core/util/result.h"

namespace tw::crawler {

// Cancellation shared between a worker and its owner. Waits end early when
// the token is cancelled.
class CancelToken {
public:
    void cancel();
    bool cancelled() const { return _cancelled.load(); }
    // Sleeps up to `seconds`; false when cancelled meanwhile.
    bool wait_for(double seconds);

private:
    std::atomic<bool> _cancelled{false};
    std::mutex _mutex;
    std::condition_variable _cv;
};

struct EngineCallbacks {
    // Status-bar and progress texts.
    std::function<void(const std::string& text)> status;
    // Log lines: level "info", "success" or "error".
    std::function<void(const std::string& level, const std::string& message)> log;
    // Work done so far out of a total (category discovery: pages listed out
    // of the most asked for).
    std::function<void(std::size_t done, std::size_t total)> progress;
};

// ---- Discovery ----

// The address field's text made into a full address (`log_line` is set when
// a bare title was completed). The error is the refusal's status text.
struct ResolvedAddress {
    std::string address;
    std::string root;      // scheme://host of the address
    std::string log_line;  // "Auto-completed URL to: ..." or empty
};
Result<ResolvedAddress> resolve_discover_address(const std::string& field_text,
                                                 const std::optional<std::string>& last_root);

struct Discovery {
    std::vector<DiscoveredPage> pages;
    // Set when a category listing stopped at the "Max pages" limit with
    // more left: the limit, and the category's size when the wiki gives it.
    int limit = 0;
    std::optional<long long> known_total;
    // "portal_sections", "api", "html" (link discovery), "category",
    // "single" (one page), or "none".
    std::string method;
};

// The discovery worker's four rules (portal, category, list or single page).
// The error is the status text to show ("❌ Invalid wiki URL", ...).
Result<Discovery> run_discovery(const std::string& address, int depth, int max_pages,
                                const EngineCallbacks& callbacks = {}, const CancelToken* cancel = nullptr);

// "✅ Found N pages" with " (M auto-tagged)" when some have a category;
// a listing cut at its limit says so: "✅ Found 100 of 169 pages (Max pages:
// 100)", or "… (Max pages: 100; more not listed)" when the size is unknown.
std::string discovery_done_status(const std::vector<DiscoveredPage>& pages, int limit = 0,
                                  std::optional<long long> known_total = std::nullopt);

// root + "/wiki/" + title with spaces as underscores, percent-encoded.
std::string page_address(const std::string& wiki_root, const std::string& title);

// ---- Crawl filters ----

// Include/exclude patterns (trimmed; case ignored; invalid ones ignored),
// compiled once for a whole crawl.
class TitleFilter {
public:
    TitleFilter(const std::string& include_pattern, const std::string& exclude_pattern);
    bool keep(const std::string& title) const;

private:
    std::optional<Regex> _include;
    std::optional<Regex> _exclude;
};

bool _apply_regex_filters(const std::string& title, const std::string& include_pattern,
                          const std::string& exclude_pattern);
// Removes each comma-separated phrase (exact, case-sensitive), then trims.
std::string _apply_banned_phrases(const std::string& text, const std::string& banned_field);
// "all", "ascii" or "ascii+emoji".
std::string _apply_allowed_chars(const std::string& text, const std::string& mode);

// ---- Crawl ----

struct CrawlRequest {
    std::vector<DiscoveredPage> pages;  // in list order
    std::string wiki_root;
    double delay = 1.0;
    bool parallel = false;
    int workers = 3;  // 2 to 8 when parallel
};

struct CrawlPageResult {
    DiscoveredPage page;
    std::string url;
    std::optional<std::string> text;  // none: the page failed (or was cancelled)
    std::string failure;              // why there is no text, when the fetch said
    bool attempted = false;           // its fetch was started (false when cancelled before)
};

// A page's text, or why there is none (fetch_page's reasons).
using PageFetcher = std::function<Result<std::string>(const std::string& url, double delay)>;

// Fetches every page, sequentially (the fetcher pauses for the delay) or with
// a pool whose request starts are spaced by the delay; results come back in
// page order. `fetcher` defaults to fetch_page. A fetcher that throws fails
// its page with the exception's message as the reason.
// `on_fetched(i, result)`, when given, hears of each page as soon as its
// fetch ended (on the worker that fetched it, in any order).
using PageFetched = std::function<void(std::size_t index, const CrawlPageResult& result)>;
std::vector<CrawlPageResult> run_crawl(const CrawlRequest& request, const EngineCallbacks& callbacks = {},
                                       CancelToken* cancel = nullptr, PageFetcher fetcher = {},
                                       const PageFetched& on_fetched = {});

// Decimal form of a delay as the log shows it: 1.0, 0.5, 1.25.
std::string format_delay(double seconds);

}  // namespace tw::crawler
