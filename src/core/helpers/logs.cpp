#include "core/helpers/logs.h"

#include "core/util/clock.h"
#include "core/util/json_numbers.h"

namespace tw {

void StatusLog::add_listener(Listener listener) {
    std::lock_guard lock(mutex_);
    listeners_.push_back(std::move(listener));
}

void StatusLog::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

std::vector<StatusRecord> StatusLog::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

void StatusLog::append(const char* level, const std::string& message) {
    StatusRecord rec{hms_now(), level, message};
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(mutex_);
        records_.push_back(rec);
        listeners = listeners_;
    }
    for (const auto& l : listeners) {
        try {
            l(rec);
        } catch (...) {
            // A broken listener must not stop the others or the caller.
        }
    }
}

json ApiLog::log(const std::string& provider, const std::string& model,
                 std::int64_t prompt_tokens, std::int64_t completion_tokens,
                 std::optional<std::int64_t> latency_ms, double cost_estimate, const json& extra) {
    json rec = json::object();
    rec["timestamp"] = iso_now();
    rec["model"] = model;
    rec["provider"] = provider;
    rec["prompt_tokens"] = prompt_tokens;
    rec["completion_tokens"] = completion_tokens;
    rec["total_tokens"] = prompt_tokens + completion_tokens;
    rec["latency_ms"] = latency_ms ? json(*latency_ms) : json(nullptr);
    rec["cost"] = cost_estimate;
    if (extra.is_object()) {
        for (auto it = extra.begin(); it != extra.end(); ++it) rec[it.key()] = it.value();
    }
    std::lock_guard lock(mutex_);
    calls_.push_back(rec);
    return rec;
}

ApiTotals ApiLog::get_totals() const {
    std::lock_guard lock(mutex_);
    ApiTotals t;
    t.calls = static_cast<std::int64_t>(calls_.size());
    for (const auto& c : calls_) {
        auto tt = c.find("total_tokens");
        if (tt != c.end())
            t.total_tokens = saturating_add(t.total_tokens, json_int64(*tt).value_or(0));
        auto cost = c.find("cost");
        if (cost != c.end() && cost->is_number()) t.total_cost += cost->get<double>();
    }
    return t;
}

std::vector<json> ApiLog::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void ApiLog::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

StatusLog& STATUS_LOG() {
    static StatusLog log;
    return log;
}

ApiLog& API_LOG() {
    static ApiLog log;
    return log;
}

}  // namespace tw
