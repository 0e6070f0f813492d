/*
 * Turns typed text into a wiki address, lists the pages behind that address, filters titles and
 * text, and fetches pages one by one or from a small thread pool. Discovery picks its rule from
 * the shape of the address and yields mostly titles and categories; the crawl then rebuilds each
 * URL from the wiki root and the title. Errors and exceptions end up as status texts or as a
 * reason on the page concerned, so one bad page does not stop a crawl. Owner and worker share the
 * CancelToken, and the pool threads also share a start-time lock, an index counter and a report
 * lock.
 */
#include "core/crawler/crawl_engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <thread>

#include <utf8proc.h>

#include "core/crawler/page_fetch.h"
#include "core/util/utf8.h"

namespace tw::crawler {

namespace {

// Callbacks are optional: calling an empty std::function throws, so each one is tested first.
void emit_status(const EngineCallbacks& cb, const std::string& text) {
    if (cb.status) cb.status(text);
}
void emit_log(const EngineCallbacks& cb, const char* level, const std::string& text) {
    if (cb.log) cb.log(level, text);
}

// Text after the last `marker` of `path`, underscores as spaces, decoded.
std::string title_after(const std::string& path, const std::string& marker) {
    // The marker must occur in the path, because rfind's npos would wrap the offset below. The
    // callers test for it with find before they get here. "/wiki/Category:Main_Cast" with
    // "/Category:" gives "Main Cast".
    const std::size_t p = path.rfind(marker);
    std::string raw = path.substr(p + marker.size());
    // Underscores are replaced before decoding, so an underscore that was percent-encoded in the
    // address survives as a real one.
    for (char& c : raw)
        if (c == '_') c = ' ';
    return percent_decode(raw);
}

// The search restarts at the beginning after each erase, so an occurrence formed by joining the
// two sides is removed too. `what` must not be empty: find would match it forever and the loop
// would not end.
std::string remove_all(std::string text, const std::string& what) {
    std::size_t p;
    while ((p = text.find(what)) != std::string::npos) text.erase(p, what.size());
    return text;
}

}  // namespace

void CancelToken::cancel() {
    {
        // The flag is atomic, yet it is set under the mutex. Otherwise a cancel could fall between
        // a waiter's check of the flag and its going to sleep, the notification would be lost, and
        // the waiter would sleep its full time.
        std::lock_guard lock(_mutex);
        _cancelled = true;
    }
    _cv.notify_all();
}

bool CancelToken::wait_for(double seconds) {
    std::unique_lock lock(_mutex);
    // Zero or negative times skip the wait and just report the state. The predicate makes an
    // already cancelled token return at once and sends spurious wakeups back to sleep.
    if (seconds > 0)
        _cv.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return _cancelled.load(); });
    return !_cancelled;
}

Result<ResolvedAddress> resolve_discover_address(const std::string& field_text,
                                                 const std::optional<std::string>& last_root) {
    ResolvedAddress r;
    const std::string text = trim(field_text);
    if (text.empty()) return make_error("\xE2\x9A\xA0 Enter a URL");
    if (text.find("://") != std::string::npos && !is_full_url(text))
        return make_error("\xE2\x9A\xA0 Only http:// and https:// addresses can be read");
    std::string address = text;
    if (!is_full_url(text)) {
        // A bare title can only be completed against the root of an address used before.
        if (!last_root || last_root->empty()) {
            return make_error(
                "\xE2\x9A\xA0 Enter a full URL (e.g. "
                "https://yourwiki.fandom.com/wiki/Category:Characters)");
        }
        std::string title = text;
        std::replace(title.begin(), title.end(), ' ', '_');
        // Colons stay as they are so that "Category:X" and "Portal:X" keep
        // their meaning in the completed address.
        address = *last_root + "/wiki/" + percent_encode(title, "/:");
        r.log_line = "Auto-completed URL to: " + address;
    }
    r.address = address;
    r.root = wiki_root(address);
    return r;
}

std::string discovery_done_status(const std::vector<DiscoveredPage>& pages, int limit,
                                  std::optional<long long> known_total) {
    std::size_t tagged = 0;
    for (const auto& p : pages)
        if (!p.category.empty()) ++tagged;
    const std::string found = std::to_string(pages.size());
    std::string s = "\xE2\x9C\x85 Found " + found;
    // The wiki's count leaves out subcategory pages, so it can be smaller than the list itself and
    // is shown only when it is larger. With a limit of 100 and 100 pages found, a count of 169
    // gives "100 of 169", while a count of 60 falls through to "more not listed".
    if (limit > 0 && known_total && *known_total > static_cast<long long>(pages.size()))
        s += " of " + std::to_string(*known_total) + " pages (Max pages: " + std::to_string(limit) + ")";
    else if (limit > 0) s += " pages (Max pages: " + std::to_string(limit) + "; more not listed)";
    else s += " pages";
    if (tagged > 0) s += " (" + std::to_string(tagged) + " auto-tagged)";
    return s;
}

// The rules are tried in a fixed order: portal, category, then any other /wiki/ path. Category has
// to come before the general case because its addresses normally contain "/wiki/" as well.
// Refusals and exceptions come back as status text.
Result<Discovery> run_discovery(const std::string& address, int depth, int max_pages,
                                const EngineCallbacks& cb, const CancelToken* cancel) {
    Discovery result;
    try {
        const std::string path = split_url(address).path;
        // Replaces the result with one page that has no category; it is also the fallback when a
        // portal or list page yields no links.
        auto single = [&](std::string title) {
            DiscoveredPage p;
            p.title = std::move(title);
            result.pages = {std::move(p)};
            result.method = "single";
        };
        if (cancel && cancel->cancelled()) return make_error("\xE2\x9D\x8C Cancelled");
        if (is_portal_page(address)) {
            // A portal address need not contain "/wiki/", so title_after may only be called after
            // this check.
            const std::string title =
                path.find("/wiki/") != std::string::npos ? title_after(path, "/wiki/") : "Portal";
            emit_log(cb, "info", "Detected Portal page: '" + title + "' - extracting sectioned links...");
            emit_status(cb, "\xE2\x8F\xB3 Portal detected: '" + title + "' - extracting links...");
            auto [links, method] = fetch_portal_links(address);
            if (!links.empty()) {
                // A vector instead of a map keeps categories in the order they first appear, and
                // the stable sort below keeps that order among equal counts. Pages tagged
                // character, location, character give "2 character, 1 location".
                std::vector<std::pair<std::string, std::size_t>> counts;
                for (const auto& p : links) {
                    const std::string key = p.category.empty() ? "uncategorized" : p.category;
                    auto it = std::find_if(counts.begin(), counts.end(),
                                           [&](const auto& c) { return c.first == key; });
                    if (it == counts.end()) counts.emplace_back(key, 1);
                    else ++it->second;
                }
                std::stable_sort(counts.begin(), counts.end(),
                                 [](const auto& a, const auto& b) { return a.second > b.second; });
                std::string summary;
                for (const auto& [key, n] : counts) {
                    if (!summary.empty()) summary += ", ";
                    summary += std::to_string(n) + " " + key;
                }
                emit_log(cb, "success",
                         "Found " + std::to_string(links.size()) + " pages via " + method + " from portal (" +
                             summary + ")");
                result.pages = std::move(links);
                result.method = method;
            } else {
                emit_log(cb, "info", "No links extracted from portal, trying as regular page");
                // The prefix is dropped, so "Portal:Characters" is listed as the page
                // "Characters".
                single(remove_all(title, "Portal:"));
            }
        } else if (path.find("/Category:") != std::string::npos) {
            const auto api = get_api_base(address);
            if (!api) return make_error("\xE2\x9D\x8C Could not detect wiki type");
            const std::string name = title_after(path, "/Category:");
            // Returns false once the token is cancelled. The total is kept at 1 or more, so a
            // receiver can divide by it.
            const auto on_listed = [&](std::size_t listed) {
                if (cb.progress) cb.progress(listed, static_cast<std::size_t>(std::max(1, max_pages)));
                return !(cancel && cancel->cancelled());
            };
            bool cut = false;
            result.pages = fetch_category_pages(*api, name, max_pages, depth, DEFAULT_DELAY, on_listed, &cut);
            // `limit` and `known_total` stay at 0 and empty for a complete listing, which
            // discovery_done_status reads as "nothing left out".
            if (cut) {
                result.limit = max_pages;
                // The wiki's own count of the category's pages says how many
                // were left out (subcategories' pages are not in it).
                result.known_total = category_page_count(*api, name);
            }
            classify_category_pages(result.pages, name);
            result.method = "category";
        } else if (path.find("/wiki/") != std::string::npos) {
            const std::string name = title_after(path, "/wiki/");
            if (is_list_page(name)) {
                emit_log(cb, "info", "Detected list page: '" + name + "' - extracting links...");
                emit_status(cb, "\xE2\x8F\xB3 Detected list page '" + name + "' - extracting links...");
                auto [links, method] = fetch_page_links(address);
                if (!links.empty()) {
                    // The category is guessed from the link's title together with the list page's
                    // name, replacing whatever the link carried.
                    for (auto& p : links) p.category = classify_page_category(p.title, name);
                    emit_log(
                        cb, "success",
                        "Found " + std::to_string(links.size()) + " pages via " + method + " from list page");
                    result.pages = std::move(links);
                    result.method = method;
                } else {
                    emit_log(cb, "info", "Couldn't extract links from list page, adding as single page");
                    single(name);
                }
            } else {
                single(name);
            }
        } else {
            return make_error("\xE2\x9D\x8C Invalid wiki URL");
        }
        for (auto& p : result.pages) p.selected = true;
        // Nothing listed: an address that cannot be reached says so and why.
        if (result.pages.empty())
            if (auto why = unreachable_reason(address)) return make_error("\xE2\x9D\x8C " + *why);
    } catch (const std::exception& e) {
        emit_log(cb, "error", std::string("Discovery error: ") + e.what());
        return make_error("\xE2\x9D\x8C Error: " + make_valid_utf8(e.what()));
    }
    return result;
}

// These strings also serve as identity: entries store them as their source URL, and
// already_crawled looks pages up by exact comparison. Changing the spelling or encoding here would
// make earlier entries look like pages never crawled.
std::string page_address(const std::string& root, const std::string& title) {
    std::string t = title;
    std::replace(t.begin(), t.end(), ' ', '_');
    return root + "/wiki/" + percent_encode(t);
}

TitleFilter::TitleFilter(const std::string& include_pattern, const std::string& exclude_pattern) {
    // An empty pattern is no filter; one that does not compile is ignored
    // too, so it never stops a crawl.
    auto filter = [](const std::string& pattern) -> std::optional<Regex> {
        if (pattern.empty()) return std::nullopt;
        auto re = Regex::compile(pattern, Regex::CASELESS);
        if (!re) return std::nullopt;
        return std::move(re).value();
    };
    // Trimming comes first, so a field holding only blanks counts as no filter.
    _include = filter(trim(include_pattern));
    _exclude = filter(trim(exclude_pattern));
}

// Both tests must pass, and exclusion wins when both patterns match: with include "battle" and
// exclude "list", the title "List of battles" is dropped.
bool TitleFilter::keep(const std::string& title) const {
    if (_include && !_include->search(title)) return false;
    if (_exclude && _exclude->search(title)) return false;
    return true;
}

// Compiles both patterns on each call; for many titles, build one TitleFilter and reuse it.
bool _apply_regex_filters(const std::string& title, const std::string& include_pattern,
                          const std::string& exclude_pattern) {
    return TitleFilter(include_pattern, exclude_pattern).keep(title);
}

std::string _apply_banned_phrases(const std::string& text, const std::string& banned_field) {
    if (banned_field.empty()) return text;
    std::string out = text;
    std::size_t start = 0;
    // `<=` lets the piece after the last comma be handled, even an empty one. The loop ends
    // because a missing comma is set to the size, which puts `start` one past it.
    while (start <= banned_field.size()) {
        std::size_t comma = banned_field.find(',', start);
        if (comma == std::string::npos) comma = banned_field.size();
        const std::string phrase = trim(std::string_view(banned_field).substr(start, comma - start));
        // An empty phrase would match at each position without moving `pos`, so the inner loop
        // would never finish.
        if (!phrase.empty()) {
            std::string next;
            std::size_t pos = 0;
            std::size_t hit;
            // One pass per phrase: text joined by a removal is not searched again for the same
            // phrase, so taking "ab" out of "aabb" leaves "ab". Later phrases do see the result of
            // earlier ones.
            while ((hit = out.find(phrase, pos)) != std::string::npos) {
                next.append(out, pos, hit - pos);
                pos = hit + phrase.size();
            }
            next.append(out, pos, std::string::npos);
            out.swap(next);
        }
        start = comma + 1;
    }
    return trim(out);
}

std::string _apply_allowed_chars(const std::string& text, const std::string& mode) {
    // "all" and unknown modes return the text untouched.
    if (mode != "ascii" && mode != "ascii+emoji") return text;
    const bool emoji = mode == "ascii+emoji";
    const std::string valid = make_valid_utf8(text);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t pos = 0; pos < valid.size();) {
        const std::size_t start = pos;
        const char32_t cp = decode_utf8(valid, pos);
        // Emoji are recognised by the Unicode category So (other symbols). Signs such as ©
        // therefore pass too, while joiners and variation selectors belong to other categories and
        // are dropped.
        if (cp < 128 ||
            (emoji && utf8proc_category(static_cast<utf8proc_int32_t>(cp)) == UTF8PROC_CATEGORY_SO))
            out.append(valid, start, pos - start);
    }
    return out;
}

std::string format_delay(double seconds) {
    char buf[64];
    // Takes the fewest decimals that read back as the same number, starting at one so that 1 shows
    // as "1.0". For 1.25, one decimal reads back as a different value, so two are used.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*f", precision, seconds);
        if (std::stod(buf) == seconds) break;
    }
    return buf;
}

std::vector<CrawlPageResult> run_crawl(const CrawlRequest& request, const EngineCallbacks& cb,
                                       CancelToken* cancel, PageFetcher fetcher,
                                       const PageFetched& on_fetched) {
    if (!fetcher) fetcher = [](const std::string& url, double delay) { return fetch_page(url, delay); };
    // The fetch's text, or its reason kept for the page.
    const auto fetch = [&fetcher](CrawlPageResult& result, double delay) {
        auto text = fetcher(result.url, delay);
        if (text) result.text = std::move(text).value();
        else result.failure = text.error();
    };
    const std::size_t n = request.pages.size();
    std::vector<CrawlPageResult> results(n);
    // Page and URL are filled in for all results up front, so pages never started still come back
    // complete with `attempted` false. The vector is not resized afterwards, which lets pool
    // threads write to their own elements without a lock.
    for (std::size_t i = 0; i < n; ++i) {
        results[i].page = request.pages[i];
        results[i].url = page_address(request.wiki_root, request.pages[i].title);
    }
    const auto cancelled = [&] { return cancel && cancel->cancelled(); };

    // With one page there is nothing to run side by side, so the pool is skipped even in parallel
    // mode.
    if (!request.parallel || n <= 1) {
        for (std::size_t i = 0; i < n && !cancelled(); ++i) {
            emit_status(cb, "Crawling " + std::to_string(i + 1) + "/" + std::to_string(n) + "...");
            results[i].attempted = true;
            try {
                // Here the fetcher receives the delay and does the pausing; the token is checked
                // between pages.
                fetch(results[i], request.delay);
            } catch (const std::exception& e) {
                results[i].failure = e.what();
                emit_log(cb, "info", "Failed: " + results[i].page.title + " - " + e.what());
            }
            if (on_fetched) on_fetched(i, results[i]);
        }
        return results;
    }

    // A request for 1 worker becomes 2, and 20 becomes 8. Fewer threads start when there are fewer
    // pages.
    const int workers = std::clamp(request.workers, 2, 8);
    emit_log(cb, "info",
             "\xE2\x9A\xA1 Parallel mode: " + std::to_string(workers) + " workers, " +
                 format_delay(request.delay) + "s stagger");
    std::mutex rate_lock;
    std::optional<std::chrono::steady_clock::time_point> last_start;
    std::atomic<std::size_t> next_index{0};
    std::atomic<std::size_t> finished{0};
    std::mutex report_lock;  // keeps progress texts in order of completion
    const auto spacing = std::chrono::duration<double>(std::max(0.0, request.delay));

    // The lock is held through the wait, so workers queue up and their starts are at least one
    // delay apart. It is released before the fetch, so downloads overlap: with a delay of 1.0,
    // three pages start at about 0, 1 and 2 seconds however long each takes.
    auto task = [&](std::size_t i) {
        {
            std::lock_guard lock(rate_lock);
            // Checked after taking the lock, since the token may have been cancelled while this
            // worker queued for it.
            if (cancelled()) return;
            if (last_start) {
                // In seconds: the difference of a clock's times counts in its
                // own ticks.
                const std::chrono::duration<double> wait =
                    spacing - (std::chrono::steady_clock::now() - *last_start);
                if (wait.count() > 0) {
                    if (cancel) {
                        if (!cancel->wait_for(wait.count())) return;
                    } else {
                        std::this_thread::sleep_for(wait);
                    }
                }
            }
            // Taken after the wait, so the next gap counts from the real start.
            last_start = std::chrono::steady_clock::now();
        }
        results[i].attempted = true;
        try {
            // The delay is already kept by the spacing above; passing it on would make the fetcher
            // pause a second time.
            fetch(results[i], 0.0);
        } catch (const std::exception& e) {
            results[i].failure = e.what();
            emit_log(cb, "info", "Failed: " + results[i].page.title + " - " + e.what());
        }
    };
    auto worker = [&] {
        while (true) {
            // fetch_add gives each index to exactly one thread. After a cancel the remaining
            // indexes are still drawn, but `task` returns before fetching and `attempted` stays
            // false.
            const std::size_t i = next_index.fetch_add(1);
            if (i >= n) return;
            try {
                task(i);
            } catch (const std::exception& e) {
                // An exception leaving a thread function ends the program, so it is turned into a
                // failed page here; the text is cleared so that the result does not look like a
                // success.
                results[i].text.reset();
                results[i].failure = e.what();
                emit_log(cb, "error", "Worker error for page " + std::to_string(i) + ": " + e.what());
            }
            // Runs on the pool thread without a lock, so calls for different pages can overlap and
            // the receiver must do its own locking. It is outside the try block and must not
            // throw.
            if (on_fetched && results[i].attempted) on_fetched(i, results[i]);
            std::lock_guard lock(report_lock);
            const std::size_t done = ++finished;
            emit_status(cb, "\xE2\x9A\xA1 Crawled " + std::to_string(done) + "/" + std::to_string(n) + "...");
        }
    };
    std::vector<std::thread> pool;
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(workers), n);
    pool.reserve(count);
    for (std::size_t t = 0; t < count; ++t) pool.emplace_back(worker);
    // The threads use locals of this function by reference, so all of them must finish before it
    // returns; joining also makes their writes to `results` visible here.
    for (auto& t : pool) t.join();
    return results;
}

}  // namespace tw::crawler
