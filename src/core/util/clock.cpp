/*
 * Supplies the current time and its local text forms. The functions here that need "now" take it
 * from Clock::now, which asks a replaceable function first and the system clock otherwise, so one
 * override shifts timestamps, times of day and dates together. The override and its mutex are
 * function-local statics, built on first use.
 */
#include "core/util/clock.h"

#include <cstdio>
#include <mutex>

namespace tw {

namespace {
std::mutex& override_mutex() {
    static std::mutex m;
    return m;
}
std::function<Clock::time_point()>& override_fn() {
    static std::function<Clock::time_point()> fn;
    return fn;
}
}  // namespace

Clock::time_point Clock::now() {
    std::lock_guard lock(override_mutex());
    // The override runs with the mutex held, so it must not call now or set_override itself: the
    // mutex is not recursive.
    if (override_fn()) return override_fn()();
    return std::chrono::system_clock::now();
}

void Clock::set_override(std::function<time_point()> fn) {
    std::lock_guard lock(override_mutex());
    override_fn() = std::move(fn);
}

void Clock::clear_override() { set_override(nullptr); }

std::tm Clock::local(time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return tm;
}

std::string iso_time(Clock::time_point t) {
    const std::tm tm = Clock::local(t);
    // Microseconds within the second, padded to six digits below: 42 of them print as ".000042".
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count() % 1000000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string out = buf;
    if (micros > 0) {
        std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(micros));
        out += buf;
    }
    return out;
}

std::string iso_now() { return iso_time(Clock::now()); }

std::string hms_now() {
    const std::tm tm = Clock::local(Clock::now());
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string local_date(int days_back) {
    // Step back by calendar days in local time (noon avoids DST edges).
    std::tm tm = Clock::local(Clock::now());
    tm.tm_hour = 12;
    tm.tm_min = tm.tm_sec = 0;
    // May drop to zero or below; mktime normalises it, so 1 March less one day is day 0, the last
    // day of February.
    tm.tm_mday -= days_back;
    tm.tm_isdst = -1;
    std::mktime(&tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

}  // namespace tw
