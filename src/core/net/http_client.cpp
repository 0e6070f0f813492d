#include "core/net/http_client.h"

#include "core/net/curl_library.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace tw::net {

namespace {

std::string ascii_lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string trim_ws(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return s.substr(b, e - b);
}

using SteadyClock = std::chrono::steady_clock;

struct Transfer {
    HttpResponse* response = nullptr;
    std::size_t max_body = 0;
    bool body_too_large = false;
    // Idle watch: the exchange ends when nothing moves for `idle_limit`.
    SteadyClock::duration idle_limit{};
    SteadyClock::time_point last_activity{};
    curl_off_t last_dl = 0;
    curl_off_t last_ul = 0;
    bool idle_timeout = false;
};

int on_progress(void* user, curl_off_t /*dltotal*/, curl_off_t dlnow, curl_off_t /*ultotal*/,
                curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    const auto now = SteadyClock::now();
    if (dlnow != t->last_dl || ulnow != t->last_ul) {
        t->last_dl = dlnow;
        t->last_ul = ulnow;
        t->last_activity = now;
        return 0;
    }
    if (now - t->last_activity > t->idle_limit) {
        t->idle_timeout = true;
        return 1;  // aborts the transfer
    }
    return 0;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    t->last_activity = SteadyClock::now();
    if (t->response->body.size() + n > t->max_body) {
        t->body_too_large = true;
        return 0;  // aborts the transfer
    }
    t->response->body.append(data, n);
    return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    t->last_activity = SteadyClock::now();
    std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response begins (redirect, 100 Continue): keep only the last one's headers.
        t->response->headers.clear();
        return n;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos) return n;
    t->response->headers.emplace_back(ascii_lower(trim_ws(line.substr(0, colon))),
                                      trim_ws(line.substr(colon + 1)));
    return n;
}

bool has_crlf(const std::string& s) {
    return s.find('\r') != std::string::npos || s.find('\n') != std::string::npos;
}

}  // namespace

std::string HttpResponse::header(const std::string& name) const {
    const std::string wanted = ascii_lower(name);
    for (const auto& [k, v] : headers) {
        if (k == wanted) return v;
    }
    return {};
}

bool is_allowed_url(const std::string& url) {
    const std::string lower = ascii_lower(url.substr(0, 8));
    std::size_t rest = 0;
    if (lower.rfind("http://", 0) == 0) {
        rest = 7;
    } else if (lower.rfind("https://", 0) == 0) {
        rest = 8;
    } else {
        return false;
    }
    if (rest >= url.size()) return false;
    const char first = url[rest];
    if (first == '/' || first == '?' || first == '#') return false;  // no host
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) return false;  // control characters and spaces
    }
    return true;
}

Result<HttpResponse> http_request(const HttpRequest& request) {
    HttpResponse response;
    const auto started = std::chrono::steady_clock::now();

    if (!is_allowed_url(request.url)) {
        const std::string head = ascii_lower(request.url.substr(0, 8));
        const bool web_scheme = head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
        return make_error(web_scheme ? "Invalid address: " + request.url.substr(0, 200)
                                     : std::string("Only http and https addresses can be requested"));
    }
    for (const auto& [name, value] : request.headers) {
        if (has_crlf(name) || has_crlf(value) || name.empty() || name.find(':') != std::string::npos) {
            return make_error("Invalid request header");
        }
    }

    const Result<const CurlApi*> api = curl_api();
    if (!api) return api.error_info();
    const CurlApi& lib = **api;
    CURL* curl = lib.easy_init();
    if (!curl) return make_error("Could not start an HTTP transfer");

    Transfer transfer;
    transfer.response = &response;
    transfer.max_body = request.max_body_bytes;

    char errbuf[CURL_ERROR_SIZE];
    errbuf[0] = '\0';

    curl_slist* header_list = nullptr;
    for (const auto& [name, value] : request.headers) {
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        header_list = lib.slist_append(header_list, line.c_str());
    }
    if (request.method == "POST") {
        // No "Expect: 100-continue" round trip for large bodies.
        header_list = lib.slist_append(header_list, "Expect:");
    }

    const double timeout_s = std::max(0.001, request.timeout_s);
    transfer.idle_limit =
        std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(timeout_s));
    transfer.last_activity = SteadyClock::now();
    const double total_s = request.total_timeout_s > 0 ? request.total_timeout_s : timeout_s * 4.0 + 1.0;
    const long total_ms = static_cast<long>(std::min(total_s * 1000.0, 86400000.0));

    lib.easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    lib.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    lib.easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    lib.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                    std::max(1L, static_cast<long>(request.connect_timeout_s * 1000.0)));
    // Each wait for data is bounded by the idle watch in on_progress; the
    // whole exchange by a generous multiple of the same time.
    lib.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    lib.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
    lib.easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    lib.easy_setopt(curl, CURLOPT_TIMEOUT_MS, total_ms);
    if (request.max_redirects > 0) {
        lib.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        lib.easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(request.max_redirects));
    } else {
        lib.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    }
    lib.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
    lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    lib.easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    lib.easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    lib.easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    if (header_list) lib.easy_setopt(curl, CURLOPT_HTTPHEADER, header_list);

    if (request.method == "HEAD") {
        lib.easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST") {
        lib.easy_setopt(curl, CURLOPT_POST, 1L);
        lib.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        lib.easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    } else if (request.method != "GET") {
        lib.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (!request.body.empty()) {
            lib.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            lib.easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        }
    }

    const CURLcode rc = lib.easy_perform(curl);

    long status = 0;
    lib.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = status;
    char* effective = nullptr;
    if (lib.easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
        response.final_url = effective;
    } else {
        response.final_url = request.url;
    }

    std::string failure;
    std::string brief;
    if (rc != CURLE_OK) {
        if (transfer.body_too_large || rc == CURLE_FILESIZE_EXCEEDED) {
            failure = "Response body larger than " + std::to_string(request.max_body_bytes) + " bytes";
        } else if (transfer.idle_timeout) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", timeout_s);
            failure = std::string("Timed out: no data for ") + seconds + " seconds";
            brief = lib.easy_strerror(CURLE_OPERATION_TIMEDOUT);
        } else if (rc == CURLE_OPERATION_TIMEDOUT && response.status != 0) {
            // Answering, but too slowly for the whole exchange's bound.
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", total_s);
            failure = std::string("Timed out: the whole exchange took longer than ") + seconds + " seconds";
            brief = lib.easy_strerror(CURLE_OPERATION_TIMEDOUT);
        } else if (rc == CURLE_UNSUPPORTED_PROTOCOL) {
            failure = "Only http and https addresses can be requested";
        } else {
            if (errbuf[0] != '\0') failure = errbuf;
            brief = lib.easy_strerror(rc);
            if (failure.empty()) failure = brief;
        }
        if (failure.empty()) failure = "HTTP transfer failed";
        if (brief.empty()) brief = failure;
    }

    lib.slist_free_all(header_list);
    lib.easy_cleanup(curl);
    if (!failure.empty()) return Error{std::move(failure), std::move(brief)};
    response.elapsed_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    return response;
}

std::string http_status_text(long status) {
    // The reason phrases of the statuses registered for HTTP.
    static const std::pair<long, const char*> PHRASES[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Content Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Content"},
        {425, "Too Early"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };
    std::string text = "HTTP " + std::to_string(status);
    for (const auto& [code, phrase] : PHRASES)
        if (code == status) return text + " " + phrase;
    return text;
}

}  // namespace tw::net
