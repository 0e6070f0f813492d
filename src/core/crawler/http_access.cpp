/*
 * Takes addresses apart, names the kind of site behind them, and makes the crawler's GET and HEAD
 * requests. The address helpers and the site rules build on split_url, while request_json goes
 * through make_request to fetch_text, losing the failure reason on the way. Two pieces of
 * process-wide state, the pause hook and the site type overrides, each sit behind their own mutex,
 * so they can be changed while other threads crawl.
 */
#include "core/crawler/http_access.h"

#include <chrono>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "core/crawler/html_scan.h"
#include "core/net/http_client.h"
#include "core/util/utf8.h"

namespace tw::crawler {

namespace {

// Digits, "+", "-" and "." are accepted here although a scheme cannot start with them; split_url
// checks the first character for a letter itself.
bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// Gives -1 for anything but a hex digit, which percent_decode tests before it combines two digits.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The shared objects are function-local statics, built on first use, so code running during static
// initialization can already call in.
std::mutex& pause_mutex() {
    static std::mutex m;
    return m;
}
PauseHook& pause_hook() {
    static PauseHook h;
    return h;
}

// A shared mutex because detect_site_type only reads the map and may run on several threads at
// once; the setters take it exclusively.
std::shared_mutex& override_mutex() {
    static std::shared_mutex m;
    return m;
}
std::map<std::string, std::string>& overrides() {
    static std::map<std::string, std::string> m;
    return m;
}

bool contains(std::string_view hay, std::string_view needle) {
    return hay.find(needle) != std::string_view::npos;
}

}  // namespace

UrlParts split_url(std::string_view url) {
    UrlParts parts;
    std::string_view rest = url;
    // Scheme: a letter, then scheme characters, then ":".
    if (!rest.empty() && ((rest[0] >= 'a' && rest[0] <= 'z') || (rest[0] >= 'A' && rest[0] <= 'Z'))) {
        std::size_t i = 1;
        while (i < rest.size() && is_scheme_char(rest[i])) ++i;
        // Without the "//" the text stays whole, so a title such as "Help:Contents" is all path
        // and not an address with the scheme "help".
        if (i < rest.size() && rest[i] == ':' && rest.substr(i + 1, 2) == "//") {
            parts.scheme = html::ascii_lower(rest.substr(0, i));
            rest.remove_prefix(i + 3);
            const std::size_t end = rest.find_first_of("/?#");
            parts.netloc = std::string(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
        }
    }
    // The fragment has to go before the query: in "/a#b?c" the "?" belongs to the fragment, and
    // searching for it first would cut out a false query.
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        parts.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    const std::size_t q = rest.find('?');
    if (q != std::string_view::npos) {
        parts.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    parts.path = std::string(rest);
    return parts;
}

bool is_full_url(std::string_view url) {
    const UrlParts p = split_url(url);
    return (p.scheme == "http" || p.scheme == "https") && !p.netloc.empty();
}

std::string percent_encode(std::string_view text, std::string_view safe) {
    static constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3 / 2);
    for (const char ch : text) {
        // Through unsigned char, because a negative char would give a wrong index into HEX_DIGITS.
        // The letter "é" is the bytes C3 A9 and becomes "%C3%A9".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '.' || c == '-' || c == '~' || (c < 0x80 && safe.find(ch) != std::string_view::npos)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(HEX_DIGITS[c >> 4]);
            out.push_back(HEX_DIGITS[c & 15]);
        }
    }
    return out;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs two characters after the "%", so a "%" at the end of the text, as in "100%", is
        // copied as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                // Skips the two digits, so decoding is a single pass: "%2541" becomes "%41" and
                // not "A".
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    // Repaired only once all bytes are together, since one character may be spread over several
    // %XX sequences.
    return make_valid_utf8(out);
}

std::string wiki_root(std::string_view url) {
    const UrlParts p = split_url(url);
    if (p.netloc.empty()) return {};
    return p.scheme + "://" + p.netloc;
}

std::string page_title_from_url(std::string_view url) {
    // Kept in a local because the views below point into it. Query and fragment are already gone.
    const std::string path = split_url(url).path;
    const std::size_t wiki = path.rfind("/wiki/");
    // The 6 is the length of "/wiki/". Later slashes stay in the title, so "/wiki/A/B" gives
    // "A/B".
    if (wiki != std::string::npos) return percent_decode(std::string_view(path).substr(wiki + 6));
    const std::size_t slash = path.rfind('/');
    return percent_decode(slash == std::string::npos ? std::string_view(path)
                                                     : std::string_view(path).substr(slash + 1));
}

Result<std::string> fetch_text(const std::string& url, double timeout) {
    if (!net::is_allowed_url(url)) return make_error("Only http and https addresses can be requested");
    net::HttpRequest req;
    req.method = "GET";
    req.url = url;
    req.headers = {{"User-Agent", USER_AGENT},
                   {"Accept", "text/html,application/json,*/*"},
                   {"Accept-Language", "en-US,en;q=0.9"}};
    req.timeout_s = timeout;
    // A page that trickles in is given up after twice the wait for data.
    req.total_timeout_s = 2 * timeout;
    // Connecting gets at most 10 seconds: a timeout of 30 gives 10 for the connection and 60 in
    // total, a timeout of 4 gives 4 and 8.
    req.connect_timeout_s = std::min(timeout, 10.0);
    req.max_redirects = 10;
    const auto resp = net::http_request(req);
    if (!resp.ok())
        return make_error(resp.error_info().brief.empty() ? resp.error() : resp.error_info().brief);
    // Anything from 200 to 399 counts as an answer with a body; other statuses become the error
    // text.
    if (resp->status < 200 || resp->status >= 400) return make_error(net::http_status_text(resp->status));
    return make_valid_utf8(resp->body);
}

std::optional<std::string> make_request(const std::string& url, double timeout) {
    auto text = fetch_text(url, timeout);
    if (!text) return std::nullopt;
    return std::move(text).value();
}

std::string detect_site_type(const std::string& url) {
    const UrlParts p = split_url(url);
    const std::string host = html::ascii_lower(p.netloc);
    const std::string path = html::ascii_lower(p.path);
    if (!host.empty()) {
        // Overrides come first and need the whole netloc to match, port included. The found string
        // is copied into the return value before the lock is released.
        std::shared_lock lock(override_mutex());
        const auto it = overrides().find(host);
        if (it != overrides().end()) return it->second;
    }
    // The rules are substring tests, so their order matters: "wikia.com" and "wikipedia.org" also
    // contain "wiki" and must be tested before the general wiki rule.
    if (contains(host, "archiveofourown.org") || contains(host, "ao3.org")) return "ao3";
    if (contains(host, "wattpad.com")) return "wattpad";
    if (contains(host, "quotev.com")) return "quotev";
    if (contains(host, "fanfiction.net")) return "ffnet";
    if (contains(host, "royalroad.com")) return "royalroad";
    if (contains(host, "fandom.com") || contains(host, "wikia.com")) return "fandom";
    if (contains(host, "wikipedia.org")) return "wikipedia";
    if (contains(host, "wiki") || contains(path, "/wiki/")) return "mediawiki";
    return "generic";
}

std::optional<std::string> get_api_base(const std::string& url) {
    const std::string type = detect_site_type(url);
    // The type comes from detect_site_type, so an override can give a local server an API base as
    // well.
    if (type != "fandom" && type != "wikipedia" && type != "mediawiki") return std::nullopt;
    const UrlParts p = split_url(url);
    return p.scheme + "://" + p.netloc + "/api.php";
}

std::string check_link_status(const std::string& url, double timeout) {
    if (!net::is_allowed_url(url)) return "error";
    net::HttpRequest req;
    req.method = "HEAD";
    req.url = url;
    req.headers = {{"User-Agent", USER_AGENT}};
    req.timeout_s = timeout;
    // A page that trickles in is given up after twice the wait for data.
    req.total_timeout_s = 2 * timeout;
    req.connect_timeout_s = std::min(timeout, 10.0);
    req.max_redirects = 10;
    const auto resp = net::http_request(req);
    if (!resp.ok() || resp->status == 0) return "error";
    // Tested before the general error range, so 404 gives "dead" while 503 gives "error:503".
    if (resp->status == 404) return "dead";
    if (resp->status >= 400) return "error:" + std::to_string(resp->status);
    // An exact text comparison with the address asked for; any difference in the final address
    // counts as a redirect.
    return resp->final_url == url ? "ok" : "redirect";
}

void crawl_pause(double seconds) {
    PauseHook hook;
    {
        // The hook is copied under the lock and called outside it. A hook may therefore sleep long
        // or call set_pause_hook itself without blocking other threads or deadlocking.
        std::lock_guard lock(pause_mutex());
        hook = pause_hook();
    }
    if (hook) {
        hook(seconds);
        return;
    }
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void set_pause_hook(PauseHook hook) {
    std::lock_guard lock(pause_mutex());
    pause_hook() = std::move(hook);
}

void set_site_type_override(const std::string& netloc, const std::string& site_type) {
    std::unique_lock lock(override_mutex());
    // Lowercased just like the host in detect_site_type, or the lookup would miss. A second call
    // for the same netloc replaces the type.
    overrides()[html::ascii_lower(netloc)] = site_type;
}

void clear_site_type_overrides() {
    std::unique_lock lock(override_mutex());
    overrides().clear();
}

std::optional<std::string> unreachable_reason(const std::string& url) {
    const UrlParts p = split_url(url);
    if (!net::is_allowed_url(url))
        return "Could not reach " + p.netloc + ": not an address this program fetches";
    net::HttpRequest req;
    req.method = "HEAD";
    // Asks for the root of the host and not the page, since the question is whether the host
    // answers; a 404 or 500 counts as an answer.
    req.url = p.scheme + "://" + p.netloc + "/";
    req.headers = {{"User-Agent", USER_AGENT}};
    req.timeout_s = 10;
    req.connect_timeout_s = 10;
    const auto resp = net::http_request(req);
    if (resp.ok()) return std::nullopt;
    return "Could not reach " + p.netloc + ": " + resp.error();
}

std::optional<json> request_json(const std::string& url) {
    const auto body = make_request(url);
    if (!body) return std::nullopt;
    // A body that is not JSON, such as an HTML page sent in place of an API answer, ends as none,
    // and callers move on to their next method.
    auto parsed = parse_json(*body);
    if (!parsed) return std::nullopt;
    return std::move(parsed.value());
}

}  // namespace tw::crawler
