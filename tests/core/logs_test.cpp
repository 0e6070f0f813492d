/*
 * Fills a status log and an API call log past their fixed bounds, from one thread and from
 * several, and checks what is left. Records carry numbers in their message or model name, so the
 * expected survivors can be worked out from their position. The status tests also cover listeners,
 * and the API tests cover totals that go on counting past the bound. Writer threads are joined
 * before the log is read, so the checks see a finished run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/helpers/logs.h"

using namespace tw;

TEST(StatusLog, ConcurrentWritersKeepTheNewestInEachThreadsOrder) {
    StatusLog log;
    std::atomic<int> heard{0};
    // Atomic because several writer threads can be in the listener at once; a plain int would lose
    // counts.
    log.add_listener([&](const StatusRecord&) { ++heard; });
    // More records than are kept, so the oldest are dropped while threads write.
    constexpr int kThreads = 8, kEach = 2000;
    // Stops the build if the bound is raised to 16000 or more, since then nothing would be
    // dropped.
    static_assert(kThreads * kEach > int(MAX_STATUS_RECORDS));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kEach; ++i) log.info(std::to_string(t) + ":" + std::to_string(i));
        });
    }
    for (auto& th : threads) th.join();
    const auto records = log.records();
    ASSERT_EQ(records.size(), MAX_STATUS_RECORDS);
    // Listeners hear dropped records too, so the count is the full 16000.
    EXPECT_EQ(heard.load(), kThreads * kEach);
    // The kept records are the newest of the whole run: of each thread, a
    // run of consecutive messages that ends with its last one.
    std::map<int, int> last;
    for (const auto& r : records) {
        const auto colon = r.message.find(':');
        const int t = std::stoi(r.message.substr(0, colon));
        const int i = std::stoi(r.message.substr(colon + 1));
        auto it = last.find(t);
        // The first kept record of a thread may carry any number, as older ones are gone; each
        // later one must be exactly one higher, so a gap or a swap fails.
        if (it != last.end()) {
            EXPECT_EQ(i, it->second + 1) << r.message;
        }
        last[t] = i;
        EXPECT_EQ(r.level, "info");
        EXPECT_EQ(r.timestamp.size(), 8u);
    }
    // A thread whose records were all dropped has no item in the map, so this asks only about
    // threads with a kept record.
    for (const auto& [t, i] : last) EXPECT_EQ(i, kEach - 1) << "thread " << t;
}

TEST(StatusLog, KeepsOnlyTheNewestRecordsInOrder) {
    StatusLog log;
    const std::size_t total = MAX_STATUS_RECORDS + 7;
    for (std::size_t i = 0; i < total; ++i) {
        // Levels alternate with the number, so a level parted from its message would show: 7, the
        // first one kept, must be a warn.
        if (i % 2) log.warn(std::to_string(i));
        else log.info(std::to_string(i));
    }
    const auto records = log.records();
    ASSERT_EQ(records.size(), MAX_STATUS_RECORDS);
    for (std::size_t k = 0; k < records.size(); ++k) {
        // Numbers 0 to 6 were pushed out, so position k holds number k + 7.
        const std::size_t i = k + 7;
        ASSERT_EQ(records[k].message, std::to_string(i));
        ASSERT_EQ(records[k].level, i % 2 ? "warn" : "info");
    }
    log.clear();
    EXPECT_TRUE(log.records().empty());
    log.error("again");
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records().front().message, "again");
}

TEST(StatusLog, ListenersRunOutsideTheLockAndAFailingOneIsSkipped) {
    StatusLog log;
    std::vector<std::string> second;
    // A listener that writes to the log itself would deadlock if listeners
    // were called under the lock.
    log.add_listener([&log](const StatusRecord& r) {
        // Only "outer" triggers the nested write; without this condition the nested record would
        // call the listener again without end.
        if (r.message == "outer") log.warn("inner");
        throw std::runtime_error("listener broke");
    });
    log.add_listener([&](const StatusRecord& r) { second.push_back(r.level + " " + r.message); });
    log.success("outer");
    // The nested write runs to its end inside the first listener, so the second hears "warn inner"
    // before the outer record reaches it. The throws stop neither delivery nor the caller.
    EXPECT_EQ(second, (std::vector<std::string>{"warn inner", "success outer"}));
    EXPECT_EQ(log.records().size(), 2u);
    log.clear();
    EXPECT_TRUE(log.records().empty());
    log.error("after clear");
    // Clearing drops the records but keeps the listeners.
    EXPECT_EQ(second.back(), "error after clear");
}

TEST(ApiLog, RecordsAndTotals) {
    ApiLog log;
    auto totals = log.get_totals();
    EXPECT_EQ(totals.calls, 0);
    EXPECT_EQ(totals.total_tokens, 0);
    EXPECT_EQ(totals.total_cost, 0.0);

    // A missing latency is stored as null rather than left out, and the cost not passed here comes
    // out as 0.0.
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
    // Comparing vectors checks the order too: the fixed fields first, then those of extra as they
    // were set.
    EXPECT_EQ(keys, (std::vector<std::string>{"timestamp", "model", "provider", "prompt_tokens",
                                              "completion_tokens", "total_tokens", "latency_ms", "cost",
                                              "request_body", "error"}));
    EXPECT_EQ(rec2["total_tokens"], 150);
    // Index 10 follows a ten-character date, as in 2026-12-15T08:30:00.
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

TEST(ApiLog, TotalsCountEveryRecordWhileOnlyTheNewestAreKept) {
    ApiLog log;
    const int total = int(MAX_API_RECORDS) + 250;
    std::int64_t tokens = 0;
    json extra = json::object();
    extra["request_body"] = std::string(1000, 'x');
    for (int i = 0; i < total; ++i) {
        log.log("p", "m" + std::to_string(i), i, 2 * i, i, i % 2 ? 0.25 : 0.5, extra);
        tokens += 3 * i;
    }
    const ApiTotals totals = log.get_totals();
    EXPECT_EQ(totals.calls, total);
    EXPECT_EQ(totals.total_tokens, tokens);
    // Each pair of calls costs 0.75. The formula needs an even total, since total / 2 drops a
    // remainder.
    EXPECT_DOUBLE_EQ(totals.total_cost, (total / 2) * 0.75);  // 0.5 and 0.25 by turns

    const auto calls = log.calls();
    ASSERT_EQ(calls.size(), MAX_API_RECORDS);
    for (std::size_t k = 0; k < calls.size(); ++k)
        ASSERT_EQ(calls[k]["model"], "m" + std::to_string(k + 250));

    // The newest three come back oldest first, so the last written is at index 2.
    const auto latest = log.latest_calls(3);
    ASSERT_EQ(latest.size(), 3u);
    EXPECT_EQ(latest[0]["model"], "m" + std::to_string(total - 3));
    EXPECT_EQ(latest[2]["model"], "m" + std::to_string(total - 1));
    EXPECT_EQ(latest[2]["request_body"], extra["request_body"]);
    EXPECT_EQ(log.latest_calls(MAX_API_RECORDS + 10).size(), MAX_API_RECORDS);

    log.clear();
    const ApiTotals cleared = log.get_totals();
    EXPECT_EQ(cleared.calls, 0);
    EXPECT_EQ(cleared.total_tokens, 0);
    EXPECT_EQ(cleared.total_cost, 0.0);
    EXPECT_TRUE(log.calls().empty());
    EXPECT_TRUE(log.latest_calls(30).empty());
    log.log("p", "after", 4, 5, std::nullopt, 0.5);
    EXPECT_EQ(log.get_totals().calls, 1);
    EXPECT_EQ(log.get_totals().total_tokens, 9);
    EXPECT_EQ(log.calls().size(), 1u);
}

TEST(ApiLog, ConcurrentWritersBeyondTheBoundKeepExactTotals) {
    ApiLog log;
    constexpr int kThreads = 4, kEach = 700;
    static_assert(kThreads * kEach > int(MAX_API_RECORDS));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kEach; ++i)
                log.log("p", std::to_string(t) + ":" + std::to_string(i), 1, t, 5, 0.125);
        });
    for (auto& th : threads) th.join();
    const ApiTotals totals = log.get_totals();
    EXPECT_EQ(totals.calls, kThreads * kEach);
    // Thread t writes 700 records of 1 + t tokens: 700 * (1 + 2 + 3 + 4) = 7000.
    EXPECT_EQ(totals.total_tokens, kEach * (kThreads + 0 + 1 + 2 + 3));
    // 0.125 is a power of two, so the sum is exact in whatever order the threads add.
    EXPECT_DOUBLE_EQ(totals.total_cost, kThreads * kEach * 0.125);
    const auto calls = log.calls();
    ASSERT_EQ(calls.size(), MAX_API_RECORDS);
    std::map<int, int> last;
    for (const auto& c : calls) {
        const std::string model = c["model"];
        const auto colon = model.find(':');
        const int t = std::stoi(model.substr(0, colon));
        const int i = std::stoi(model.substr(colon + 1));
        auto it = last.find(t);
        if (it != last.end()) {
            EXPECT_EQ(i, it->second + 1) << model;
        }
        last[t] = i;
    }
    for (const auto& [t, i] : last) EXPECT_EQ(i, kEach - 1) << "thread " << t;
}
