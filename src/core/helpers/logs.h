#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/util/json_io.h"

namespace tw {

struct StatusRecord {
    std::string timestamp;  // local "HH:MM:SS"
    std::string level;      // "info", "success", "error" or "warn"
    std::string message;
};

// The process-wide status log. Thread-safe: records are appended under a
// lock, and listeners are called after it is released, on the emitting
// thread, in registration order. A failing listener is skipped.
class StatusLog {
public:
    using Listener = std::function<void(const StatusRecord&)>;

    void info(const std::string& message) { append("info", message); }
    void success(const std::string& message) { append("success", message); }
    void error(const std::string& message) { append("error", message); }
    void warn(const std::string& message) { append("warn", message); }

    void add_listener(Listener listener);
    void clear();
    std::vector<StatusRecord> records() const;

private:
    void append(const char* level, const std::string& message);

    mutable std::mutex mutex_;
    std::vector<StatusRecord> records_;
    std::vector<Listener> listeners_;
};

struct ApiTotals {
    std::int64_t calls = 0;
    std::int64_t total_tokens = 0;
    double total_cost = 0.0;
};

// One record per AI request that was answered or refused with an error
// status. Thread-safe.
class ApiLog {
public:
    // Appends a record: timestamp, model, provider, prompt_tokens,
    // completion_tokens, total_tokens, latency_ms, cost, then `extra`'s
    // members in their order. Returns the record as stored.
    json log(const std::string& provider, const std::string& model, std::int64_t prompt_tokens,
             std::int64_t completion_tokens, std::optional<std::int64_t> latency_ms,
             double cost_estimate = 0.0, const json& extra = json::object());
    json log_call(const std::string& provider, const std::string& model,
                  std::int64_t prompt_tokens, std::int64_t completion_tokens,
                  std::optional<std::int64_t> latency_ms, double cost_estimate = 0.0,
                  const json& extra = json::object()) {
        return log(provider, model, prompt_tokens, completion_tokens, latency_ms, cost_estimate,
                   extra);
    }

    ApiTotals get_totals() const;
    std::vector<json> calls() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<json> calls_;
};

StatusLog& STATUS_LOG();
ApiLog& API_LOG();

}  // namespace tw
