#pragma once

// What the Discover tab and `wiki crawl --into` share: the page list's rows,
// the crawl filters, the crawled entries and the preview text. Pure
// functions: no network, no threads.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/crawler/crawl_engine.h"
#include "core/crawler/discovery.h"
#include "core/editor/existing_entries.h"
#include "core/model/entry.h"
#include "core/model/lorebook.h"
#include "core/model/lorebook_state.h"

namespace tw::crawler {

// Entries hold at most this many characters of a page, previews this many.
inline constexpr std::size_t CRAWL_CONTENT_LIMIT = 10000;
inline constexpr std::size_t PREVIEW_LIMIT = 50000;
// "Skip pages below:" when the field holds no whole number.
inline constexpr long long DEFAULT_MIN_CHARS = 200;

// ---- Page list ----

inline const char* const PAGE_FILTERS[] = {"All",
                                           "Title",
                                           "Content",
                                           "\xF0\x9F\x91\xA4 Characters",
                                           "\xF0\x9F\x93\x8D Locations",
                                           "\xF0\x9F\x97\xA1\xEF\xB8\x8F Items",
                                           "\xE2\x9A\x94\xEF\xB8\x8F Factions",
                                           "\xF0\x9F\x93\x85 Events",
                                           "\xF0\x9F\x92\xA1 Concepts",
                                           "\xE2\x9D\x93 Uncategorized"};
inline const char* const PAGE_SORTS[] = {"Alphabetical A-Z", "Alphabetical Z-A", "Selected First",
                                         "Unselected First", "Category A-Z"};

struct PageListQuery {
    std::string search;  // as typed; compared lower-cased
    std::string filter = "All";
    std::string sort = "Alphabetical A-Z";
};

// Indices into `pages` of the rows to show, in display order.
// `lower_titles`, when not empty, holds each page's title lower-cased (the
// caller keeps it so that a key release does not lower thousands of titles).
// Pages carry no text, so "Content" searches titles too.
std::vector<std::size_t> page_list_rows(const std::vector<DiscoveredPage>& pages, const PageListQuery& query,
                                        const std::vector<std::string>& lower_titles = {});

// "(ticked/all)" over the whole list.
std::string page_count_label(const std::vector<DiscoveredPage>& pages);

// ---- Crawl filters ----

// The Tools tab's "Crawl Filtering" values, as typed.
struct CrawlFilters {
    std::string include_pattern;
    std::string exclude_pattern;
    std::string banned_phrases;
    std::string allowed_chars = "all";  // "all", "ascii" or "ascii+emoji"
    std::string min_chars = "200";      // "Skip pages below:" (characters)
    std::string skip_keywords;          // comma-separated, case ignored
};

// The minimum length a page needs: the field's whole number (negative counts
// as 0), DEFAULT_MIN_CHARS when it holds none.
long long min_chars_value(const std::string& field);

// Why a fetched page does not become an entry, or none when it does: its
// text is shorter than the minimum ("below N chars") or its title or text
// contains a skip keyword ("contains 'word'"). Judged on the fetched text,
// before banned phrases and the allowed characters are applied.
std::optional<std::string> page_skip_reason(const std::string& title, const std::string& text,
                                            const CrawlFilters& filters);

// ---- Crawled entries ----

// A raw entry for a page (uid and displayIndex are set when it is added):
// title as comment and only key, the filtered text cut to
// CRAWL_CONTENT_LIMIT, the category as internal tag when it is one, and the
// five-field provenance.
Entry build_crawled_entry(const DiscoveredPage& page, const std::string& url,
                          const std::string& filtered_text, const std::string& extraction_method,
                          const std::string& crawl_date);

// `extraction_method` of a crawl started from the address field's text.
std::string crawl_extraction_method(const std::string& address_field);

// One page's outcome, worked out on a worker.
struct CrawledPage {
    // NotCrawled: a stopped crawl never started the page. Updated: the page
    // updated the entry crawled from it before (update_recrawled_entries).
    enum class Kind { NotCrawled, Entry, Failed, Skipped, Updated };
    Kind kind = Kind::NotCrawled;
    std::string title;
    std::string url;
    std::string category;
    Entry entry;         // for Kind::Entry
    std::string reason;  // for Kind::Skipped and Kind::Failed
};

// The outcome of a fetched (or not fetched) page under the filters.
CrawledPage crawl_outcome(const CrawlPageResult& result, const CrawlFilters& filters,
                          const std::string& extraction_method, const std::string& crawl_date);

// A page that gave no text, and why: the HTTP status ("HTTP 503 Service
// Unavailable"), the transfer's failure ("Couldn't connect to server"), or
// NO_PAGE_TEXT. The category is kept for crawling the page again.
struct CrawlFailure {
    std::string title;
    std::string url;
    std::string reason;
    std::string category;

    bool operator==(const CrawlFailure&) const = default;
};

struct CrawlSummary {
    int crawled = 0;  // entries added
    int failed = 0;   // fetched without text
    int skipped = 0;  // dropped by a filter (titles before the crawl included)
    std::vector<Uid> added;
    std::vector<CrawlFailure> failures;    // the failed pages, in page order
    std::vector<std::string> not_started;  // addresses of the pages a stopped crawl never started
};

// Adds the entries of `pages` (in their order) to the lorebook and counts
// the outcomes into `summary`. Log lines go to `log` when given; a failed
// page is the warning "Crawl failed: " + title + " (" + address + "): " +
// reason.
void add_crawled_pages(
    std::vector<CrawledPage>& pages, Lorebook& book, Uid& next_uid, CrawlSummary& summary,
    const std::function<void(const std::string& level, const std::string& line)>& log = {});

// ---- The crawl as the tab and the command line run it ----

// The pages whose titles pass the include and exclude patterns, in order;
// `dropped` counts the others.
std::vector<DiscoveredPage> pages_passing_title_filters(const std::vector<DiscoveredPage>& pages,
                                                        const CrawlFilters& filters, int& dropped);

// fetch_page whose pause after a page is taken on `cancel`, so that
// stopping never waits out a delay; `on_page_done` runs after every page (on
// the crawl's threads).
PageFetcher stoppable_fetcher(CancelToken& cancel, std::function<void()> on_page_done = {});

// Runs the crawl and works out every page's outcome (on the calling thread,
// which must not be the user-interface thread). A cancelled crawl gives
// NotCrawled for the pages it never started.
// With `on_ready`, the outcomes are handed over as they come, in page order
// (each call takes the pages after the last one handed, once all of them
// are done; the pages never started come last), and none are returned.
using OutcomesReady = std::function<void(std::vector<CrawledPage> outcomes)>;
std::vector<CrawledPage> crawl_into_outcomes(const CrawlRequest& request, const CrawlFilters& filters,
                                             const std::string& extraction_method,
                                             const EngineCallbacks& callbacks, CancelToken& cancel,
                                             PageFetcher fetcher = {}, const OutcomesReady& on_ready = {});

// For each page, the entry already crawled from its address
// (`_provenance.source_url`), none for pages not in `book` yet.
std::vector<std::optional<Uid>> already_crawled(const Lorebook& book, const std::string& wiki_root,
                                                const std::vector<DiscoveredPage>& pages);

// Title of a page crawled again → the entry it updates.
using RecrawlUpdates = std::map<std::string, Uid>;
// Sorts out the pages crawled before (`known`, as already_crawled gives it)
// as `choice` says: Skip drops them, Update keeps them and names their
// entries in `updates`, Add keeps them. Returns how many were dropped.
std::size_t sort_out_recrawled(std::vector<DiscoveredPage>& pages,
                               const std::vector<std::optional<Uid>>& known, OnExisting choice,
                               RecrawlUpdates& updates);
// A page crawled again updates its entry (a history version when its text
// changed) instead of adding one: it counts as crawled, is logged as
// "Updated: " and title, and becomes Kind::Updated, which add_crawled_pages
// passes over. Returns
// how many entries were updated.
std::size_t update_recrawled_entries(
    std::vector<CrawledPage>& pages, LorebookState& state, const RecrawlUpdates& updates,
    CrawlSummary& summary, const std::string& saved_at,
    const std::function<void(const std::string& level, const std::string& line)>& log = {});

// ---- Failed pages, crawled again ----

// The failed pages as a crawl takes them (ticked, with their category).
std::vector<DiscoveredPage> retry_pages(const std::vector<CrawlFailure>& failures);
// The failures still to list after `retry` crawled the pages of `earlier`
// again: those that failed again (with their new reason) and those a stopped
// retry never started, in the earlier order; the pages that came through are
// gone.
std::vector<CrawlFailure> failures_after_retry(const std::vector<CrawlFailure>& earlier,
                                               const CrawlSummary& retry);
// "Title — reason", a row of the failure list.
std::string failure_row_text(const CrawlFailure& failure);

// {"crawled": n, "failed": n, "skipped": n, "entries": total}
json crawl_summary_json(const CrawlSummary& summary, std::size_t total_entries);

// ---- Preview ----

// The text as the preview shows it: past PREVIEW_LIMIT characters, the first
// PREVIEW_LIMIT, two line feeds and "--- Preview truncated (N chars total) ---".
std::string preview_text(const std::string& text);

}  // namespace tw::crawler
