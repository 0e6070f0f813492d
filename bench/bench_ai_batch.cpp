// AI Summarize All against a local server that answers every request after
// one second: the wall time of 60 entries with N requests in flight, against
// the 60 / N seconds the server's answers take at best, and the same with one
// 429 answer (Retry-After: 3) in the middle, against 60 / N + 3 seconds.
//
//   bench_ai_batch           N = 1, 4 and 8 (about three minutes)
//   bench_ai_batch N...      only those

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/editor/ai_assist.h"
#include "core/model/lorebook.h"
#include "core/util/memory_policy.h"
#include "support/http_test_server.h"

using namespace tw;
using tw::test::HttpTestServer;
using tw::test::RecordedRequest;
using tw::test::TestResponse;

namespace {

constexpr int ENTRIES = 60;
constexpr int ANSWER_MS = 1000;
constexpr int RETRY_AFTER_S = 3;

std::string answer(const std::string& text) {
    return json{{"choices", json::array({{{"message", {{"content", text}}}, {"finish_reason", "stop"}}})},
                {"usage", {{"prompt_tokens", 10}, {"completion_tokens", 5}}}}
        .dump();
}

struct Run {
    double seconds = 0;
    BatchOutcome outcome;
};

// One batch over 60 entries; with `rate_limit` the first request for the
// middle entry is answered at once with 429 and Retry-After: 3.
Run run_batch(int parallel, bool rate_limit) {
    std::atomic<bool> limited{false};
    HttpTestServer server([&](const RecordedRequest& r) {
        TestResponse resp;
        if (rate_limit && r.body.find("ENTRY TITLE: E30\"") != std::string::npos && !limited.exchange(true)) {
            resp.status = 429;
            resp.headers = {{"Retry-After", std::to_string(RETRY_AFTER_S)}};
            resp.body = "{\"error\":\"slow down\"}";
            return resp;
        }
        resp.delay_ms = ANSWER_MS;
        resp.body = answer("A rewritten entry.\nKEYS: one, two");
        return resp;
    });
    Lorebook book;
    Uid next = 0;
    std::vector<Uid> uids;
    for (int i = 0; i < ENTRIES; ++i) {
        Entry e = make_default_entry();
        e["comment"] = "E" + std::to_string(i);
        e["content"] = "Raw page text of entry " + std::to_string(i) + ".";
        uids.push_back(add_entry(book, next, e));
    }
    ai::SummarizeOptions o;
    o.api_key = "sk-bench";
    o.model = "m";
    o.base_url = server.base_url();
    o.timeout = 30;
    const std::atomic<bool> stop{false};
    const auto t0 = std::chrono::steady_clock::now();
    Run run;
    run.outcome = run_summarize_batch(book, uids, o, stop, {}, stoppable_sleeper(nullptr), {},
                                      BatchLimits{parallel, 0, nullptr});
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rate_limit && !limited.load()) std::fprintf(stderr, "bench_ai_batch: the 429 was never sent\n");
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    tw::use_memory_policy();
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {1, 4, 8};
    bool ok = true;
    std::printf("AI Summarize All: %d entries, answers after %d ms\n", ENTRIES, ANSWER_MS);
    for (const int n : counts) {
        const double ideal = double(ENTRIES) / n * ANSWER_MS / 1000.0;
        const Run plain = run_batch(n, false);
        const double ratio = plain.seconds / ideal;
        std::printf("  N = %d: wall %6.2f s, %zu done, wall / (60 / N s) = %.3f (goal: at most 1.1)\n", n,
                    plain.seconds, plain.outcome.successes, ratio);
        const Run limited = run_batch(n, true);
        const double bound = (ideal + RETRY_AFTER_S) * 1.1;
        std::printf(
            "  N = %d with one 429 (Retry-After: %d): wall %6.2f s, %zu done (goal: at most %.2f s)\n", n,
            RETRY_AFTER_S, limited.seconds, limited.outcome.successes, bound);
        ok = ok && ratio <= 1.1 && limited.seconds <= bound && plain.outcome.successes == ENTRIES &&
             limited.outcome.successes == ENTRIES;
    }
    return ok ? 0 : 1;
}
