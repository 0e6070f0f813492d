#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <string>

namespace tw {

// The program's clock. Tests replace it to pin "now" (streaks, backup names,
// timestamps).
class Clock {
public:
    using time_point = std::chrono::system_clock::time_point;
    static time_point now();
    static void set_override(std::function<time_point()> fn);
    static void clear_override();

    // Local broken-down time of `t`.
    static std::tm local(time_point t);
};

// Local date and time in ISO 8601, with microseconds when they are not zero
// (2026-12-15T08:30:00 or 2026-12-15T08:30:00.123456).
std::string iso_now();
std::string iso_time(Clock::time_point t);
// Local "HH:MM:SS".
std::string hms_now();
// Local "YYYY-MM-DD" of now minus `days_back` days.
std::string local_date(int days_back = 0);

}  // namespace tw
