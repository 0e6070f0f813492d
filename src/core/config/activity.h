#pragma once

#include <string>

#include "core/util/json_io.h"

namespace tw {

// The activity record, kept in the profile under "session_stats": all-time
// totals and one day record per local calendar day with activity. The
// functions below take the record itself; anything but an object (null
// before the first activity) counts as no record.
json fresh_activity_record();

// Counts one activity of `type` ("entry", "crawl", "ai_call" or "export") for
// today in `record` (a fresh one when there is none). Other types only
// create today's record. Ephemeral runs record nothing.
void log_activity(json& record, bool is_persistent, const std::string& type);

// Replaces the record with a fresh one.
void reset_activity_record(json& record);

// Consecutive active days ending today (or yesterday, while today has no
// activity yet). A day is active when it saw entries, crawls or AI calls;
// exports alone do not count. 0 when there is no record.
int calculate_streak(const json& record);

struct ActivityRow {
    std::string caption;
    std::string counts;
};

// The texts of the activity display.
struct ActivityRows {
    ActivityRow today;
    ActivityRow this_week;
    ActivityRow all_time;
    int streak = 0;
    std::string streak_text;     // e.g. "⭐ Current Streak: 1 day"
    bool streak_accent = false;  // accent colour for a streak of 1 or more, dim otherwise
};

ActivityRows activity_rows(const json& record);

}  // namespace tw
