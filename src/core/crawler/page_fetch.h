#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "core/crawler/http_access.h"
#include "core/helpers/logs.h"
#include "core/util/json_io.h"
#include "core/util/result.h"

namespace tw::crawler {

// Why a page gave no text when its own request did not fail: the page
// answered with nothing usable.
inline constexpr const char* NO_PAGE_TEXT = "no text on the page";

// Result of the Fandom reader.
struct FandomPage {
    std::string title;                   // from the address, underscores as spaces
    std::optional<std::string> content;  // none when every method failed
    // Why content is none: the failure of the page's own request (as
    // fetch_text words it), or NO_PAGE_TEXT. Not part of the record.
    std::string failure;
    json infobox = json::object();      // data-source name -> value
    std::optional<std::string> method;  // "fandom_rest", "mw_parse", "mw_extracts", "html", "html_body"

    // {title, content (or null), infobox, method (or null)}
    json to_json() const;
};

// Page text by site type, or why there is none. The readers fall back to
// the page's own address last, so the reason is that request's failure
// ("HTTP 404 Not Found", "Couldn't connect to server"), or NO_PAGE_TEXT when
// it answered with nothing usable. The text may be empty too (a page whose
// markup cleans to nothing; fiction sites give their `formatted` block,
// empty when the reader got no page).
Result<std::string> fetch_page(const std::string& url, double delay = DEFAULT_DELAY);
// fetch_page without the reason: none when it failed.
std::optional<std::string> fetch_page_content(const std::string& url, double delay = DEFAULT_DELAY);
// The reader's whole record: the Fandom record, a fiction record, or
// {content, method = site type} for the other types.
json fetch_page_with_metadata(const std::string& url, double delay = DEFAULT_DELAY);

FandomPage fetch_fandom_page(const std::string& url, double delay = DEFAULT_DELAY);
std::optional<std::string> fetch_mediawiki_page(const std::string& url, double delay = DEFAULT_DELAY);
std::optional<std::string> fetch_generic_page(const std::string& url, double delay = DEFAULT_DELAY);

// Runs `fn` (which returns a std::optional), turning any exception into
// none; the exception is recorded in the status log as `what` + " failed: "
// + its message.
template <typename Fn>
auto safe_crawl(const std::string& what, Fn&& fn) -> decltype(fn()) {
    try {
        return std::forward<Fn>(fn)();
    } catch (...) {
        log_caught_exception(what + " failed");
        return std::nullopt;
    }
}

std::optional<std::string> safe_fetch_page(const std::string& url, double delay = DEFAULT_DELAY);
std::optional<json> safe_fetch_with_metadata(const std::string& url, double delay = DEFAULT_DELAY);

}  // namespace tw::crawler
