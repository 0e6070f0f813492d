#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/util/json_io.h"

namespace tw {

// How many records each log keeps. Older records are dropped as new ones
// arrive, so a long run (a crawl, a batch of thousands of AI calls whose
// records carry whole request and response bodies) stays bounded in memory.
inline constexpr std::size_t MAX_STATUS_RECORDS = 10000;
inline constexpr std::size_t MAX_API_RECORDS = 1000;

struct StatusRecord {
    std::string timestamp;  // local "HH:MM:SS"
    std::string level;      // "info", "success", "error" or "warn"
    std::string message;
};

// The process-wide status log: the newest MAX_STATUS_RECORDS records in
// emission order. Thread-safe: records are appended under a lock, and
// listeners are called after it is released, on the emitting thread, in
// registration order. A failing listener is skipped; its failure goes to the
// error stream.
class StatusLog {
public:
    using Listener = std::function<void(const StatusRecord&)>;

    void info(const std::string& message) { append("info", message); }
    void success(const std::string& message) { append("success", message); }
    void error(const std::string& message) { append("error", message); }
    void warn(const std::string& message) { append("warn", message); }

    void add_listener(Listener listener);
    void clear();
    // The kept records, oldest first.
    std::vector<StatusRecord> records() const;

private:
    using Listeners = std::vector<Listener>;

    void append(const char* level, const std::string& message);

    mutable std::mutex mutex_;
    std::deque<StatusRecord> records_;
    // Replaced, never changed in place, so an emitter copies one pointer
    // under the lock and calls the listeners after releasing it.
    std::shared_ptr<const Listeners> listeners_ = std::make_shared<const Listeners>();
};

struct ApiTotals {
    std::int64_t calls = 0;
    std::int64_t total_tokens = 0;
    double total_cost = 0.0;
};

// One record per AI request that was answered or refused with an error
// status. Keeps the newest MAX_API_RECORDS records; the totals count every
// record logged since the last clear(), kept or not. Thread-safe.
class ApiLog {
public:
    // Appends a record: timestamp, model, provider, prompt_tokens,
    // completion_tokens, total_tokens, latency_ms, cost, then `extra`'s
    // members in their order. Returns the record as stored.
    json log(const std::string& provider, const std::string& model, std::int64_t prompt_tokens,
             std::int64_t completion_tokens, std::optional<std::int64_t> latency_ms,
             double cost_estimate = 0.0, const json& extra = json::object());
    json log_call(const std::string& provider, const std::string& model, std::int64_t prompt_tokens,
                  std::int64_t completion_tokens, std::optional<std::int64_t> latency_ms,
                  double cost_estimate = 0.0, const json& extra = json::object()) {
        return log(provider, model, prompt_tokens, completion_tokens, latency_ms, cost_estimate, extra);
    }

    ApiTotals get_totals() const;
    // The kept records, oldest first.
    std::vector<json> calls() const;
    // The newest `count` kept records (or fewer), oldest first.
    std::vector<json> latest_calls(std::size_t count) const;
    // Drops the records and sets the totals back to zero.
    void clear();

private:
    mutable std::mutex mutex_;
    std::deque<json> calls_;
    ApiTotals totals_;
};

StatusLog& STATUS_LOG();
ApiLog& API_LOG();

// For a catch block that absorbs a failure on purpose (the crawler answers
// "no text" instead of raising): records "<where>: <the exception's message>"
// in STATUS_LOG at level error. Call it only inside a catch block.
void log_caught_exception(const std::string& where);

}  // namespace tw
