#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/crawler/http_access.h"

namespace tw::test {

namespace {

std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string trim(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

const char* reason_phrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 408: return "Request Timeout";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Buffered reader over a connected socket.
class Reader {
public:
    explicit Reader(int fd) : _fd(fd) {}

    bool line(std::string& out) {
        for (;;) {
            const auto pos = _buf.find("\r\n");
            if (pos != std::string::npos) {
                out = _buf.substr(0, pos);
                _buf.erase(0, pos + 2);
                return true;
            }
            if (_buf.size() > (1u << 20) || !fill()) return false;
        }
    }

    bool exactly(std::size_t n, std::string& out) {
        while (_buf.size() < n) {
            if (!fill()) return false;
        }
        out.append(_buf, 0, n);
        _buf.erase(0, n);
        return true;
    }

private:
    bool fill() {
        char chunk[16384];
        for (;;) {
            const ssize_t n = ::recv(_fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            _buf.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
    }

    int _fd;
    std::string _buf;
};

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
    const std::string wanted = lower(name);
    for (const auto& [k, v] : headers) {
        if (k == wanted) return v;
    }
    return {};
}

std::string RecordedRequest::query_value(const std::string& name) const {
    const auto q = path.find('?');
    if (q == std::string::npos) return {};
    std::size_t pos = q + 1;
    while (pos <= path.size()) {
        std::size_t amp = path.find('&', pos);
        if (amp == std::string::npos) amp = path.size();
        const std::string pair = path.substr(pos, amp - pos);
        const auto eq = pair.find('=');
        if (eq != std::string::npos && pair.substr(0, eq) == name) {
            std::string v = pair.substr(eq + 1);
            for (char& c : v)
                if (c == '+') c = ' ';
            return tw::crawler::percent_decode(v);
        }
        pos = amp + 1;
    }
    return {};
}

HttpTestServer::HttpTestServer(Handler handler) : _handler(std::move(handler)) {
    _listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listen_fd < 0) throw std::runtime_error("test server: socket() failed");
    int one = 1;
    ::setsockopt(_listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(_listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(_listen_fd, 128) != 0) {
        ::close(_listen_fd);
        throw std::runtime_error("test server: bind/listen failed");
    }
    socklen_t len = sizeof addr;
    ::getsockname(_listen_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    _port = ntohs(addr.sin_port);
    if (::pipe2(_wake_pipe, O_CLOEXEC) != 0) {
        ::close(_listen_fd);
        throw std::runtime_error("test server: pipe failed");
    }
    _acceptor = std::thread([this] { _accept_loop(); });
}

HttpTestServer::~HttpTestServer() { stop(); }

int HttpTestServer::port() const { return _port; }

std::string HttpTestServer::base_url() const { return "http://127.0.0.1:" + std::to_string(_port); }

std::vector<RecordedRequest> HttpTestServer::requests() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
}

void HttpTestServer::stop() {
    std::lock_guard<std::mutex> stop_lock(_stop_mutex);
    if (_stopped) return;
    _stopped = true;
    _stopping = true;
    const char byte = 1;
    [[maybe_unused]] auto w = ::write(_wake_pipe[1], &byte, 1);
    if (_acceptor.joinable()) _acceptor.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (int fd : _open_fds) ::shutdown(fd, SHUT_RDWR);
        workers.swap(_workers);
    }
    _cv.notify_all();
    for (auto& t : workers) {
        if (t.joinable()) t.join();
    }
    ::close(_listen_fd);
    ::close(_wake_pipe[0]);
    ::close(_wake_pipe[1]);
}

void HttpTestServer::_accept_loop() {
    for (;;) {
        pollfd fds[2] = {{_listen_fd, POLLIN, 0}, {_wake_pipe[0], POLLIN, 0}};
        const int n = ::poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (_stopping || (fds[1].revents & POLLIN)) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = ::accept4(_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stopping) {
            ::close(fd);
            return;
        }
        _open_fds.insert(fd);
        _workers.emplace_back([this, fd] { _serve(fd); });
    }
}

bool HttpTestServer::_wait_or_stopped(int delay_ms) {
    std::unique_lock<std::mutex> lock(_mutex);
    if (delay_ms < 0) {
        _cv.wait(lock, [this] { return _stopping.load(); });
        return true;
    }
    return _cv.wait_for(lock, std::chrono::milliseconds(delay_ms), [this] { return _stopping.load(); });
}

void HttpTestServer::_serve(int fd) {
    auto finish = [&] {
        std::lock_guard<std::mutex> lock(_mutex);
        _open_fds.erase(fd);
        ::close(fd);
    };

    Reader reader(fd);
    RecordedRequest req;
    std::string line;
    if (!reader.line(line)) return finish();
    {
        const auto sp1 = line.find(' ');
        const auto sp2 = line.find(' ', sp1 == std::string::npos ? 0 : sp1 + 1);
        if (sp1 == std::string::npos || sp2 == std::string::npos) return finish();
        req.method = line.substr(0, sp1);
        req.path = line.substr(sp1 + 1, sp2 - sp1 - 1);
    }
    for (;;) {
        if (!reader.line(line)) return finish();
        if (line.empty()) break;
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        req.headers.emplace_back(lower(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
    }
    if (lower(req.header("transfer-encoding")).find("chunked") != std::string::npos) {
        for (;;) {
            if (!reader.line(line)) return finish();
            const std::size_t size = std::stoul(line.empty() ? "0" : line, nullptr, 16);
            if (size == 0) {
                while (reader.line(line) && !line.empty()) {
                }
                break;
            }
            std::string crlf;
            if (!reader.exactly(size, req.body) || !reader.exactly(2, crlf)) return finish();
        }
    } else if (const std::string cl = req.header("content-length"); !cl.empty()) {
        if (!reader.exactly(std::stoul(cl), req.body)) return finish();
    }
    req.received_at = std::chrono::steady_clock::now();

    {
        std::lock_guard<std::mutex> lock(_mutex);
        _requests.push_back(req);  // recorded before the handler runs
    }
    TestResponse resp;
    try {
        resp = _handler(req);
    } catch (const std::exception& e) {
        resp = TestResponse{};
        resp.status = 500;
        resp.body = std::string("handler threw: ") + e.what();
    }

    if (resp.hang) {
        _wait_or_stopped(-1);
        return finish();
    }
    if (resp.delay_ms > 0 && _wait_or_stopped(resp.delay_ms)) return finish();
    if (resp.close_without_response) return finish();

    std::string head = "HTTP/1.1 " + std::to_string(resp.status) + " " + reason_phrase(resp.status) + "\r\n";
    bool has_length = false;
    for (const auto& [k, v] : resp.headers) {
        // A handler that sets its own framing sends the body exactly as given.
        if (lower(k) == "content-length" || lower(k) == "transfer-encoding") has_length = true;
        head += k + ": " + v + "\r\n";
    }
    if (!has_length) head += "Content-Length: " + std::to_string(resp.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    std::string payload = head;
    if (req.method != "HEAD") {
        payload += resp.truncate_body ? resp.body.substr(0, resp.body.size() / 2) : resp.body;
    }
    send_all(fd, payload.data(), payload.size());
    ::shutdown(fd, SHUT_WR);
    // Drain until the client closes, so it reads everything before the reset.
    char sink[4096];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 2000) > 0 && ::recv(fd, sink, sizeof sink, 0) > 0) {
    }
    finish();
}

}  // namespace tw::test
