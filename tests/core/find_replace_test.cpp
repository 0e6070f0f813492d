// Find and replace across names, keys and contents: the plan (the preview and
// its count) on a table of cases, and writing it with history and undo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/editor/entry_ops.h"
#include "core/editor/find_replace.h"
#include "core/helpers/undo.h"

using namespace tw;

namespace {

// A fixed time handed to apply_replace, so the history it writes does not depend on the clock.
const std::string T1 = "2025-03-01T14:05:09";

// add_entry numbers entries from s.next_uid, so the rows become uids 0, 1 and 2 in this order. The
// cases below name entries by these numbers: inserting or reordering rows changes their expected
// uids and counts.
LorebookState book() {
    LorebookState s;
    const struct {
        const char* name;
        std::vector<std::string> keys;
        const char* content;
    } rows[] = {
        {"Dragon Lord", {"dragon", "lord"}, "The dragon of the north. A DRAGON."},
        {"Ärger", {"ärger"}, "Ärger und ärger."},
        {"Sword of Dawn", {"sword"}, "A blade."},
    };
    for (const auto& r : rows) {
        Entry e = make_default_entry();
        e["comment"] = r.name;
        e["key"] = r.keys;
        e["content"] = r.content;
        add_entry(s.entries, s.next_uid, std::move(e));
    }
    return s;
}

// Sets only the two texts. The defaults left in place search names, keys and contents as plain
// text, ignoring case; the cases switch off or on what they need.
ReplaceOptions opts(const char* find, const char* replace) {
    ReplaceOptions o;
    o.find = find;
    o.replace = replace;
    return o;
}

}  // namespace

TEST(FindReplace, PlansEveryChangeWithItsCount) {
    struct Case {
        const char* name;
        ReplaceOptions o;
        std::optional<std::vector<Uid>> selection;
        std::size_t matches;
        // uid 0's fields after the replace (empty: unchanged)
        std::vector<std::pair<std::string, std::string>> uid0;
        std::vector<Uid> uids;
    };
    // Only the key "dragon" and the first "dragon" of the content match: "Dragon Lord" and
    // "DRAGON" differ in case, so 2 matches instead of 4.
    ReplaceOptions cased = opts("dragon", "wyrm");
    cased.case_sensitive = true;
    // In "The dragon of the north" group 1 is "dragon" and group 2 is "the", which gives "the's
    // dragon $": "$$" stands for one dollar sign. The name "Sword of Dawn" is the second match,
    // hence uids 0 and 2.
    ReplaceOptions groups = opts("(\\w+) of (\\w+)", "$2's $1 $$");
    groups.regex = true;
    ReplaceOptions content_only = opts("dragon", "wyrm");
    content_only.in_name = content_only.in_keys = false;
    // A word boundary before "ä" exists only if that letter counts as a word character. Entry 1
    // then gives 4 matches: one in the name, one in the key, two in the content.
    ReplaceOptions words = opts("\\bärger\\b", "Zorn");
    words.regex = true;
    // The selection names uid 2 twice, yet its matches count once: one "a" in "Sword of Dawn" and
    // two in "A blade." make 3.
    const std::vector<Case> cases = {
        {"plain ignores case",
         opts("dragon", "Wyrm"),
         std::nullopt,
         4,
         {{"comment", "Wyrm Lord"}, {"key", "wyrm, lord"}, {"content", "The Wyrm of the north. A Wyrm."}},
         {0}},
        {"case option",
         cased,
         std::nullopt,
         2,
         {{"key", "wyrm, lord"}, {"content", "The wyrm of the north. A DRAGON."}},
         {0}},
        {"pattern groups",
         groups,
         std::nullopt,
         2,
         {{"content", "The the's dragon $ north. A DRAGON."}},
         {0, 2}},
        {"content only", content_only, std::nullopt, 2, {{"content", "The wyrm of the north. A wyrm."}}, {0}},
        {"selection", opts("a", "4"), std::vector<Uid>{2, 2}, 3, {}, {2}},
        {"letters beyond ASCII as words", words, std::nullopt, 4, {}, {1}},
        {"nothing found", opts("unicorn", "x"), std::nullopt, 0, {}, {}},
    };
    for (const auto& c : cases) {
        const LorebookState s = book();
        auto plan = plan_replace(s.entries, c.selection, c.o);
        ASSERT_TRUE(plan.ok()) << c.name << ": " << plan.error();
        EXPECT_EQ(plan->matches, c.matches) << c.name;
        EXPECT_EQ(plan->uids(), c.uids) << c.name;
        // An empty list skips the field check; the count and the uids above have still been
        // compared.
        if (!c.uid0.empty()) {
            ASSERT_EQ(plan->entries.front().uid, 0) << c.name;
            std::vector<std::pair<std::string, std::string>> got;
            // Only changed fields are listed, in the order name, keys, content. A key list appears
            // as one text joined with ", ".
            for (const auto& f : plan->entries.front().fields) got.emplace_back(f.field, f.after);
            EXPECT_EQ(got, c.uid0) << c.name;
        }
    }
}

TEST(FindReplace, RefusesAnEmptySearchAndABrokenPattern) {
    const LorebookState s = book();
    EXPECT_FALSE(plan_replace(s.entries, std::nullopt, opts("", "x")).ok());
    // The same text serves twice: as a pattern its group never ends, as plain text the bracket is
    // an ordinary character.
    ReplaceOptions bad = opts("(unclosed", "x");
    bad.regex = true;
    const auto r = plan_replace(s.entries, std::nullopt, bad);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("does not compile"), std::string::npos);
    // As plain text the same search is fine.
    bad.regex = false;
    EXPECT_TRUE(plan_replace(s.entries, std::nullopt, bad).ok());
}

TEST(FindReplace, ApplyWritesHistoryAndSkipsEntriesChangedSince) {
    LorebookState s = book();
    auto plan = plan_replace(s.entries, std::nullopt, opts("a", "4"));
    ASSERT_TRUE(plan.ok());
    // Entry 1 is absent because "Ä" and "ä" are not treated as "a".
    ASSERT_EQ(plan->uids(), (std::vector<Uid>{0, 2}));
    // Entry 2 changes between the preview and the write.
    s.entries.edit(2)->operator[]("content") = "Another blade.";
    // Taken after the edit of entry 2, so the comparisons below expect that edit to survive both
    // the replace and the undo.
    const LorebookState before = s;
    UndoManager undo;
    // The state has to be saved before apply_replace changes it; otherwise the undo would have
    // nothing older to return to.
    undo.save_state(s, "replace");
    // Entry 2 no longer holds the content its plan was made from, so it is left alone and missing
    // from the returned uids.
    EXPECT_EQ(apply_replace(s, *plan, T1), std::vector<Uid>{0});
    EXPECT_EQ(s.entries.at(0)["comment"], "Dr4gon Lord");
    EXPECT_EQ(s.entries.at(0)["key"], json::array({"dr4gon", "lord"}));
    EXPECT_EQ(s.entries.at(2), before.entries.at(2));
    // The history holds the entry as it was before the write, so one replace leaves one version
    // with the old name.
    const auto versions = entry_versions(s, 0);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0]["comment"], "Dragon Lord");
    // The undo brings back the history along with the entries, so the version added by the replace
    // is gone too.
    s = *undo.undo(s);
    EXPECT_EQ(s.entries, before.entries);
    EXPECT_TRUE(entry_versions(s, 0).empty());
}
