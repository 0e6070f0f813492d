// AI Summarize All with several requests in flight, against a local server
// speaking the OpenAI format: never more than N at once, results told in
// list order as soon as they can be, Stop and the call cap exact, and one
// rate limit pausing every worker.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/editor/ai_assist.h"
#include "core/model/lorebook.h"
#include "support/http_test_server.h"

using namespace tw;
using tw::test::HttpTestServer;
using tw::test::RecordedRequest;
using tw::test::TestResponse;

namespace {

// Longest a handler waits for the client to reach a point; only a broken
// batch makes it wait that long, and the checks then fail.
constexpr auto PATIENCE = std::chrono::seconds(10);

std::string openai_answer(const std::string& text) {
    return json{{"choices", json::array({{{"message", {{"content", text}}}, {"finish_reason", "stop"}}})},
                {"usage", {{"prompt_tokens", 10}, {"completion_tokens", 5}}}}
        .dump();
}

// The entry's index, from the title "E<index>" the prompt names.
int index_in(const RecordedRequest& r) {
    const std::string prompt = json::parse(r.body)["messages"][0]["content"];
    const auto at = prompt.rfind("ENTRY TITLE: E");
    return std::stoi(prompt.substr(at + 14));
}

TestResponse answer_for(int index) {
    TestResponse resp;
    resp.body = openai_answer("Rewritten E" + std::to_string(index) + ".");
    return resp;
}

ai::SummarizeOptions settings_for(const HttpTestServer& server) {
    ai::SummarizeOptions o;
    o.api_key = "sk-test-key-123456";
    o.model = "m1";
    o.base_url = server.base_url();
    o.timeout = 20;
    return o;
}

Lorebook book_of(int count) {
    Lorebook book;
    Uid next = 0;
    for (int i = 0; i < count; ++i) {
        Entry e = make_default_entry();
        e["comment"] = "E" + std::to_string(i);
        e["content"] = "raw text " + std::to_string(i);
        add_entry(book, next, e);
    }
    return book;
}

// Something the handlers and the test wait for, with a bound.
class Gate {
public:
    void open() {
        {
            const std::lock_guard lock(_m);
            _open = true;
        }
        _cv.notify_all();
    }
    bool wait() {
        std::unique_lock lock(_m);
        return _cv.wait_for(lock, PATIENCE, [this] { return _open; });
    }
    bool is_open() {
        const std::lock_guard lock(_m);
        return _open;
    }

private:
    std::mutex _m;
    std::condition_variable _cv;
    bool _open = false;
};

// Holds the first `n` arrivals until all of them are there.
class Barrier {
public:
    explicit Barrier(int n) : _n(n) {}
    void arrive() {
        {
            const std::lock_guard lock(_m);
            if (++_count >= _n) _cv.notify_all();
        }
        wait_full();
    }
    // Waits for all `n` without being one of them.
    void wait_full() {
        std::unique_lock lock(_m);
        _cv.wait_for(lock, PATIENCE, [this] { return _count >= _n; });
    }

private:
    std::mutex _m;
    std::condition_variable _cv;
    int _n;
    int _count = 0;
};

// Records each wait with the thread that asked for it, and never waits.
struct SharedSleeper {
    std::mutex m;
    std::vector<std::pair<std::thread::id, long long>> waits;
    Sleeper get() {
        return [this](std::chrono::milliseconds d) {
            const std::lock_guard lock(m);
            waits.emplace_back(std::this_thread::get_id(), d.count());
            return true;
        };
    }
};

struct Told {
    std::mutex m;
    std::vector<Uid> done;
    std::vector<std::size_t> progress;
    BatchCallbacks callbacks() {
        BatchCallbacks cb;
        cb.on_success = [this](Uid uid, const ai::Summary& s) {
            const std::lock_guard lock(m);
            EXPECT_EQ(s.content, "Rewritten E" + std::to_string(uid) + ".");
            done.push_back(uid);
        };
        cb.on_progress = [this](std::size_t n, std::size_t) {
            const std::lock_guard lock(m);
            progress.push_back(n);
        };
        return cb;
    }
};

std::vector<Uid> first_uids(int n) {
    std::vector<Uid> out;
    for (int i = 0; i < n; ++i) out.push_back(i);
    return out;
}

}  // namespace

// The first wave fills every slot before any answer, and its first entry
// answers last; the rest follow. The count in flight never passes N, and
// the results are told in list order whatever order they came in.
TEST(ParallelBatch, KeepsNInFlightAndTellsResultsInListOrder) {
    for (const int n : {1, 3, 8}) {
        SCOPED_TRACE("N = " + std::to_string(n));
        constexpr int COUNT = 12;
        std::atomic<int> in_flight{0}, most{0}, answered{0};
        Barrier first_wave(n);
        HttpTestServer server([&](const RecordedRequest& r) {
            const int i = index_in(r);
            const int now = ++in_flight;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            if (i < n) {
                first_wave.arrive();
                // The first entry's answer comes after the rest of its wave.
                if (i == 0)
                    for (auto until = std::chrono::steady_clock::now() + PATIENCE;
                         answered.load() < n - 1 && std::chrono::steady_clock::now() < until;)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ++answered;
            --in_flight;
            return answer_for(i);
        });
        Told told;
        std::atomic<bool> stop{false};
        SharedSleeper sleeper;
        const BatchOutcome out =
            run_summarize_batch(book_of(COUNT), first_uids(COUNT), settings_for(server), stop,
                                told.callbacks(), sleeper.get(), {}, BatchLimits{n, 0, nullptr});
        EXPECT_EQ(most.load(), n);
        EXPECT_EQ(told.done, first_uids(COUNT));
        std::vector<std::size_t> expected_progress;
        for (std::size_t k = 1; k <= COUNT; ++k) expected_progress.push_back(k);
        EXPECT_EQ(told.progress, expected_progress);
        EXPECT_EQ(out.successes, std::size_t(COUNT));
        EXPECT_EQ(out.status, "✅ Batch summarized 12/12 entries");
        EXPECT_EQ(server.requests().size(), std::size_t(COUNT));
    }
}

// A result is told while later requests are still out: the second entry's
// answer is held until the first one has been told.
TEST(ParallelBatch, TellsEachResultWithoutWaitingForLaterOnes) {
    Gate first_told;
    bool second_saw_first = false;
    HttpTestServer server([&](const RecordedRequest& r) {
        const int i = index_in(r);
        if (i == 1) second_saw_first = first_told.wait();
        return answer_for(i);
    });
    BatchCallbacks cb;
    std::vector<Uid> done;
    cb.on_success = [&](Uid uid, const ai::Summary&) {
        done.push_back(uid);
        if (uid == 0) first_told.open();
    };
    std::atomic<bool> stop{false};
    SharedSleeper sleeper;
    const BatchOutcome out = run_summarize_batch(book_of(3), first_uids(3), settings_for(server), stop, cb,
                                                 sleeper.get(), {}, BatchLimits{2, 0, nullptr});
    EXPECT_TRUE(second_saw_first);
    EXPECT_EQ(done, first_uids(3));
    EXPECT_EQ(out.successes, 3u);
}

// Stop pressed while N requests are out: those finish and are applied, and
// no other request starts.
TEST(ParallelBatch, StopLetsTheRequestsInFlightFinishAndStartsNoOther) {
    std::atomic<bool> stop{false};
    Barrier wave(3);
    HttpTestServer server([&](const RecordedRequest& r) {
        wave.arrive();
        stop = true;
        return answer_for(index_in(r));
    });
    Told told;
    SharedSleeper sleeper;
    const BatchOutcome out =
        run_summarize_batch(book_of(6), first_uids(6), settings_for(server), stop, told.callbacks(),
                            sleeper.get(), {}, BatchLimits{3, 0, nullptr});
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(told.done, first_uids(3));
    EXPECT_TRUE(out.stopped);
    EXPECT_EQ(out.status, "⏹ Batch stopped: 3/6 entries summarized");
}

// The cap counts the run's calls made before the batch and the requests in
// flight; a failed request gives its call back.
TEST(ParallelBatch, CallCapHoldsExactly) {
    struct Case {
        const char* name;
        std::int64_t used_before;
        std::size_t requests;
        std::size_t successes;
        const char* status;
    };
    const Case cases[] = {
        {"one call used, the first entry fails", 1, 3, 2,
         "⚠ Batch summarized 2/8 entries (1 failed: see the status log; call cap of 3 reached)"},
        {"cap used up before", 3, 0, 0, "❌ Batch summarized 0/8 entries (call cap of 3 reached)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestServer server([](const RecordedRequest& r) {
            const int i = index_in(r);
            if (i != 0) return answer_for(i);
            TestResponse resp;
            resp.status = 400;
            resp.body = "{\"error\":\"bad\"}";
            return resp;
        });
        ai::AiCallCounter calls{c.used_before};
        Told told;
        std::atomic<bool> stop{false};
        SharedSleeper sleeper;
        const BatchOutcome out =
            run_summarize_batch(book_of(8), first_uids(8), settings_for(server), stop, told.callbacks(),
                                sleeper.get(), {}, BatchLimits{4, 3, &calls});
        EXPECT_EQ(server.requests().size(), c.requests);
        EXPECT_EQ(out.successes, c.successes);
        EXPECT_EQ(calls.load(), 3);
        EXPECT_TRUE(out.capped);
        EXPECT_EQ(out.status, c.status);
    }
}

// One 429 with Retry-After: 3 while four requests are out: its worker waits
// the three seconds and tells the status line once; every other worker waits
// out what is left of the pause before its next request. (The limited
// entry's retry is held until the other three workers have each sent their
// next request, so that each of them has one to pause.)
TEST(ParallelBatch, RateLimitPausesEveryWorker) {
    Barrier wave(4), next_wave(3);
    Gate retry_told;
    std::atomic<bool> limited{false};
    HttpTestServer server([&](const RecordedRequest& r) {
        const int i = index_in(r);
        if (i < 4) wave.arrive();
        if (i == 0 && !limited.exchange(true)) {
            TestResponse resp;
            resp.status = 429;
            resp.headers = {{"Retry-After", "3"}};
            resp.body = "{\"error\":\"slow down\"}";
            return resp;
        }
        if (i == 0) next_wave.wait_full();
        else if (i < 4) retry_told.wait();  // the rest of the wave lands inside the pause
        else if (i < 7) next_wave.arrive();
        return answer_for(i);
    });
    std::vector<std::vector<int>> retries;
    RetryPolicy policy;
    policy.on_retry = [&](int seconds, int retry, int of) {
        retries.push_back({seconds, retry, of});
        retry_told.open();
    };
    Told told;
    std::atomic<bool> stop{false};
    SharedSleeper sleeper;
    const BatchOutcome out =
        run_summarize_batch(book_of(8), first_uids(8), settings_for(server), stop, told.callbacks(),
                            sleeper.get(), policy, BatchLimits{4, 0, nullptr});
    EXPECT_EQ(out.status, "✅ Batch summarized 8/8 entries");
    EXPECT_EQ(told.done, first_uids(8));
    EXPECT_EQ(retries, (std::vector<std::vector<int>>{{3, 1, 3}}));
    EXPECT_EQ(server.requests().size(), 9u);
    std::set<std::thread::id> waited;
    int full = 0;
    for (const auto& [thread, ms] : sleeper.waits) {
        waited.insert(thread);
        EXPECT_GT(ms, 0);
        EXPECT_LE(ms, 3000);
        if (ms == 3000) ++full;
    }
    EXPECT_EQ(sleeper.waits.size(), 4u);
    EXPECT_EQ(waited.size(), 4u);
    EXPECT_GE(full, 1);  // the limited request's own wait is the whole Retry-After
}
