/*
 * Turns crawl results into lorebook entries and does the bookkeeping around them: the page list's
 * rows, counts, skip rules, pages crawled before, and retries. crawl_into_outcomes runs the crawl
 * and sorts each result into failed, skipped, entry or not started, handing outcomes over in page
 * order or returning them at the end. update_recrawled_entries has to run before
 * add_crawled_pages, because it marks the pages it wrote into existing entries and the latter then
 * passes over them. Recrawled pages are recognised by URL but updated by title, and a retry's
 * failures are matched to earlier ones by URL.
 */
#include "core/crawler/crawl_entries.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "core/crawler/http_access.h"
#include "core/crawler/page_fetch.h"
#include "core/editor/editor_rows.h"
#include "core/editor/entry_ops.h"
#include "core/helpers/tokens.h"
#include "core/util/utf8.h"

namespace tw::crawler {

namespace {

// Category keys each category filter keeps; none for "All", "Title" and
// "Content".
const std::vector<std::string>* filter_keys(const std::string& filter) {
    // Rows refer to PAGE_FILTERS by position, so reordering that list changes what each filter
    // keeps. The last row's empty key matches pages without a category, which differs from the
    // null result that means no filtering. The table is static, so the returned pointer stays
    // valid.
    static const std::vector<std::pair<std::string, std::vector<std::string>>> TABLE = {
        {PAGE_FILTERS[3], {"character", "npc", "protagonist", "antagonist"}},
        {PAGE_FILTERS[4], {"location"}},
        {PAGE_FILTERS[5], {"item"}},
        {PAGE_FILTERS[6], {"faction"}},
        {PAGE_FILTERS[7], {"event"}},
        {PAGE_FILTERS[8], {"concept"}},
        {PAGE_FILTERS[9], {""}},
    };
    for (const auto& [name, keys] : TABLE)
        if (name == filter) return &keys;
    return nullptr;
}

// Pieces are trimmed and empty ones dropped: "a,, b " gives "a" and "b".
std::vector<std::string> split_commas(const std::string& field) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= field.size()) {
        std::size_t comma = field.find(',', start);
        if (comma == std::string::npos) comma = field.size();
        std::string piece = trim(std::string_view(field).substr(start, comma - start));
        if (!piece.empty()) out.push_back(std::move(piece));
        start = comma + 1;
    }
    return out;
}

}  // namespace

// Returns indexes into `pages`, first narrowed by category and search text, then sorted. The page
// list itself is neither copied nor reordered.
std::vector<std::size_t> page_list_rows(const std::vector<DiscoveredPage>& pages, const PageListQuery& query,
                                        const std::vector<std::string>& lower_titles) {
    std::vector<std::string> own;
    const std::vector<std::string>* lower = &lower_titles;
    // The caller's lowercased titles are used only when their number matches, and that is the only
    // check. A caller that changes titles without changing the count must rebuild them itself.
    if (lower_titles.size() != pages.size()) {
        own.reserve(pages.size());
        for (const auto& p : pages) own.push_back(utf8_lower(p.title));
        lower = &own;
    }
    const std::string needle = utf8_lower(query.search);
    const auto* keys = filter_keys(query.filter);

    std::vector<std::size_t> rows;
    rows.reserve(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (keys && std::find(keys->begin(), keys->end(), pages[i].category) == keys->end()) continue;
        if (!needle.empty() && (*lower)[i].find(needle) == std::string::npos) continue;
        rows.push_back(i);
    }

    // Compares lowercased titles byte by byte, so case has no effect but accented letters sort
    // after plain ones.
    const auto by_title = [&](std::size_t a, std::size_t b) { return (*lower)[a] < (*lower)[b]; };
    const std::string& sort = query.sort;
    if (sort == PAGE_SORTS[1]) {
        // Swapping the arguments gives descending order while equal titles keep their list order;
        // reversing a sorted list would flip those ties.
        std::stable_sort(rows.begin(), rows.end(),
                         [&](std::size_t a, std::size_t b) { return by_title(b, a); });
    } else if (sort == PAGE_SORTS[2] || sort == PAGE_SORTS[3]) {
        const bool ticked_first = sort == PAGE_SORTS[2];
        std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
            // `ta` means that page a belongs to the group shown first. For PAGE_SORTS[3]
            // `ticked_first` is false, so the unticked pages lead.
            const bool ta = pages[a].selected == ticked_first;
            const bool tb = pages[b].selected == ticked_first;
            if (ta != tb) return ta;
            return by_title(a, b);
        });
    } else if (sort == PAGE_SORTS[4]) {
        std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
            const std::string& ca = pages[a].category;
            const std::string& cb = pages[b].category;
            // When just one of the two has a category, that one goes first, so uncategorised pages
            // end up at the bottom.
            if (ca.empty() != cb.empty()) return cb.empty();
            if (ca != cb) return ca < cb;
            return by_title(a, b);
        });
    } else {
        // Any sort name not handled above falls back to ascending titles.
        std::stable_sort(rows.begin(), rows.end(), by_title);
    }
    return rows;
}

std::string page_count_label(const std::vector<DiscoveredPage>& pages) {
    const auto ticked = std::count_if(pages.begin(), pages.end(), [](const auto& p) { return p.selected; });
    return "(" + std::to_string(ticked) + "/" + std::to_string(pages.size()) + ")";
}

// Reads the whole trimmed field as a number: "+200" gives 200 and "-5" gives 0, while an empty
// field, "12a" or a number too large for the type gives the default.
long long min_chars_value(const std::string& field) {
    const std::string t = trim(field);
    long long v = 0;
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // from_chars does not accept a leading plus sign, so it is stepped over.
    if (!t.empty() && t[0] == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, v);
    if (t.empty() || ec != std::errc() || end != last) return DEFAULT_MIN_CHARS;
    return std::max(0LL, v);
}

std::optional<std::string> page_skip_reason(const std::string& title, const std::string& text,
                                            const CrawlFilters& filters) {
    const long long min = min_chars_value(filters.min_chars);
    // Length is counted in code points rather than bytes, so "é" counts once. It is measured on
    // the text as passed in, which in crawl_outcome is the text before banned phrases are removed.
    if (static_cast<long long>(codepoint_count(make_valid_utf8(text))) < min)
        return "below " + std::to_string(min) + " chars";
    const auto keywords = split_commas(filters.skip_keywords);
    if (keywords.empty()) return std::nullopt;
    const std::string lower_title = utf8_lower(title);
    const std::string lower_text = utf8_lower(text);
    for (const auto& k : keywords) {
        // Keywords match anywhere, inside words too: "list" also skips a page containing
        // "stylistic". The reason quotes the keyword as it was typed.
        const std::string lk = utf8_lower(k);
        if (lower_title.find(lk) != std::string::npos || lower_text.find(lk) != std::string::npos)
            return "contains '" + k + "'";
    }
    return std::nullopt;
}

Entry build_crawled_entry(const DiscoveredPage& page, const std::string& url,
                          const std::string& filtered_text, const std::string& extraction_method,
                          const std::string& crawl_date) {
    Entry e = make_default_entry();
    e["comment"] = page.title;
    // Only the stored content is cut at the limit; the token estimate below is taken from the
    // whole filtered text, so the two can differ for long pages.
    e["content"] = utf8_prefix(filtered_text, CRAWL_CONTENT_LIMIT);
    e["key"] = json::array({utf8_lower(page.title)});
    // `source_url` is what already_crawled later searches for, so an entry without it is not
    // recognised as crawled before.
    e["_provenance"] = json{{"source_url", url},
                            {"crawl_date", crawl_date},
                            {"extraction_method", extraction_method},
                            {"original_tokens", estimate_tokens(filtered_text)},
                            {"is_ai_generated", false}};
    // Only a category that find_internal_tag knows is stored as a tag; others do not reach the
    // entry, though the log line still shows them.
    if (!page.category.empty() && find_internal_tag(page.category))
        e["_internal_tags"] = json::array({page.category});
    return e;
}

std::string crawl_extraction_method(const std::string& address_field) {
    // An address field that does not start with "http" holds a bare title, for which no site can
    // be detected.
    return starts_with(address_field, "http") ? detect_site_type(address_field) : "fandom";
}

// The checks run in order: never started, no text, skip rules, then filtering. A page therefore
// has one outcome, and a reason is set only for failed and skipped pages.
CrawledPage crawl_outcome(const CrawlPageResult& result, const CrawlFilters& filters,
                          const std::string& extraction_method, const std::string& crawl_date) {
    CrawledPage out;
    out.title = result.page.title;
    out.url = result.url;
    out.category = result.page.category;
    if (!result.attempted) return out;
    if (!result.text || result.text->empty()) {
        out.kind = CrawledPage::Kind::Failed;
        // An empty text gets the general reason, as does a missing text without a recorded
        // failure; otherwise the fetch's own reason is kept.
        out.reason = result.text || result.failure.empty() ? std::string(NO_PAGE_TEXT) : result.failure;
        return out;
    }
    // Skip rules see the unfiltered text, so a skip keyword still takes effect when it is also a
    // banned phrase.
    if (auto reason = page_skip_reason(result.page.title, *result.text, filters)) {
        out.kind = CrawledPage::Kind::Skipped;
        out.reason = std::move(*reason);
        return out;
    }
    // Phrases are removed before the character filter; the other way round, a banned "café" would
    // already have lost its last letter and would no longer match.
    const std::string filtered = _apply_allowed_chars(
        _apply_banned_phrases(*result.text, filters.banned_phrases), filters.allowed_chars);
    out.kind = CrawledPage::Kind::Entry;
    out.entry = build_crawled_entry(result.page, result.url, filtered, extraction_method, crawl_date);
    return out;
}

void add_crawled_pages(std::vector<CrawledPage>& pages, Lorebook& book, Uid& next_uid, CrawlSummary& summary,
                       const std::function<void(const std::string&, const std::string&)>& log) {
    for (auto& p : pages) {
        switch (p.kind) {
            // Already counted by update_recrawled_entries, so counting it here would count the
            // page twice.
            case CrawledPage::Kind::Updated: break;
            case CrawledPage::Kind::NotCrawled: summary.not_started.push_back(p.url); break;
            case CrawledPage::Kind::Failed:
                ++summary.failed;
                summary.failures.push_back(CrawlFailure{p.title, p.url, p.reason, p.category});
                if (log) log("warn", "Crawl failed: " + p.title + " (" + p.url + "): " + p.reason);
                break;
            case CrawledPage::Kind::Skipped:
                ++summary.skipped;
                if (log) log("info", "Skipped: " + p.title + " - " + p.reason);
                break;
            case CrawledPage::Kind::Entry: {
                // The category as discovery guessed it, whether or not it is
                // one of the internal tags the entry carries.
                std::string line = "Crawled: " + entry_comment(p.entry);
                if (!p.category.empty()) line += " [" + p.category + "]";
                // Moves the entry out of the page, which is why the log line is put together
                // beforehand. Afterwards `pages` no longer holds usable entries.
                summary.added.push_back(add_entry(book, next_uid, std::move(p.entry)));
                ++summary.crawled;
                if (log) log("success", line);
                break;
            }
        }
    }
}

std::vector<DiscoveredPage> pages_passing_title_filters(const std::vector<DiscoveredPage>& pages,
                                                        const CrawlFilters& filters, int& dropped) {
    // Compiled once for the whole list rather than once per title.
    const TitleFilter filter(filters.include_pattern, filters.exclude_pattern);
    std::vector<DiscoveredPage> kept;
    // `dropped` is set afresh, not added to, so a caller wanting a running total has to keep its
    // own.
    dropped = 0;
    for (const auto& p : pages) {
        if (filter.keep(p.title)) kept.push_back(p);
        else ++dropped;
    }
    return kept;
}

// The returned fetcher holds a reference to the token, so the token must outlive it.
PageFetcher stoppable_fetcher(CancelToken& cancel, std::function<void()> on_page_done) {
    return [&cancel, on_page_done = std::move(on_page_done)](const std::string& url, double delay) {
        // The fetch gets no delay; the pause is taken on the token below instead, so that a cancel
        // cuts it short.
        auto text = fetch_page(url, 0.0);
        // Called before the pause, and for failed pages too, so progress does not lag by one
        // delay.
        if (on_page_done) on_page_done();
        // The readers pause only after a page they obtained.
        if (text && !text->empty() && delay > 0) cancel.wait_for(delay);
        return text;
    };
}

std::vector<CrawledPage> crawl_into_outcomes(const CrawlRequest& request, const CrawlFilters& filters,
                                             const std::string& extraction_method,
                                             const EngineCallbacks& callbacks, CancelToken& cancel,
                                             PageFetcher fetcher, const OutcomesReady& on_ready) {
    // Set here because run_crawl's own default pauses inside fetch_page, away from the token.
    if (!fetcher) fetcher = stoppable_fetcher(cancel);
    // Read once, so all pages of one crawl carry the same date.
    const std::string date = crawl_date_now();
    const std::size_t n = request.pages.size();
    // The pages done so far, handed over in page order as each prefix is
    // complete (the workers finish in any order).
    std::mutex lock;
    std::vector<std::optional<CrawlPageResult>> done(n);
    std::size_t handed = 0;
    // Call with `lock` held, since it reads `done` and advances `handed`. It stops at the first
    // gap: if pages finish in the order 2, 0, 1, the first call hands over nothing, the second
    // page 0, and the third pages 1 and 2 together.
    auto hand_over = [&] {
        std::vector<CrawledPage> ready;
        for (; handed < n && done[handed]; ++handed)
            ready.push_back(crawl_outcome(*done[handed], filters, extraction_method, date));
        // The receiver runs under the lock, so batches arrive one at a time and in order. While it
        // works, other workers that finish a page wait here.
        if (!ready.empty()) on_ready(std::move(ready));
    };
    // Stays empty when there is no receiver, and run_crawl then skips the call.
    PageFetched fetched;
    if (on_ready)
        fetched = [&](std::size_t i, const CrawlPageResult& r) {
            std::lock_guard guard(lock);
            done[i] = r;
            hand_over();
        };
    const auto results = run_crawl(request, callbacks, &cancel, std::move(fetcher), fetched);
    if (on_ready) {
        // Pages never started (a stopped crawl) give no outcome to add.
        std::lock_guard guard(lock);
        // Fills the gaps left by pages that were never started. This also releases finished pages
        // stuck behind such a gap, for example page 2 when page 1 was cancelled.
        for (std::size_t i = handed; i < n; ++i)
            if (!done[i]) done[i] = results[i];
        hand_over();
        // The outcomes have already gone to the receiver; returning them as well would invite
        // adding them twice.
        return {};
    }
    std::vector<CrawledPage> out;
    out.reserve(results.size());
    for (const auto& r : results) out.push_back(crawl_outcome(r, filters, extraction_method, date));
    return out;
}

// Gives one slot per page, in the same order, holding the uid of an entry made from that page's
// URL or nothing. sort_out_recrawled relies on this alignment.
std::vector<std::optional<Uid>> already_crawled(const Lorebook& book, const std::string& wiki_root,
                                                const std::vector<DiscoveredPage>& pages) {
    std::unordered_map<std::string, Uid> by_url;
    book.for_each([&](Uid uid, const Entry& e) {
        // Entries without a provenance object, such as ones written by hand, are passed over
        // instead of raising an error.
        const json* p = e.is_object() && e.contains("_provenance") ? &e.at("_provenance") : nullptr;
        if (!p || !p->is_object()) return;
        const auto url = p->find("source_url");
        // Empty URLs are ignored. When several entries share a URL, emplace keeps the first one
        // visited.
        if (url != p->end() && url->is_string() && !url->get_ref<const std::string&>().empty())
            by_url.emplace(url->get<std::string>(), uid);
    });
    std::vector<std::optional<Uid>> out;
    out.reserve(pages.size());
    for (const auto& page : pages) {
        const auto it = by_url.find(page_address(wiki_root, page.title));
        out.push_back(it == by_url.end() ? std::nullopt : std::optional<Uid>(it->second));
    }
    return out;
}

std::size_t sort_out_recrawled(std::vector<DiscoveredPage>& pages,
                               const std::vector<std::optional<Uid>>& known, OnExisting choice,
                               RecrawlUpdates& updates) {
    std::vector<DiscoveredPage> kept;
    std::size_t dropped = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // A `known` list shorter than `pages` is allowed; the pages beyond its end count as new.
        const bool before = i < known.size() && known[i];
        if (before && choice == OnExisting::Skip) {
            ++dropped;
            continue;
        }
        // The title is read before the page is moved away below. With any choice other than Skip
        // or Update, a known page is kept without an update record and so becomes a further entry.
        if (before && choice == OnExisting::Update) updates[pages[i].title] = *known[i];
        kept.push_back(std::move(pages[i]));
    }
    pages = std::move(kept);
    return dropped;
}

std::size_t update_recrawled_entries(std::vector<CrawledPage>& pages, LorebookState& state,
                                     const RecrawlUpdates& updates, CrawlSummary& summary,
                                     const std::string& saved_at,
                                     const std::function<void(const std::string&, const std::string&)>& log) {
    std::size_t updated = 0;
    for (auto& page : pages) {
        const auto it = updates.find(page.title);
        // Only a page that produced an entry may overwrite one, so a failed or skipped recrawl
        // leaves the old text alone. If the old entry has been deleted in the meantime, the page
        // stays as it is and add_crawled_pages adds it as new.
        if (page.kind != CrawledPage::Kind::Entry || it == updates.end() ||
            !state.entries.contains(it->second))
            continue;
        (void)save_entry_fields(state, it->second, entry_fields(page.entry), saved_at);
        if (log) log("success", "Updated: " + page.title);
        page.kind = CrawledPage::Kind::Updated;  // counted here, not added
        ++summary.crawled;
        ++updated;
    }
    return updated;
}

// Only title and category are carried over, because run_crawl builds the URL again from the wiki
// root and the title.
std::vector<DiscoveredPage> retry_pages(const std::vector<CrawlFailure>& failures) {
    std::vector<DiscoveredPage> pages;
    pages.reserve(failures.size());
    for (const auto& f : failures) {
        DiscoveredPage p;
        p.title = f.title;
        p.category = f.category;
        pages.push_back(std::move(p));
    }
    return pages;
}

// Merges a retry into the earlier list, keeping its order. A page that failed again gets its new
// reason, one never started keeps its old reason, and one that was crawled or skipped drops out.
// If A fails again, B is crawled and C is not started, A and C remain.
std::vector<CrawlFailure> failures_after_retry(const std::vector<CrawlFailure>& earlier,
                                               const CrawlSummary& retry) {
    // Holds pointers into `retry.failures`, which stays unchanged for the length of this call.
    std::unordered_map<std::string, const CrawlFailure*> again;
    for (const auto& f : retry.failures) again.emplace(f.url, &f);
    std::vector<CrawlFailure> out;
    for (const auto& f : earlier) {
        if (const auto it = again.find(f.url); it != again.end()) out.push_back(*it->second);
        else if (std::find(retry.not_started.begin(), retry.not_started.end(), f.url) !=
                 retry.not_started.end())
            out.push_back(f);
    }
    return out;
}

std::string failure_row_text(const CrawlFailure& failure) {
    return failure.title + " \xE2\x80\x94 " + failure.reason;
}

json crawl_summary_json(const CrawlSummary& s, std::size_t total_entries) {
    return json{
        {"crawled", s.crawled}, {"failed", s.failed}, {"skipped", s.skipped}, {"entries", total_entries}};
}

std::string preview_text(const std::string& text) {
    // Counted in code points, the same unit as the limit, so a text of exactly PREVIEW_LIMIT
    // characters is shown whole and without the notice.
    const std::size_t total = codepoint_count(text);
    if (total <= PREVIEW_LIMIT) return text;
    return utf8_prefix(text, PREVIEW_LIMIT) + "\n\n--- Preview truncated (" +
           with_thousands(static_cast<long long>(total)) + " chars total) ---";
}

}  // namespace tw::crawler
