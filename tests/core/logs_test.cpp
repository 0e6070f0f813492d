#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/helpers/logs.h"

using namespace tw;

TEST(StatusLog, ConcurrentWritersLoseNothingAndKeepEachThreadsOrder) {
    StatusLog log;
    std::atomic<int> heard{0};
    log.add_listener([&](const StatusRecord&) { ++heard; });
    constexpr int kThreads = 8, kEach = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kEach; ++i) log.info(std::to_string(t) + ":" + std::to_string(i));
        });
    }
    for (auto& th : threads) th.join();
    const auto records = log.records();
    ASSERT_EQ(records.size(), size_t(kThreads * kEach));
    EXPECT_EQ(heard.load(), kThreads * kEach);
    std::map<int, int> last;
    for (const auto& r : records) {
        const auto colon = r.message.find(':');
        const int t = std::stoi(r.message.substr(0, colon));
        const int i = std::stoi(r.message.substr(colon + 1));
        auto it = last.find(t);
        EXPECT_TRUE(it == last.end() ? i == 0 : i == it->second + 1);
        last[t] = i;
        EXPECT_EQ(r.level, "info");
        EXPECT_EQ(r.timestamp.size(), 8u);
    }
}

TEST(StatusLog, ListenersRunOutsideTheLockAndAFailingOneIsSkipped) {
    StatusLog log;
    std::vector<std::string> second;
    // A listener that writes to the log itself would deadlock if listeners
    // were called under the lock.
    log.add_listener([&log](const StatusRecord& r) {
        if (r.message == "outer") log.warn("inner");
        throw std::runtime_error("listener broke");
    });
    log.add_listener([&](const StatusRecord& r) { second.push_back(r.level + " " + r.message); });
    log.success("outer");
    EXPECT_EQ(second, (std::vector<std::string>{"warn inner", "success outer"}));
    EXPECT_EQ(log.records().size(), 2u);
    log.clear();
    EXPECT_TRUE(log.records().empty());
    log.error("after clear");
    EXPECT_EQ(second.back(), "error after clear");
}

TEST(ApiLog, RecordsAndTotals) {
    ApiLog log;
    auto totals = log.get_totals();
    EXPECT_EQ(totals.calls, 0);
    EXPECT_EQ(totals.total_tokens, 0);
    EXPECT_EQ(totals.total_cost, 0.0);

    const json rec = log.log("OpenAI", "gpt", 0, 0, std::nullopt);
    EXPECT_EQ(rec["prompt_tokens"], 0);
    EXPECT_EQ(rec["completion_tokens"], 0);
    EXPECT_EQ(rec["total_tokens"], 0);
    EXPECT_TRUE(rec["latency_ms"].is_null());
    EXPECT_EQ(rec["cost"], 0.0);

    json extra = json::object();
    extra["request_body"] = "{}";
    extra["error"] = "boom";
    const json rec2 = log.log_call("Anthropic", "claude", 100, 50, 1234, 0.25, extra);
    std::vector<std::string> keys;
    for (auto it = rec2.begin(); it != rec2.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"timestamp", "model", "provider", "prompt_tokens", "completion_tokens",
                                              "total_tokens", "latency_ms", "cost", "request_body", "error"}));
    EXPECT_EQ(rec2["total_tokens"], 150);
    EXPECT_EQ(rec2["timestamp"].get<std::string>()[10], 'T');

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log] {
            for (int i = 0; i < 500; ++i) log.log("x", "m", 1, 1, 5, 0.5);
        });
    for (auto& th : threads) th.join();
    totals = log.get_totals();
    EXPECT_EQ(totals.calls, 2002);
    EXPECT_EQ(totals.total_tokens, 150 + 2000 * 2);
    EXPECT_DOUBLE_EQ(totals.total_cost, 0.25 + 2000 * 0.5);
}
