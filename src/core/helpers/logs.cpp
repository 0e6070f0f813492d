#include "core/helpers/logs.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <utility>

#include "core/util/clock.h"
#include "core/util/json_numbers.h"

namespace tw {

void StatusLog::add_listener(Listener listener) {
    std::lock_guard lock(mutex_);
    auto next = std::make_shared<Listeners>(*listeners_);
    next->push_back(std::move(listener));
    listeners_ = std::move(next);
}

void StatusLog::clear() {
    std::deque<StatusRecord> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(records_);
    }
}

std::vector<StatusRecord> StatusLog::records() const {
    std::lock_guard lock(mutex_);
    return {records_.begin(), records_.end()};
}

void StatusLog::append(const char* level, const std::string& message) {
    const StatusRecord rec{hms_now(), level, message};
    StatusRecord copy = rec;
    std::shared_ptr<const Listeners> listeners;
    {
        std::lock_guard lock(mutex_);
        records_.push_back(std::move(copy));
        if (records_.size() > MAX_STATUS_RECORDS) {
            // Swapped out so the old text is freed after the lock is released.
            copy = std::move(records_.front());
            records_.pop_front();
        }
        listeners = listeners_;
    }
    for (const auto& l : *listeners) {
        // A broken listener must not stop the others or the caller. Its
        // failure goes to the error stream: the log itself is what failed.
        try {
            l(rec);
        } catch (const std::exception& e) {
            std::cerr << "Status log listener failed: " << e.what() << '\n';
        } catch (...) {
            std::cerr << "Status log listener failed with an unknown exception\n";
        }
    }
}

json ApiLog::log(const std::string& provider, const std::string& model, std::int64_t prompt_tokens,
                 std::int64_t completion_tokens, std::optional<std::int64_t> latency_ms, double cost_estimate,
                 const json& extra) {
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
    // The totals read the record as stored: an extra member may replace a field.
    std::int64_t tokens = 0;
    double cost = 0.0;
    if (const auto tt = rec.find("total_tokens"); tt != rec.end()) tokens = json_int64(*tt).value_or(0);
    if (const auto c = rec.find("cost"); c != rec.end() && c->is_number()) cost = c->get<double>();

    json stored = rec;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(stored));
        ++totals_.calls;
        totals_.total_tokens = saturating_add(totals_.total_tokens, tokens);
        totals_.total_cost += cost;
        if (calls_.size() > MAX_API_RECORDS) {
            // Moved out so the old bodies are freed after the lock is released.
            stored = std::move(calls_.front());
            calls_.pop_front();
        }
    }
    return rec;
}

ApiTotals ApiLog::get_totals() const {
    std::lock_guard lock(mutex_);
    return totals_;
}

std::vector<json> ApiLog::calls() const {
    std::lock_guard lock(mutex_);
    return {calls_.begin(), calls_.end()};
}

std::vector<json> ApiLog::latest_calls(std::size_t count) const {
    std::lock_guard lock(mutex_);
    const std::size_t n = std::min(count, calls_.size());
    return {calls_.end() - static_cast<std::ptrdiff_t>(n), calls_.end()};
}

void ApiLog::clear() {
    std::deque<json> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(calls_);
        totals_ = ApiTotals{};
    }
}

void log_caught_exception(const std::string& where) {
    std::string what = "unknown exception";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        // Not derived from std::exception: nothing more to say than that.
    }
    STATUS_LOG().error(where + ": " + what);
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
