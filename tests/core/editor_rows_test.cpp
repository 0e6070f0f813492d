// The editor list: health levels, row text (cutting and padding of wide
// characters and emoji), filters, search, stable sorts and the row cache.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/editor/editor_rows.h"
#include "core/editor/entry_health.h"
#include "core/model/lorebook.h"

using namespace tw;

namespace {

Entry entry(const std::string& name, const std::string& content, json keys = json::array(),
            bool disabled = false, bool ai = false) {
    Entry e = make_default_entry();
    e["comment"] = name;
    e["content"] = content;
    e["key"] = std::move(keys);
    e["disable"] = disabled;
    e["_provenance"]["is_ai_generated"] = ai;
    return e;
}

std::vector<Uid> uids_of(const EditorList& list) {
    std::vector<Uid> out;
    for (const auto& r : list.rows) out.push_back(r.uid);
    return out;
}

EditorList rows(const Lorebook& book, const std::string& filter, const std::string& search,
                const std::string& sort = DEFAULT_EDITOR_SORT) {
    EditorListOptions o;
    o.filter = filter;
    o.search = search;
    o.sort = sort;
    return build_editor_rows(book, o);
}

}  // namespace

TEST(EntryHealth, LevelsAtTheBoundaries) {
    struct Case {
        std::size_t chars;
        const char* status;
        const char* label;
        const char* icon;
        const char* color;
    };
    const Case cases[] = {
        {0, "empty", "Empty", "○", "#757575"},     {3, "empty", "Empty", "○", "#757575"},
        {196, "weak", "Weak", "◐", "#fbbf24"},     {200, "good", "Good", "●", "#6ee7b7"},
        {2000, "good", "Good", "●", "#6ee7b7"},    {2004, "warning", "Long", "◐", "#fbbf24"},
        {4000, "warning", "Long", "◐", "#fbbf24"}, {4004, "danger", "Too Long", "●", "#f87171"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chars);
        const EntryHealth h = get_entry_health(std::string(c.chars, 'x'));
        EXPECT_EQ(h.status, c.status);
        EXPECT_EQ(h.label, c.label);
        EXPECT_EQ(h.icon, c.icon);
        EXPECT_EQ(h.color, c.color);
        EXPECT_EQ(h.tokens, static_cast<int>(c.chars / 4));
    }
    // Characters, not bytes: 200 three-byte characters are 50 tokens.
    std::string wide;
    for (int i = 0; i < 200; ++i) wide += "語";
    EXPECT_EQ(get_entry_health(wide).status, "good");

    EXPECT_EQ(get_entry_health(std::string(2004, 'x')).recommendation, "Consider trimming to ~500 tokens");
    EXPECT_EQ(get_entry_health(std::string(404, 'x'), 50, 100).recommendation,
              "Strongly recommend compressing below 100 tokens");
    EXPECT_FALSE(get_entry_health(std::string(400, 'x')).recommendation.has_value());
}

TEST(EntryHealth, ThresholdFieldsFallBackToDefaults) {
    EXPECT_EQ(parse_threshold("", 500), 500);
    EXPECT_EQ(parse_threshold(" 750 ", 500), 750);
    EXPECT_EQ(parse_threshold("7.5", 500), 500);
    EXPECT_EQ(parse_threshold("lots", 1000), 1000);
    EXPECT_EQ(parse_threshold("99999999999999", 1000), 1000);
}

TEST(EditorRows, RowTextCutsAndPadsByCharacters) {
    struct Case {
        std::string icon;
        bool ai, disabled;
        std::string name;
        int tokens;
        std::string expected;
    };
    const Case cases[] = {
        {"●", false, false, "Lyra", 12, "●Lyra                   12t"},
        {"", false, false, "Lyra", 12, "Lyra                   12t"},
        {"◐", true, true, "Lyra", 3, "◐✨⊘ Lyra                    3t"},
        // Cut at 20 characters.
        {"●", false, false, "The Twenty-Second Sword", 1000, "●The Twenty-Second Sw 1000t"},
        // Wide characters and emoji count one per code point.
        {"●", false, false, "東京タワー", 7, "●東京タワー                   7t"},
        {"●", false, false, "🐉 Dragon", 0, "●🐉 Dragon                0t"},
        {"●", false, false, "🗡️ Blade", 0, "●🗡️ Blade                0t"},
        {"●", false, false, "一二三四五六七八九十一二三四五六七八九十一二", 5,
         "●一二三四五六七八九十一二三四五六七八九十    5t"},
        // Counts wider than four digits push the column.
        {"●", false, false, "Big", 123456, "●Big                  123456t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(editor_row_text(c.icon, c.ai, c.disabled, c.name, c.tokens), c.expected);
    }
}

TEST(EditorRows, EmptyLorebookListsNothing) {
    const EditorList list = rows(Lorebook{}, "All", "");
    EXPECT_TRUE(list.rows.empty());
    EXPECT_EQ(list.total_label, "0t total");
}

TEST(EditorRows, FiltersAndSearch) {
    Lorebook book;
    Uid next = 0;
    add_entry(book, next, entry("Lyra", "A ranger of the Silver Coast.", json::array({"lyra"})));       // 0
    add_entry(book, next, entry("Harbor", "Where Lyra keeps her boat.", json::array(), true));          // 1
    add_entry(book, next, entry("Storm", "ÉCLAIR over the bay", json::array({"storm"}), false, true));  // 2
    add_entry(book, next, entry("", "unnamed", json::array({"x"})));                                    // 3
    struct Case {
        std::string filter, search;
        std::vector<Uid> expected;
    };
    const Case cases[] = {
        {"All", "", {3, 1, 0, 2}},
        {"Enabled Only", "", {3, 0, 2}},
        {"Disabled Only", "", {1}},
        {"AI Generated", "", {2}},
        {"No Keys", "", {1}},
        // "Name" ignores content, "Content" ignores names, others look at both.
        {"Name", "lyra", {0}},
        {"Content", "lyra", {1}},
        {"All", "LYRA", {1, 0}},
        {"Enabled Only", "lyra", {0}},
        // Lower-casing is Unicode-aware.
        {"Content", "éclair", {2}},
        // An unnamed entry is found by its display name.
        {"All", "entry 3", {3}},
        {"Name", "nothing like it", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter + " / " + c.search);
        EXPECT_EQ(uids_of(rows(book, c.filter, c.search)), c.expected);
    }
}

TEST(EditorRows, SortsAreStableInBothDirections) {
    Lorebook book;
    Uid next = 0;
    add_entry(book, next, entry("beta", std::string(400, 'x')));   // 0: 100 tokens
    add_entry(book, next, entry("Alpha", std::string(40, 'x')));   // 1: 10
    add_entry(book, next, entry("alpha", std::string(400, 'x')));  // 2: 100
    add_entry(book, next, entry("", std::string(40, 'x')));        // 3: 10, sorts as ""
    EXPECT_EQ(uids_of(rows(book, "All", "", "Alphabetical A-Z")), (std::vector<Uid>{3, 1, 2, 0}));
    EXPECT_EQ(uids_of(rows(book, "All", "", "Alphabetical Z-A")), (std::vector<Uid>{0, 1, 2, 3}));
    EXPECT_EQ(uids_of(rows(book, "All", "", "Token Health: High→Low")), (std::vector<Uid>{0, 2, 1, 3}));
    EXPECT_EQ(uids_of(rows(book, "All", "", "Token Health: Low→High")), (std::vector<Uid>{1, 3, 0, 2}));

    // The front end's order and place, read as the editor reads them.
    book.edit(0)->operator[]("order") = 5;
    book.edit(1)->operator[]("order") = "300";
    book.edit(2)->operator[]("position") = 4;
    book.edit(3)->operator[]("order") = "soon";  // cannot be shown: the default, 100
    EXPECT_EQ(uids_of(rows(book, "All", "", "Order: Low→High")), (std::vector<Uid>{0, 2, 3, 1}));
    EXPECT_EQ(uids_of(rows(book, "All", "", "Order: High→Low")), (std::vector<Uid>{1, 2, 3, 0}));
    EXPECT_EQ(uids_of(rows(book, "All", "", "Position: Top→Bottom")), (std::vector<Uid>{0, 3, 1, 2}));
    const EditorList list = rows(book, "All", "", "Order: Low→High");
    EXPECT_EQ(list.rows[0].order, 5);
    EXPECT_EQ(list.rows[1].position, 4);
}

TEST(EditorRows, RowsCarryHealthTokensAndTotal) {
    Lorebook book;
    Uid next = 0;
    add_entry(book, next, entry("Long", std::string(4004, 'x')));
    add_entry(book, next, entry("Off", std::string(240, 'x'), json::array(), true));
    add_entry(book, next, entry("Tiny", "abc"));
    EditorListOptions o;
    const EditorList list = build_editor_rows(book, o);
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(list.rows[0].text, "●Long                 1001t");
    EXPECT_EQ(list.rows[0].health, "danger");
    EXPECT_EQ(list.rows[1].text, "●⊘ Off                    60t");
    EXPECT_TRUE(list.rows[1].disabled);
    // Three characters: at least one token in the count, "empty" in health.
    EXPECT_EQ(list.rows[2].text, "○Tiny                    1t");
    EXPECT_EQ(list.rows[2].health, "empty");
    EXPECT_EQ(list.total_tokens, 1062);
    EXPECT_EQ(list.total_label, "1,062t total");

    o.warning_threshold = 50;
    o.danger_threshold = 55;
    o.show_health = false;
    const EditorList tight = build_editor_rows(book, o);
    EXPECT_EQ(tight.rows[1].health, "danger");
    EXPECT_EQ(tight.rows[1].text, "⊘ Off                    60t");
}

TEST(EditorRows, OddFieldTypesListWithoutFailing) {
    Lorebook book;
    book.set(0, json{{"comment", 42}, {"content", nullptr}, {"key", "a, b"}});
    book.set(1, json{{"content", json::array({"x"})}, {"disable", "yes"}, {"_provenance", "ai"}});
    book.set(2, json{{"comment", "Named"}, {"key", json::array({1, 2})}, {"disable", 1}});
    const EditorList list = rows(book, "All", "");
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(list.rows[0].text, "○Entry 0                 0t");
    EXPECT_EQ(list.rows[1].text, "○Entry 1                 0t");
    EXPECT_EQ(list.rows[2].text, "○⊘ Named                   0t");
    EXPECT_EQ(uids_of(rows(book, "No Keys", "")), (std::vector<Uid>{1, 2}));
}

TEST(EditorRows, CacheFollowsEditsAndCopies) {
    Lorebook book;
    Uid next = 0;
    add_entry(book, next, entry("Lyra", std::string(400, 'x')));
    add_entry(book, next, entry("Mira", std::string(40, 'x')));
    EditorRowCache cache;
    EditorListOptions o;
    EXPECT_EQ(build_editor_rows(book, o, &cache).total_tokens, 110);

    const Lorebook snapshot = book;  // shares both entries
    (*book.edit(0))["content"] = std::string(4, 'x');
    (*book.edit(1))["comment"] = "Aaron";
    const EditorList after = build_editor_rows(book, o, &cache);
    EXPECT_EQ(after.total_tokens, 11);
    EXPECT_EQ(uids_of(after), (std::vector<Uid>{1, 0}));
    EXPECT_EQ(build_editor_rows(snapshot, o, &cache).total_tokens, 110);

    // An entry edited in place (not shared) is seen as changed too.
    Lorebook alone;
    Uid n2 = 0;
    add_entry(alone, n2, entry("Solo", std::string(400, 'x')));
    EXPECT_EQ(build_editor_rows(alone, o, &cache).total_tokens, 100);
    (*alone.edit(0))["content"] = "";
    EXPECT_EQ(build_editor_rows(alone, o, &cache).total_tokens, 0);
}

// One cache over builds that reuse the last order (a search, the same sort)
// and builds that must sort again (another sort, an edit, an undo snapshot).
TEST(EditorRows, CachedOrderFollowsSortsEditsAndSnapshots) {
    Lorebook book;
    Uid next = 0;
    for (const char* name : {"Brook", "Ash", "Cedar"}) add_entry(book, next, entry(name, "x"));
    EditorRowCache cache;
    auto order = [&](const Lorebook& b, const std::string& sort, const std::string& search = "") {
        EditorListOptions o;
        o.sort = sort;
        o.search = search;
        return uids_of(build_editor_rows(b, o, &cache));
    };
    const std::string az = DEFAULT_EDITOR_SORT;
    EXPECT_EQ(order(book, az), (std::vector<Uid>{1, 0, 2}));
    EXPECT_EQ(order(book, az, "r"), (std::vector<Uid>{0, 2}));
    EXPECT_EQ(order(book, "Alphabetical Z-A"), (std::vector<Uid>{2, 0, 1}));
    EXPECT_EQ(order(book, az), (std::vector<Uid>{1, 0, 2}));
    const Lorebook snapshot = book;
    (*book.edit(2))["comment"] = "Alder";
    EXPECT_EQ(order(book, az), (std::vector<Uid>{2, 1, 0}));
    EXPECT_EQ(order(snapshot, az), (std::vector<Uid>{1, 0, 2}));
    book.erase(1);
    EXPECT_EQ(order(book, az, "e"), (std::vector<Uid>{2}));
    EXPECT_EQ(order(book, az), (std::vector<Uid>{2, 0}));
}
