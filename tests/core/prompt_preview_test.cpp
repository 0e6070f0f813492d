// The prompt preview: where SillyTavern puts the activated entries and in
// which order, checked against groups recorded from SillyTavern 1.19's
// checkWorldInfo, and the preview's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/simulate/prompt_preview.h"

using namespace tw;

namespace {

// One entry of a recorded world; a null json leaves the field out.
struct Row {
    Row(Uid uid, json position, json order, json depth = 4, json role = nullptr, std::string outlet = "",
        std::string content = "", bool no_content = false)
        : uid(uid),
          position(std::move(position)),
          order(order),
          depth(std::move(depth)),
          role(std::move(role)),
          outlet(std::move(outlet)),
          content(std::move(content)),
          no_content(no_content) {}
    Uid uid;
    json position;
    json order;
    json depth;
    json role;
    std::string outlet;
    std::string content;  // empty: "C<uid>"
    bool no_content;
};

Lorebook world(const std::vector<Row>& rows) {
    Lorebook book;
    for (const Row& r : rows) {
        Entry e = json::object();
        e["uid"] = r.uid;
        e["comment"] = "E" + std::to_string(r.uid);
        e["content"] = r.no_content ? "" : r.content.empty() ? "C" + std::to_string(r.uid) : r.content;
        e["order"] = r.order;
        if (!r.position.is_null()) e["position"] = r.position;
        if (!r.depth.is_null()) e["depth"] = r.depth;
        e["role"] = r.role;
        if (!r.outlet.empty() || r.position == 7) e["outletName"] = r.outlet;
        book.set(r.uid, std::move(e));
    }
    return book;
}

// Each group as "title: uid uid ...", and each entry left out as "-uid reason".
std::vector<std::string> layout(const PromptPreview& p) {
    std::vector<std::string> out;
    for (const auto& g : p.groups) {
        std::string line = g.title + ":";
        for (const auto& e : g.entries) line += " " + std::to_string(e.uid);
        out.push_back(line);
    }
    for (const auto& e : p.left_out) out.push_back("-" + std::to_string(e.uid) + " " + e.reason);
    return out;
}

struct RecordedCase {
    const char* what;
    std::vector<Row> rows;
    std::vector<Uid> activated;  // SillyTavern's activation order
    std::vector<std::string> expected;
};

}  // namespace

// Each world went through SillyTavern 1.19 (its editor's reading of an
// imported file, then checkWorldInfo); `activated` is its activation order
// and `expected` its prompt parts, recorded from SillyTavern 1.19 and put in
// prompt order:
//   worldInfoBefore / worldInfoAfter  -> the character definitions
//   EMEntries (position 0 / 1)        -> the example messages
//   ANBeforeEntries / ANAfterEntries  -> the author's note
//   WIDepthEntries {depth, role}      -> at depth
//   outletEntries {name}              -> outlets
TEST(PromptPreview, GroupsAndOrdersAsRecordedFromSillyTavern) {
    const std::vector<RecordedCase> cases = {
        {"every position, ties, missing and odd fields",
         {{0, 0, 100},
          {1, 0, 100},
          {2, 0, 50},
          {3, 1, 10},
          {4, 1, 200},
          {5, 5, 100},
          {6, 6, 150},
          {7, 5, 300},
          {8, 2, 100},
          {9, 3, 100},
          {10, 2, 120},
          {11, 4, 100, 4, 0},
          {12, 4, 100, 4, 1},
          {13, 4, 500, 2, 0},
          {14, 4, 10, 4, 0},
          {15, 4, 90, 4, nullptr},  // a null role is the system's
          {16, 7, 100, 4, nullptr, "scene"},
          {17, 7, 300, 4, nullptr, "scene"},
          {18, 7, 100, 4, nullptr, "mood"},
          {19, 7, 100, 4, nullptr, ""},            // an outlet without a name: nowhere
          {20, 0, 100, 4, nullptr, "", "", true},  // empty content: nowhere
          {21, 4, 100, nullptr, 2},                // no depth: 4
          {22, nullptr, 100},                      // no position: before the character
          {23, "1", 100},                          // the position as a text
          {24, 0, 100},
          {25, 7, 300, 4, nullptr, "scene"},
          {26, 4, 100, 0, 2},
          {27, 99, 100}},  // an unknown position: nowhere
         {13, 7,  17, 25, 4,  6,  10, 0,  1,  5,  8,  9, 11, 12,
          16, 18, 19, 20, 21, 22, 23, 24, 26, 27, 15, 2, 3,  14},
         {"Before the character definitions: 2 24 22 1 0", "After the character definitions: 3 23 4",
          "Before the example messages: 5 7", "After the example messages: 6",
          "Before the author's note: 8 10", "After the author's note: 9", "At depth 4 (assistant): 21",
          "At depth 4 (user): 12", "At depth 4 (system): 14 15 11", "At depth 2 (system): 13",
          "At depth 0 (assistant): 26", "Outlet \"scene\": 17 25 16", "Outlet \"mood\": 18",
          "-19 outlet without a name", "-20 empty content", "-27 unknown position 99"}},
        {"equal orders across recursion keep activation order, reversed except in outlets",
         {{0, 0, 100, 4, nullptr, "", "zeta mentions wolf"},
          {1, 0, 100, 4, nullptr, "", "the wolf lore"},
          {2, 0, 100, 4, nullptr, "", "dragon lore"},
          {3, 7, 100, 4, nullptr, "o", "outlet dragon"},
          {4, 7, 100, 4, nullptr, "o", "outlet const"},
          {5, 4, 100, 3, 1, "", "depth wolf"},
          {6, 4, 100, 3, 1, "", "depth const"},
          {7, 4, 100, 1, 0, "", "depth other"}},
         {0, 2, 3, 4, 6, 7, 1, 5},
         {"Before the character definitions: 1 2 0", "At depth 3 (user): 5 6", "At depth 1 (system): 7",
          "Outlet \"o\": 3 4"}},
        {"numbers as texts, a depth between messages, outlets named by numbers",
         {{0, 4, 100, "2", "1"},
          {1, 4, 100, 2, 1},
          {2, 0, "300"},
          {3, 0, 200},
          {4, 4, 100, 2.5, 0},  // SillyTavern keeps it at depth 2.5, where the chat takes nothing
          {5, 7, 100, 4, nullptr, "10"},
          {6, 7, 200, 4, nullptr, "2"},
          {7, 7, 300, 4, nullptr, "b"}},
         {2, 7, 3, 6, 0, 1, 4, 5},
         {"Before the character definitions: 3 2", "At depth 2 (user): 1 0", "Outlet \"2\": 6",
          "Outlet \"10\": 5", "Outlet \"b\": 7", "-4 depth 2.5 lies outside the chat"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(layout(prompt_preview(world(c.rows), c.activated)), c.expected);
    }
}

TEST(PromptPreview, TokensPerEntryGroupAndTotalWithTheBudgetLine) {
    Lorebook book = world({{0, 0, 100, 4, nullptr, "", std::string(40, 'a')},
                           {1, 0, 200, 4, nullptr, "", "abc"},
                           {2, 4, 100, 4, 1, "", std::string(4000, 'b')}});
    book.edit(1)->erase("comment");
    // Uids SillyTavern would not know (gone since the simulation) are ignored.
    const PromptPreview p = prompt_preview(book, {0, 1, 2, 42}, 1500, true);
    ASSERT_EQ(p.groups.size(), 2u);
    EXPECT_EQ(p.groups[0].tokens, 11);
    EXPECT_EQ(p.groups[0].entries[0].tokens, 10);
    EXPECT_EQ(p.groups[0].entries[1].tokens, 1);
    EXPECT_EQ(p.tokens, 1011);
    EXPECT_EQ(prompt_preview_text(p),
              "Before the character definitions — 11 tokens\n"
              "  E0 (uid 0) — 10 tokens\n"
              "  Entry 1 (uid 1) — 1 token\n"
              "At depth 4 (user) — 1,000 tokens\n"
              "  E2 (uid 2) — 1,000 tokens\n"
              "Total: 1,011 tokens, budget 1,500 tokens (reached)");

    const PromptPreview none = prompt_preview(book, {});
    EXPECT_TRUE(none.groups.empty());
    EXPECT_EQ(prompt_preview_text(none), "Total: 0 tokens, no budget");
}
