#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "core/crawler/http_access.h"
#include "core/helpers/logs.h"
#include "core/util/json_io.h"

namespace tw::crawler {

// Result of the Fandom reader.
struct FandomPage {
    std::string title;                   // from the address, underscores as spaces
    std::optional<std::string> content;  // none when every method failed
    json infobox = json::object();       // data-source name -> value
    std::optional<std::string> method;   // "fandom_rest", "mw_parse", "mw_extracts", "html", "html_body"

    // {title, content (or null), infobox, method (or null)}
    json to_json() const;
};

// Page text by site type, or none. Fiction sites give their `formatted`
// block (empty text when the reader got no page).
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
