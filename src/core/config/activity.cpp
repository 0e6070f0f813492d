/*
 * Keeps counts of activities in a JSON record and turns them into display texts. log_activity
 * brings the record into shape, then counts in today's day record and in the all-time totals.
 * calculate_streak and activity_rows only read, through count_of and day_record, which take
 * missing or misshapen parts as zero or absent. Day records are keyed by the text of local_date,
 * so writer and readers must go on using the same one.
 */
#include "core/config/activity.h"

#include <cstdint>

#include "core/util/clock.h"
#include "core/util/json_numbers.h"

namespace tw {

namespace {

constexpr const char* DAY_COUNTS[] = {"entries", "crawls", "ai_calls", "exports"};
constexpr const char* TOTALS[] = {"total_entries_created", "total_crawls", "total_ai_calls", "total_exports"};

// A count from a record; anything that is not a number reads as 0.
std::int64_t count_of(const json& record, const char* key) {
    if (!record.is_object()) return 0;
    auto it = record.find(key);
    if (it == record.end()) return 0;
    return json_int64(*it).value_or(0);
}

// The record, or nullptr when there is none.
const json* find_record(const json& record) { return record.is_object() ? &record : nullptr; }

// Accepts a null record so that callers can pass on the result of find_record untested. The
// pointer returned points into the record, so it must not be used once the record changes or goes
// away.
const json* day_record(const json* record, const std::string& day) {
    if (!record) return nullptr;
    auto log = record->find("daily_log");
    if (log == record->end() || !log->is_object()) return nullptr;
    auto it = log->find(day);
    return it != log->end() && it->is_object() ? &*it : nullptr;
}

// Brings a record read from a profile into the expected shape, keeping its
// values where they have the right kind.
void normalise(json& record) {
    for (const char* key : TOTALS) record[key] = count_of(record, key);
    // A missing key becomes null through operator[], fails the kind test and gets its empty
    // container.
    if (!record["sessions"].is_array()) record["sessions"] = json::array();
    if (!record["daily_log"].is_object()) record["daily_log"] = json::object();
}

std::string counts_text(std::int64_t entries, std::int64_t crawls, std::int64_t ai_calls) {
    return "  " + std::to_string(entries) + " entries  |  " + std::to_string(crawls) + " crawls  |  " +
           std::to_string(ai_calls) + " AI calls";
}

}  // namespace

json fresh_activity_record() {
    json r = json::object();
    for (const char* key : TOTALS) r[key] = 0;
    r["sessions"] = json::array();
    r["daily_log"] = json::object();
    return r;
}

void log_activity(json& stored, bool is_persistent, const std::string& type) {
    if (!is_persistent) return;
    // Works on a copy that replaces `stored` only at the end, so an exception on the way leaves
    // the old record as it was.
    json record = find_record(stored) ? stored : fresh_activity_record();
    normalise(record);

    json& day = record["daily_log"][local_date()];
    if (!day.is_object()) day = json::object();
    for (const char* key : DAY_COUNTS) day[key] = count_of(day, key);

    // Raises the day's count and the matching total together; saturating_add keeps a count at its
    // limit from overflowing. normalise has already created the totals, so no key is added to the
    // record while `day` refers into it.
    auto bump = [&](const char* day_key, const char* total_key) {
        day[day_key] = saturating_add(count_of(day, day_key), 1);
        record[total_key] = saturating_add(count_of(record, total_key), 1);
    };
    if (type == "entry") bump("entries", "total_entries_created");
    else if (type == "crawl") bump("crawls", "total_crawls");
    else if (type == "ai_call") bump("ai_calls", "total_ai_calls");
    else if (type == "export") bump("exports", "total_exports");

    stored = std::move(record);
}

void reset_activity_record(json& record) { record = fresh_activity_record(); }

// Walks back from today. An inactive today is passed over, and any other inactive day ends the
// walk. With nothing today, activity on the two days before and none on the third, back 0 is
// skipped, 1 and 2 count, and 3 stops at a streak of 2.
int calculate_streak(const json& stored) {
    const json* record = find_record(stored);
    if (!record) return 0;
    int streak = 0;
    // Each step back needs a day record, so the walk ends within the log's size.
    for (int back = 0;; ++back) {
        const json* day = day_record(record, local_date(back));
        const bool active = day && (count_of(*day, "entries") > 0 || count_of(*day, "crawls") > 0 ||
                                    count_of(*day, "ai_calls") > 0);
        if (active) {
            ++streak;
        } else if (!(streak == 0 && back == 0)) {
            break;
        }
    }
    return streak;
}

ActivityRows activity_rows(const json& stored) {
    const json* record = find_record(stored);
    ActivityRows rows;

    const json* today = day_record(record, local_date());
    // Takes the place of a missing record, so that its counts read as 0. It must outlive the
    // references t and r.
    const json empty = json::object();
    const json& t = today ? *today : empty;
    rows.today = {"📅 Today:",
                  counts_text(count_of(t, "entries"), count_of(t, "crawls"), count_of(t, "ai_calls"))};

    std::int64_t week[3] = {0, 0, 0};
    // Today and the six days before it, not a calendar week.
    for (int back = 0; back < 7; ++back) {
        if (const json* d = day_record(record, local_date(back))) {
            week[0] += count_of(*d, "entries");
            week[1] += count_of(*d, "crawls");
            week[2] += count_of(*d, "ai_calls");
        }
    }
    rows.this_week = {"📆 This Week:", counts_text(week[0], week[1], week[2])};

    const json& r = record ? *record : empty;
    rows.all_time = {"🏆 All Time:", counts_text(count_of(r, "total_entries_created"),
                                                count_of(r, "total_crawls"), count_of(r, "total_ai_calls")) +
                                        "  |  " + std::to_string(count_of(r, "total_exports")) + " exports"};

    rows.streak = calculate_streak(stored);
    const char* emoji = rows.streak >= 3 ? "🔥" : rows.streak >= 1 ? "⭐" : "💤";
    rows.streak_text = std::string(emoji) + " Current Streak: " + std::to_string(rows.streak) + " day" +
                       (rows.streak == 1 ? "" : "s");
    rows.streak_accent = rows.streak >= 1;
    return rows;
}

}  // namespace tw
