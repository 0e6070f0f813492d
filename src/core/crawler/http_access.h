#pragma once

#include "core/util/json_io.h"
#include "core/util/result.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tw::crawler {

// Sent as the User-Agent of every crawler request.
inline constexpr const char* USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/120.0.0.0 "
    "Safari/537.36";
// Default pause, in seconds, of every fetcher after a successful fetch.
inline constexpr double DEFAULT_DELAY = 1.0;

// An address taken apart: scheme://netloc/path?query#fragment. A text
// without a scheme and "//" (a bare title) has an empty scheme and netloc and
// is all path.
struct UrlParts {
    std::string scheme;
    std::string netloc;
    std::string path;
    std::string query;
    std::string fragment;
};
UrlParts split_url(std::string_view url);

// True for an http or https address with a host.
bool is_full_url(std::string_view url);

// Percent-encodes every byte except letters, digits and `safe` plus "_.-~".
std::string percent_encode(std::string_view text, std::string_view safe = "/");
// Decodes %XX sequences; invalid sequences stay as they are. The result is
// valid UTF-8 (undecodable bytes become U+FFFD).
std::string percent_decode(std::string_view text);

// scheme "://" netloc of the address (empty when it has no netloc).
std::string wiki_root(std::string_view url);
// The page title of an address: the text after the last "/wiki/" of the path,
// else the last path segment; percent-decoded, underscores kept.
std::string page_title_from_url(std::string_view url);

// GET with the crawler's headers; the body decoded as UTF-8 with replacement
// characters, or why none came: the error status with its phrase ("HTTP 503
// Service Unavailable"), the transfer's failure in libcurl's words ("Couldn't
// connect to server", "Timeout was reached"), a body over the client's limit,
// an address that is not http or https.
Result<std::string> fetch_text(const std::string& url, double timeout = 30.0);
// fetch_text without the reason: none on any failure.
std::optional<std::string> make_request(const std::string& url, double timeout = 30.0);

// make_request, parsed as JSON; none when the request or the parse fails.
std::optional<json> request_json(const std::string& url);
// Whether the host of `url` answers at all: none when it does (whatever the
// status), else "Could not reach HOST: " and the reason ("connection
// refused", "could not resolve host", ...).
std::optional<std::string> unreachable_reason(const std::string& url);

// Site type of an address: "ao3", "wattpad", "quotev", "ffnet",
// "royalroad", "fandom", "wikipedia", "mediawiki" or "generic".
std::string detect_site_type(const std::string& url);
inline std::string detect_wiki_type(const std::string& url) { return detect_site_type(url); }

// root + "/api.php" for wiki site types, else none.
std::optional<std::string> get_api_base(const std::string& url);

// "ok", "redirect", "dead", "error:<code>" or "error".
std::string check_link_status(const std::string& url, double timeout = 10.0);

// The fetchers' pause. Sleeps `seconds` (nothing for 0 or less) unless a hook
// is installed, in which case the hook is called instead.
void crawl_pause(double seconds);
using PauseHook = std::function<void(double)>;
// Installs (or with an empty function removes) the process-wide pause hook.
void set_pause_hook(PauseHook hook);

// Test and configuration hook: addresses whose network location equals
// `netloc` (case ignored, port included) get `site_type` before the domain
// rules are consulted. Lets local servers stand in for a wiki farm.
void set_site_type_override(const std::string& netloc, const std::string& site_type);
void clear_site_type_overrides();

}  // namespace tw::crawler
