#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tw::test {

// One request as the server received it.
struct RecordedRequest {
    std::string method;
    std::string path;                                          // path with query string, as sent
    std::string body;                                          // decoded when sent chunked
    std::vector<std::pair<std::string, std::string>> headers;  // names lower case
    std::chrono::steady_clock::time_point received_at;

    // First value of that header (case-insensitive name), or empty.
    std::string header(const std::string& name) const;
    // Value of the query parameter `name` in `path`, percent-decoded with
    // "+" read as a space, or empty.
    std::string query_value(const std::string& name) const;
};

// What the handler wants sent back.
struct TestResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    int delay_ms = 0;                     // wait before answering
    bool close_without_response = false;  // read the request, then close
    bool hang = false;                    // accept, read the request, never answer until the server stops
    bool truncate_body = false;           // announce Content-Length of body but send only half then close
};

// A small real HTTP/1.1 server on 127.0.0.1 (ephemeral port) for tests. Each
// connection is served on its own thread, so concurrent requests are served
// concurrently. One request per connection; responses carry Content-Length
// and "Connection: close". A handler that sets Content-Length or
// Transfer-Encoding itself gets its body sent exactly as given.
class HttpTestServer {
public:
    using Handler = std::function<TestResponse(const RecordedRequest&)>;

    explicit HttpTestServer(Handler handler);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int port() const;
    std::string base_url() const;  // "http://127.0.0.1:PORT"
    // Every complete request received so far, in arrival order (recorded
    // before its handler runs).
    std::vector<RecordedRequest> requests() const;
    // Stops accepting, wakes hanging and delayed answers, joins every thread.
    // Idempotent; also called by the destructor.
    void stop();

private:
    void _accept_loop();
    void _serve(int fd);
    bool _wait_or_stopped(int delay_ms);  // true when the server stopped meanwhile

    Handler _handler;
    int _listen_fd = -1;
    int _wake_pipe[2] = {-1, -1};
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::thread _acceptor;

    mutable std::mutex _mutex;
    std::condition_variable _cv;
    std::vector<RecordedRequest> _requests;
    std::vector<std::thread> _workers;
    std::set<int> _open_fds;
    std::mutex _stop_mutex;
    bool _stopped = false;
};

}  // namespace tw::test
