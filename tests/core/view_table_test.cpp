// The View & Export tab's table in core: search, the six sorts, the
// statistics label, the percentage field and the duplicate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/review/view_table.h"

using namespace tw;

namespace {

// Four entries whose names, sizes and percentages are picked to produce ties and gaps. Starting
// from a counter of 0 they get uids 0 to 3 in the order added, and the expected lists in the tests
// below are written in those uids, so adding or reordering an entry here changes nearly all of
// them. The sizes count as 1,000 + 2 + 10 + 100 = 1,112 tokens, four characters to a token.
Lorebook sample(Uid& next_uid) {
    Lorebook book;
    auto add = [&](const char* name, int chars, json pct) {
        Entry e = make_default_entry();
        e["comment"] = name;
        e["content"] = std::string(static_cast<std::size_t>(chars), 'x');
        // A null percentage leaves the field out altogether, so that the table's own default can
        // be tested.
        if (!pct.is_null()) e["_trigger_pct"] = pct;
        return add_entry(book, next_uid, e);
    };
    add("beta", 4000, 40);  // 1,000 tokens
    add("", 8, nullptr);    // unnamed: "Entry 1", sorts as empty
    add("Alpha", 40, 90);   // 10 tokens
    add("alpha", 400, 40);  // same sort key as "Alpha": lorebook order kept
    return book;
}

std::vector<Uid> uids(const ViewTable& t) {
    std::vector<Uid> out;
    for (const auto& r : t.rows) out.push_back(r.uid);
    return out;
}

}  // namespace

// Equal rows must keep lorebook order in both directions, so a descending sort is not the
// ascending list reversed: uids 2 and 3 stay in that order under A-Z and Z-A alike. With the
// percentages 40, 100 (none stored), 90 and 40, ascending gives 0, 3, 2, 1 and descending 1, 2, 0,
// 3.
TEST(ViewTable, SortsAreStableAndSearchFindsNameOrContent) {
    Uid next = 0;
    const Lorebook book = sample(next);
    struct Row {
        const char* sort;
        std::vector<Uid> order;
    };
    for (const Row& r : std::vector<Row>{{"A-Z", {1, 2, 3, 0}},
                                         {"Z-A", {0, 2, 3, 1}},
                                         {"Tokens ↑", {1, 2, 3, 0}},
                                         {"Tokens ↓", {0, 3, 2, 1}},
                                         {"Trigger% ↑", {0, 3, 2, 1}},
                                         {"Trigger% ↓", {1, 2, 0, 3}}})
        EXPECT_EQ(uids(build_view_table(book, "", r.sort)), r.order) << r.sort;

    // The front end's numbers, read as the editor reads them (a number text
    // as that number, a value it cannot show as the default).
    Lorebook numbered = book;
    // The orders now read 7, 250, 100 and 100: the text "7" counts as a number, while "first"
    // falls back to the same default as uid 3, which stores none of its own. Ascending is
    // therefore 0, 2, 3, 1, with the tie in lorebook order.
    numbered.edit(0)->operator[]("order") = "7";
    numbered.edit(1)->operator[]("order") = 250;
    numbered.edit(2)->operator[]("order") = "first";
    // Only uid 3 gets a position and a depth, so it leads both sorts and the other three show that
    // ties hold.
    numbered.edit(3)->operator[]("position") = 4;
    numbered.edit(3)->operator[]("depth") = 1;
    numbered.edit(1)->operator[]("probability") = 10;
    for (const Row& r : std::vector<Row>{{"Order ↑", {0, 2, 3, 1}},
                                         {"Order ↓", {1, 2, 3, 0}},
                                         {"Position ↓", {3, 0, 1, 2}},
                                         {"Depth ↑", {3, 0, 1, 2}},
                                         {"Probability ↑", {1, 0, 2, 3}}})
        EXPECT_EQ(uids(build_view_table(numbered, "", r.sort)), r.order) << r.sort;
    const ViewTable t = build_view_table(numbered, "", "Order ↑");
    EXPECT_EQ(t.rows[0].order, 7);
    EXPECT_EQ(t.rows[2].uid, 3);
    EXPECT_EQ(t.rows[2].depth, 1);
    EXPECT_EQ(t.rows[1].order, 100);  // "first" cannot be shown

    const ViewTable all = build_view_table(book, "", DEFAULT_VIEW_SORT);
    EXPECT_EQ(all.statistics, "📊 4 entries | 1,112 tokens");
    EXPECT_EQ(all.rows[0].name, "Entry 1");
    EXPECT_EQ(all.rows[0].trigger_pct, 100);
    // The search ignores case, so it finds both "Alpha" and "alpha".
    EXPECT_EQ(uids(build_view_table(book, "ALPHA", "A-Z")), (std::vector<Uid>{2, 3}));
    // Nine x's can only match content, and the unnamed entry, with eight, just misses.
    EXPECT_EQ(uids(build_view_table(book, "xxxxxxxxx", "A-Z")), (std::vector<Uid>{2, 3, 0}));
    EXPECT_EQ(build_view_table(book, "nothing", "A-Z").statistics, "📊 0 entries | 0 tokens");
    // A lorebook without entries gets a shorter label than a search that finds nothing in a filled
    // one.
    EXPECT_EQ(build_view_table(Lorebook{}, "", "A-Z").statistics, "0 entries");
}

// A whole number outside 0 to 100 is pulled to the nearer end, even one too long for an integer
// type. Text that isn't a whole number gives nullopt instead of 0, so a caller can tell "no value"
// from a real zero.
TEST(ViewTable, PercentFieldClampsNumbersAndIgnoresOtherText) {
    struct Row {
        const char* text;
        std::optional<int> stored;
    };
    for (const Row& r : std::vector<Row>{{"150", 100},
                                         {"-5", 0},
                                         {" 42 ", 42},
                                         {"+7", 7},
                                         {"007", 7},
                                         {"99999999999999999999", 100},
                                         {"", std::nullopt},
                                         {"5.5", std::nullopt},
                                         {"abc", std::nullopt},
                                         {"-", std::nullopt}})
        EXPECT_EQ(parse_trigger_pct(r.text), r.stored) << r.text;
}

TEST(ViewTable, DuplicateTakesNextUidAndMarksTheCopy) {
    Uid next = 0;
    Lorebook book = sample(next);
    // Moving the counter past the uids in use shows that the copy's uid comes from the counter,
    // not from the highest uid or the entry count.
    next = 10;
    const auto copy = duplicate_view_entry(book, next, 3);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(*copy, 10);
    EXPECT_EQ(next, 11);
    EXPECT_EQ(book.at(10)["comment"], "alpha (copy)");
    EXPECT_EQ(book.at(10)["uid"], 10);
    EXPECT_EQ(book.at(10)["displayIndex"], 10);
    EXPECT_EQ(book.at(3)["comment"], "alpha");
    // An unknown uid gives no copy and must leave the counter untouched.
    EXPECT_FALSE(duplicate_view_entry(book, next, 99).has_value());
    EXPECT_EQ(next, 11);
}

// One cache serves all the builds while entries change between them, so whatever it keeps for an
// entry has to be renewed after an edit: its token count, its searchable text and its row fields.
TEST(ViewTable, CacheFollowsEditedEntries) {
    Uid next = 0;
    Lorebook book = sample(next);
    ViewTableCache cache;
    EXPECT_EQ(build_view_table(book, "", "A-Z", &cache).statistics, "📊 4 entries | 1,112 tokens");
    (*book.edit(0))["content"] = "dragon";  // 1,000 tokens down to 1
    EXPECT_EQ(build_view_table(book, "", "A-Z", &cache).statistics, "📊 4 entries | 113 tokens");
    EXPECT_EQ(uids(build_view_table(book, "DRAGON", "A-Z", &cache)), std::vector<Uid>{0});
    (*book.edit(0))["content"] = "wyvern";
    // "wyvern" is as long as "dragon", so a cache that noticed only changes of length would still
    // find the old word.
    EXPECT_TRUE(build_view_table(book, "dragon", "A-Z", &cache).rows.empty());
    // The switch, the percentage and the order follow edits and sort changes
    // made between builds that reuse the cache.
    (*book.edit(2))["_enabled"] = false;
    (*book.edit(3))["_trigger_pct"] = 5;
    // The first sort comes back after another one, so an order remembered from the earlier build
    // would show up against the build made without a cache.
    for (const char* sort : {"Trigger% ↑", "A-Z", "Trigger% ↑", "Tokens ↓"}) {
        const ViewTable cached = build_view_table(book, "", sort, &cache);
        const ViewTable fresh = build_view_table(book, "", sort);
        EXPECT_EQ(uids(cached), uids(fresh)) << sort;
        for (std::size_t i = 0; i < cached.rows.size(); ++i) {
            EXPECT_EQ(cached.rows[i].enabled, fresh.rows[i].enabled) << sort;
            EXPECT_EQ(cached.rows[i].trigger_pct, fresh.rows[i].trigger_pct) << sort;
        }
    }
    // The percentages are now 40, 100, 90 and 5 for uids 0 to 3.
    EXPECT_EQ(uids(build_view_table(book, "", "Trigger% ↑", &cache)), (std::vector<Uid>{3, 0, 2, 1}));
    // The search leaves uid 3 at 5 and uid 2 at 90, so the last row is the entry switched off
    // above: it stays in the table, marked as disabled.
    EXPECT_FALSE(build_view_table(book, "alpha", "Trigger% ↑", &cache).rows.back().enabled);
}
