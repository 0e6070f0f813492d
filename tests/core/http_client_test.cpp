/*
 * Runs http_request against servers on the loopback interface and checks both what the server
 * received and what the caller gets back. An HttpTestServer handler chooses the answer, often by
 * path, and server.requests() shows afterwards what arrived. An exchange that cannot be completed
 * must give a result that is not ok, while an HTTP error status is still a response. One test
 * writes to a bare socket to control the pace of the body, and the last two cover the loading of
 * libcurl and the test server's own concurrency and shutdown.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/net/curl_library.h"
#include "core/net/http_client.h"
#include "support/http_test_server.h"

using tw::net::http_request;
using tw::net::HttpRequest;
using tw::test::HttpTestServer;
using tw::test::RecordedRequest;
using tw::test::TestResponse;

namespace {

TestResponse text(int status, std::string body) {
    TestResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// The short default time-out keeps a request that gets no answer from holding up the whole run;
// tests that need another wait pass their own.
HttpRequest get(const std::string& url, double timeout_s = 5.0) {
    HttpRequest req;
    req.url = url;
    req.timeout_s = timeout_s;
    return req;
}

}  // namespace

TEST(HttpClient, PostSendsHeadersAndBodyAndCapturesLowerCaseHeaders) {
    HttpTestServer server([](const RecordedRequest&) {
        TestResponse r = text(200, "{\"ok\":true}");
        r.headers = {{"X-Custom-Thing", "Value One"}, {"Content-Type", "application/json"}};
        return r;
    });
    HttpRequest req;
    req.method = "POST";
    req.url = server.base_url() + "/v1/chat?x=1";
    req.headers = {{"Authorization", "Bearer abc"}, {"Content-Type", "application/json"}};
    // The two escaped bytes are "é" in UTF-8. The comparison with seen[0].body below shows that
    // the body arrives byte for byte.
    req.body = "{\"a\":\"\xC3\xA9\"}";
    const auto resp = http_request(req);
    ASSERT_TRUE(resp.ok()) << resp.error();
    EXPECT_EQ(resp->status, 200);
    EXPECT_EQ(resp->body, "{\"ok\":true}");
    EXPECT_EQ(resp->header("x-custom-thing"), "Value One");
    // Names are stored in lower case, and header() also accepts a name in other case, so callers
    // need not know how it is stored.
    EXPECT_EQ(resp->header("X-CUSTOM-THING"), "Value One");
    for (const auto& [k, v] : resp->headers) {
        for (char c : k) EXPECT_FALSE(c >= 'A' && c <= 'Z') << k;
    }
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/v1/chat?x=1");
    EXPECT_EQ(seen[0].body, req.body);
    EXPECT_EQ(seen[0].header("authorization"), "Bearer abc");
    // The request offers gzip by itself, although the caller set no such header.
    EXPECT_NE(seen[0].header("accept-encoding").find("gzip"), std::string::npos);
    // Without an Expect header the body is sent at once instead of after an interim answer from
    // the server.
    EXPECT_TRUE(seen[0].header("expect").empty());
}

TEST(HttpClient, ErrorStatusIsAResponseWithItsBody) {
    HttpTestServer server([](const RecordedRequest&) { return text(429, "slow down"); });
    const auto resp = http_request(get(server.base_url() + "/"));
    // ok() tells only that an exchange was completed. Callers have to look at the status to learn
    // whether the server accepted the request.
    EXPECT_TRUE(resp.ok()) << resp.error();
    EXPECT_EQ(resp->status, 429);
    EXPECT_EQ(resp->body, "slow down");
}

TEST(HttpClient, RefusesOtherSchemesBeforeSending) {
    // Besides foreign schemes the list has an empty URL, one without a host and one with a space
    // in the host: an http prefix alone is not enough.
    for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "gopher://h/", "", "http://",
                            "javascript:alert(1)", "http://exa mple.com/"}) {
        const auto resp = http_request(get(url));
        EXPECT_FALSE(resp.ok()) << url;
        EXPECT_FALSE(resp.error().empty()) << url;
    }
    // The scheme and host may be written in any case, and a port is accepted.
    EXPECT_TRUE(tw::net::is_allowed_url("HTTPS://Example.com/a"));
    EXPECT_TRUE(tw::net::is_allowed_url("http://127.0.0.1:8080"));
}

TEST(HttpClient, FollowsRedirectsOnlyToHttpAndOnlyUpToTheLimit) {
    // The paths form a chain of two redirects, /start to /middle to /end, and a separate one from
    // /to-file to a local file. Any path not named here gets the final answer.
    HttpTestServer server([](const RecordedRequest& r) {
        TestResponse resp;
        if (r.path == "/start") {
            resp.status = 302;
            resp.headers = {{"Location", "/middle"}, {"X-First", "1"}};
        } else if (r.path == "/middle") {
            resp.status = 301;
            resp.headers = {{"Location", "/end"}};
        } else if (r.path == "/to-file") {
            resp.status = 302;
            resp.headers = {{"Location", "file:///etc/passwd"}};
        } else {
            resp.body = "arrived";
            resp.headers = {{"X-Last", "yes"}};
        }
        return resp;
    });
    auto resp = http_request(get(server.base_url() + "/start"));
    ASSERT_TRUE(resp.ok()) << resp.error();
    EXPECT_EQ(resp->body, "arrived");
    // The Location values are relative, so final_url must be the resolved address of the last hop
    // and not the one asked for.
    EXPECT_EQ(resp->final_url, server.base_url() + "/end");
    EXPECT_EQ(resp->header("x-last"), "yes");
    EXPECT_TRUE(resp->header("x-first").empty());  // headers of the last response only

    auto limited = get(server.base_url() + "/start");
    // The chain needs two hops, so a limit of 1 runs out at /middle, and that is an error rather
    // than a partial answer.
    limited.max_redirects = 1;
    EXPECT_FALSE(http_request(limited).ok());

    auto none = get(server.base_url() + "/start");
    // Zero means that redirects are not followed at all: the 302 itself is returned as an ordinary
    // response, unlike a limit that is exceeded on the way.
    none.max_redirects = 0;
    resp = http_request(none);
    ASSERT_TRUE(resp.ok()) << resp.error();
    EXPECT_EQ(resp->status, 302);

    // The scheme rule holds for redirect targets too; a server must not be able to turn an http
    // request into the reading of a local file.
    resp = http_request(get(server.base_url() + "/to-file"));
    EXPECT_FALSE(resp.ok());
}

TEST(HttpClient, BodyCapAbortsInsteadOfBuffering) {
    const std::string big(300000, 'x');
    HttpTestServer server([&](const RecordedRequest& r) {
        TestResponse resp = text(200, big);
        if (r.path == "/chunked") {
            // No announced length: the cap has to hold while the body streams in.
            resp.headers = {{"Transfer-Encoding", "chunked"}};
            // The body is rebuilt as raw chunks, each with its size in hexadecimal: 2710 is 10000,
            // so 30 chunks carry 300000 bytes, three times the cap set below. The zero-sized chunk
            // ends the body.
            resp.body.clear();
            for (int i = 0; i < 30; ++i) resp.body += "2710\r\n" + std::string(10000, 'y') + "\r\n";
            resp.body += "0\r\n\r\n";
        }
        return resp;
    });
    for (const char* path : {"/", "/chunked"}) {
        auto req = get(server.base_url() + path);
        req.max_body_bytes = 100000;
        auto resp = http_request(req);
        EXPECT_FALSE(resp.ok()) << path;
    }
    auto req = get(server.base_url() + "/");
    auto resp = http_request(req);
    // A body of exactly the cap's size is accepted: the limit is the largest size allowed, not the
    // first one refused.
    req.max_body_bytes = big.size();
    resp = http_request(req);
    ASSERT_TRUE(resp.ok()) << resp.error();
    EXPECT_EQ(resp->body.size(), big.size());
}

TEST(HttpClient, DecodesGzip) {
    // gzip of "hello gzip world " repeated 200 times.
    static const unsigned char kPacked[] = {
        0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xed, 0xc8, 0x41, 0x09, 0x00, 0x20,
        0x10, 0x00, 0xb0, 0x2a, 0x17, 0x4e, 0x51, 0xe1, 0x40, 0xf1, 0x23, 0x98, 0xde, 0x06, 0x26, 0xd8,
        0x9e, 0xeb, 0x35, 0x73, 0x46, 0xbb, 0x63, 0xc5, 0x99, 0x3b, 0x4b, 0x74, 0x21, 0x84, 0x10, 0x42,
        0x08, 0x21, 0x84, 0x10, 0xbf, 0x78, 0xb3, 0x8f, 0xc6, 0x36, 0x48, 0x0d, 0x00, 0x00};
    // The 17 characters repeated 200 times make 3400 bytes, far more than were sent, so equality
    // shows that the caller gets the unpacked body.
    std::string plain;
    for (int i = 0; i < 200; ++i) plain += "hello gzip world ";
    HttpTestServer server([&](const RecordedRequest&) {
        // The length is passed explicitly because the packed data contains zero bytes, at which a
        // plain C string would end.
        TestResponse r = text(200, std::string(reinterpret_cast<const char*>(kPacked), sizeof kPacked));
        r.headers = {{"Content-Encoding", "gzip"}};
        return r;
    });
    const auto resp = http_request(get(server.base_url() + "/"));
    ASSERT_TRUE(resp.ok()) << resp.error();
    EXPECT_EQ(resp->body, plain);
}

TEST(HttpClient, BrokenServersGiveErrors) {
    HttpTestServer server([](const RecordedRequest& r) {
        // The body matters for /truncate, where the connection ends before all of it has arrived;
        // what did arrive must not pass as a complete response.
        TestResponse resp = text(200, std::string(1000, 'z'));
        if (r.path == "/close") resp.close_without_response = true;
        if (r.path == "/truncate") resp.truncate_body = true;
        if (r.path == "/hang") resp.hang = true;
        return resp;
    });
    EXPECT_FALSE(http_request(get(server.base_url() + "/close")).ok());
    const auto cut = http_request(get(server.base_url() + "/truncate"));
    EXPECT_FALSE(cut.ok());
    const auto start = std::chrono::steady_clock::now();
    const auto hung = http_request(get(server.base_url() + "/hang", 1.0));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(hung.ok());
    EXPECT_FALSE(hung.error().empty());
    // The request may take 1 second. The much wider bound leaves room for a slow machine and still
    // catches a time-out that has no effect.
    EXPECT_LT(waited, std::chrono::seconds(15));
}

TEST(HttpClient, AServerThatTricklesIsBoundedAsAWhole) {
    // A byte every 50 ms: the wait for data never runs out, the whole
    // exchange's bound does.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which lets the system choose a free one; getsockname below reads it
    // back into addr for the URL.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Listening starts before the thread does, so the client can connect even if accept has not
    // been called yet.
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    std::atomic<bool> stop{false};
    std::thread server([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        char buf[4096];
        (void)::read(fd, buf, sizeof buf);
        // The announced 100000 bytes are never reached: the loop sends at most 2000, one every 50
        // ms, about 100 seconds in all. The client cannot finish before its limit of 1 second.
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
        // MSG_NOSIGNAL: the client hangs up in the middle, which must not
        // end the test with SIGPIPE.
        bool open = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0;
        for (int i = 0; open && !stop && i < 2000; ++i) {
            open = ::send(fd, "x", 1, MSG_NOSIGNAL) == 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::close(fd);
    });
    HttpRequest req;
    req.url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/slow";
    req.timeout_s = 30;
    // Of the two limits only this one can end the exchange in time: timeout_s allows 30 seconds,
    // and data keeps arriving.
    req.total_timeout_s = 1;
    const auto r = http_request(req);
    // Set before the join so that the loop ends at its next check, even if the send has not yet
    // noticed that the client hung up.
    stop = true;
    server.join();
    ::close(listener);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Timed out: the whole exchange took longer than 1 seconds");
    // The error carries two texts: the full message names the limit that was hit, the brief one is
    // libcurl's general wording.
    EXPECT_EQ(r.error_info().brief, "Timeout was reached");
}

TEST(HttpClient, ConnectionRefusedIsAnError) {
    int port = 0;
    {
        // The server lives only in this block. Once it is destroyed nothing listens on its port,
        // so connecting to the remembered number is refused.
        HttpTestServer server([](const RecordedRequest&) { return TestResponse{}; });
        port = server.port();
    }
    const auto resp = http_request(get("http://127.0.0.1:" + std::to_string(port) + "/", 2.0));
    EXPECT_FALSE(resp.ok());
    EXPECT_FALSE(resp.error().empty());
}

TEST(HttpClient, RejectsHeaderInjection) {
    HttpTestServer server([](const RecordedRequest&) { return TestResponse{}; });
    auto req = get(server.base_url() + "/");
    // The line break inside the value would begin a second header on the wire. The request is
    // refused before anything is sent, which the empty list of requests confirms.
    req.headers = {{"X-A", "v\r\nX-Injected: 1"}};
    EXPECT_FALSE(http_request(req).ok());
    EXPECT_TRUE(server.requests().empty());
}

// libcurl is opened on first use: a library that cannot be opened, or that
// lacks the functions, gives an error naming what was tried, never a crash.
TEST(CurlLibrary, LoadFailuresAreErrorsThatNameTheLibrary) {
    const auto missing = tw::net::load_curl_api({"libtw-no-such-library.so.9"});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("libtw-no-such-library.so.9"), std::string::npos) << missing.error();

    // The second library can be opened but lacks the functions, which is a different failure from
    // the first; the message has to name the library and the missing function.
    const auto wrong = tw::net::load_curl_api({"libtw-no-such-library.so.9", "libm.so.6"});
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error().find("libm.so.6 has no curl_global_init"), std::string::npos) << wrong.error();

    // With no names to try there is nothing to open, and that is an error as well.
    EXPECT_FALSE(tw::net::load_curl_api({}));

    // The installed library resolves, and the process's copy is shared.
    ASSERT_TRUE(tw::net::load_curl_api(tw::net::curl_library_names()));
    const auto api = tw::net::curl_api();
    ASSERT_TRUE(api) << api.error();
    EXPECT_EQ(*api, *tw::net::curl_api());
}

TEST(HttpTestServer, ServesConcurrentlyAndStopsDespiteHangingClients) {
    // Each handler waits until all four requests are inside the server at
    // once; a server that answered one at a time would never get there.
    std::mutex m;
    std::condition_variable cv;
    // Guarded by m, as the handlers run on several threads at once. It is never lowered, so a
    // handler that wakes late still sees 4.
    int inside = 0;
    auto server = std::make_unique<HttpTestServer>([&](const RecordedRequest& r) {
        TestResponse resp;
        if (r.path == "/hang") {
            resp.hang = true;
            return resp;
        }
        std::unique_lock<std::mutex> lock(m);
        ++inside;
        cv.notify_all();
        // The wait is bounded: if the four never meet, the handlers give up after 10 seconds and
        // answer 503, so the test fails instead of hanging.
        const bool all = cv.wait_for(lock, std::chrono::seconds(10), [&] { return inside >= 4; });
        resp.status = all ? 200 : 503;
        return resp;
    });
    const std::string base = server->base_url();
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            // The client waits 30 seconds, longer than the handler's 10, so a handler that gives
            // up is seen as a 503 and not as a client time-out.
            const auto resp = http_request(get(base + "/wait", 30.0));
            if (resp.ok() && resp->status == 200) ++ok;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 4);

    // Its answer does not matter: the server stops under it.
    std::thread hanging([&] { (void)http_request(get(base + "/hang", 300.0)); });
    while (server->requests().size() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Four /wait requests and the /hang one make five, so the loop above has made sure that the
    // hanging request is in the server before it is stopped.
    server->stop();  // must not wait for the client's time-out
    // The client would wait up to 300 seconds by itself; stopping the server is what lets this
    // join return early.
    hanging.join();
    server.reset();
}
