#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>

#include "core/config/activity.h"
#include "core/util/clock.h"
#include "core/util/json_io.h"

using namespace tw;

namespace {

// Pins the clock to local noon of the given day.
Clock::time_point local_noon(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

class ActivityTest : public ::testing::Test {
protected:
    void SetUp() override { pin(2026, 3, 1); }  // a month boundary one day back
    void TearDown() override { Clock::clear_override(); }
    static void pin(int y, int m, int d) {
        const auto t = local_noon(y, m, d);
        Clock::set_override([t] { return t; });
    }

    // A record with the given day records, keyed by days back.
    static json with_days(const std::map<int, json>& days) {
        json record = fresh_activity_record();
        for (const auto& [back, counts] : days) record["daily_log"][local_date(back)] = counts;
        return record;
    }
};

json day(int entries, int crawls, int ai_calls, int exports) {
    return {{"entries", entries}, {"crawls", crawls}, {"ai_calls", ai_calls}, {"exports", exports}};
}

}  // namespace

TEST_F(ActivityTest, StreakCountsActiveDaysBackFromToday) {
    struct Case {
        const char* name;
        std::map<int, json> days;
        int streak;
        const char* text;
    };
    const Case cases[] = {
        {"yesterday and the day before, none today",
         {{1, day(1, 0, 0, 0)}, {2, day(0, 1, 0, 0)}},
         2,
         "⭐ Current Streak: 2 days"},
        {"today only", {{0, day(0, 0, 1, 0)}}, 1, "⭐ Current Streak: 1 day"},
        {"only exports today", {{0, day(0, 0, 0, 3)}}, 0, "💤 Current Streak: 0 days"},
        {"exports today, entry yesterday",
         {{0, day(0, 0, 0, 1)}, {1, day(1, 0, 0, 0)}},
         1,
         "⭐ Current Streak: 1 day"},
        {"three days",
         {{0, day(1, 0, 0, 0)}, {1, day(0, 2, 0, 0)}, {2, day(0, 0, 5, 0)}},
         3,
         "🔥 Current Streak: 3 days"},
        {"a gap ends it",
         {{0, day(1, 0, 0, 0)}, {2, day(1, 0, 0, 0)}, {3, day(1, 0, 0, 0)}},
         1,
         "⭐ Current Streak: 1 day"},
        {"nothing today or yesterday", {{2, day(4, 0, 0, 0)}}, 0, "💤 Current Streak: 0 days"},
        {"empty day record yesterday", {{1, day(0, 0, 0, 0)}}, 0, "💤 Current Streak: 0 days"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json record = with_days(c.days);
        EXPECT_EQ(calculate_streak(record), c.streak);
        const ActivityRows rows = activity_rows(record);
        EXPECT_EQ(rows.streak_text, c.text);
        EXPECT_EQ(rows.streak_accent, c.streak >= 1);
    }
    EXPECT_EQ(calculate_streak(json()), 0);
    EXPECT_EQ(activity_rows(json()).streak_text, "💤 Current Streak: 0 days");
}

TEST_F(ActivityTest, LoggingCountsPerTypeAndDay) {
    json record;  // none yet
    log_activity(record, true, "crawl");
    log_activity(record, true, "crawl");
    log_activity(record, true, "ai_call");
    log_activity(record, true, "export");
    log_activity(record, true, "something else");
    const json& r = record;
    EXPECT_EQ(r["daily_log"]["2026-03-01"], day(0, 2, 1, 1));
    EXPECT_EQ(r["total_crawls"], 2);
    EXPECT_EQ(r["total_entries_created"], 0);
    EXPECT_EQ(r["total_ai_calls"], 1);
    EXPECT_EQ(r["total_exports"], 1);
    EXPECT_EQ(r["sessions"], json::array());

    // The next day gets its own record; yesterday's stays; the streak spans both.
    pin(2026, 3, 2);
    log_activity(record, true, "entry");
    EXPECT_EQ(record["daily_log"]["2026-03-02"], day(1, 0, 0, 0));
    EXPECT_EQ(record["daily_log"]["2026-03-01"], day(0, 2, 1, 1));
    EXPECT_EQ(record["total_entries_created"], 1);
    EXPECT_EQ(calculate_streak(record), 2);

    // An unknown type on a fresh day only creates that day's record.
    pin(2026, 3, 3);
    log_activity(record, true, "bogus");
    EXPECT_EQ(record["daily_log"]["2026-03-03"], day(0, 0, 0, 0));
}

TEST_F(ActivityTest, EphemeralRunsRecordNothing) {
    json record;
    log_activity(record, false, "entry");
    EXPECT_TRUE(record.is_null());

    json kept = with_days({{0, day(1, 0, 0, 0)}});
    const json before = kept;
    log_activity(kept, false, "entry");
    log_activity(kept, false, "crawl");
    EXPECT_EQ(kept, before);
}

TEST_F(ActivityTest, DisplayRowsSumTodayWeekAndAllTime) {
    json record = with_days({{0, day(2, 1, 3, 4)}, {6, day(1, 0, 2, 0)}, {7, day(50, 50, 50, 50)}});
    record["total_entries_created"] = 60;
    record["total_crawls"] = 51;
    record["total_ai_calls"] = 55;
    record["total_exports"] = 54;

    const ActivityRows rows = activity_rows(record);
    EXPECT_EQ(rows.today.caption, "📅 Today:");
    EXPECT_EQ(rows.today.counts, "  2 entries  |  1 crawls  |  3 AI calls");
    EXPECT_EQ(rows.this_week.caption, "📆 This Week:");
    EXPECT_EQ(rows.this_week.counts, "  3 entries  |  1 crawls  |  5 AI calls");
    EXPECT_EQ(rows.all_time.caption, "🏆 All Time:");
    EXPECT_EQ(rows.all_time.counts, "  60 entries  |  51 crawls  |  55 AI calls  |  54 exports");

    const ActivityRows none = activity_rows(json());
    EXPECT_EQ(none.today.counts, "  0 entries  |  0 crawls  |  0 AI calls");
    EXPECT_EQ(none.all_time.counts, "  0 entries  |  0 crawls  |  0 AI calls  |  0 exports");
}

TEST_F(ActivityTest, DamagedRecordFromAProfileIsRepairedNotFatal) {
    json record = json::parse(R"({"total_crawls":"many","daily_log":[1,2],
        "sessions":null,"total_exports":7})");
    EXPECT_EQ(calculate_streak(record), 0);
    EXPECT_NO_THROW(activity_rows(record));
    log_activity(record, true, "crawl");
    const json& r = record;
    EXPECT_EQ(r["total_crawls"], 1);
    EXPECT_EQ(r["total_exports"], 7);
    EXPECT_EQ(r["daily_log"]["2026-03-01"], day(0, 1, 0, 0));

    reset_activity_record(record);
    EXPECT_EQ(record, fresh_activity_record());
}
