#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/util/result.h"

namespace tw::net {

// One HTTP exchange. The client is shared by the AI adapters and the crawler;
// it is reentrant and may be called from any thread.
struct HttpRequest {
    std::string method = "GET";  // "GET", "HEAD" or "POST"
    std::string url;             // only http:// and https:// are requested
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // sent with POST

    double connect_timeout_s = 10.0;
    // Ends the exchange when no data arrives for this long (each wait for
    // data), and bounds the whole exchange to a generous multiple of it.
    double timeout_s = 30.0;
    // Bounds the whole exchange (a server that sends a byte now and then
    // never trips the wait above); 0: four times timeout_s and a second.
    double total_timeout_s = 0.0;
    int max_redirects = 10;                          // 0: do not follow redirects
    std::size_t max_body_bytes = 32u * 1024 * 1024;  // larger bodies fail
};

struct HttpResponse {
    long status = 0;        // HTTP status of the last response, 0 when none arrived
    std::string final_url;  // address after redirects
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;  // raw bytes as received (decoded from gzip/deflate)
    double elapsed_ms = 0.0;

    // First header value of that name (case-insensitive), or empty.
    std::string header(const std::string& name) const;
};

// The response whatever its status, or an error when none arrived: a refused
// address or header, no connection, a time-out, a body over the limit. A
// failed transfer's error carries libcurl's full text as its message and
// libcurl's words for its kind as its brief ("Couldn't connect to server",
// "Timeout was reached" for every time-out, the idle watch's included).
Result<HttpResponse> http_request(const HttpRequest& request);

// "HTTP " + the status + its reason phrase: "HTTP 503 Service Unavailable";
// a status without a standard phrase is "HTTP " + the number alone.
std::string http_status_text(long status);

// True for addresses the client will request (http and https only).
bool is_allowed_url(const std::string& url);

}  // namespace tw::net
