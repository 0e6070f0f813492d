// The activation fields as the editor reads and writes them: tolerant reads
// of what files hold, checked values, single and bulk changes with their
// history and undo, and the round trip through the project file and the
// SillyTavern V2 export.
//
// The export rows also record what SillyTavern 1.19 ("ST") stored when the
// exported world was imported through its own World Info import, and what
// its World Info editor held after opening it: every edited value below was
// stored and shown as written, of the same JSON type (numbers as numbers,
// null as null, `delayUntilRecursion` 2 as the number 2 and true as true).
// Its editor fills in what an entry lacks with the values read_field shows
// for a missing field: an entry exported without `order` and `role` (set to
// "at depth", depth 2 in this program's window) was held as order 100 and
// role 0 (system), position 4 and depth 2 as written; and it added
// `ignoreBudget` false, `outletName` "" and its own match and filter fields.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/editor/activation_fields.h"
#include "core/editor/entry_ops.h"
#include "core/formats/export_schemas.h"
#include "core/formats/project_file.h"
#include "core/helpers/undo.h"

using namespace tw;

namespace {

const std::string T1 = "2025-03-01T14:05:09";

// A SillyTavern entry as a file brings it: fields of its own the program does
// not know, and the odd types files hold.
Entry imported_entry(int i) {
    Entry e = make_default_entry();
    e["comment"] = "Entry " + std::to_string(i);
    e["content"] = "Text " + std::to_string(i);
    e["key"] = json::array({"k" + std::to_string(i)});
    e["matchPersonaDescription"] = true;  // a field the program does not know
    e["characterFilter"] = json{{"names", json::array({"Ann"})}, {"isExclude", false}};
    return e;
}

LorebookState book_of(int n) {
    LorebookState s;
    for (int i = 0; i < n; ++i) add_entry(s.entries, s.next_uid, imported_entry(i));
    return s;
}

json fields(std::initializer_list<std::pair<const char*, json>> list) {
    json out = json::object();
    for (const auto& [k, v] : list) out[k] = v;
    return out;
}

}  // namespace

TEST(ActivationRead, ToleratesWhatFilesHold) {
    struct Case {
        const char* field;
        json stored;  // discarded: the field is absent
        json shown;
        bool exact;
    };
    const json ABSENT = json::value_t::discarded;
    const std::vector<Case> cases = {
        {"order", ABSENT, 100, true},
        {"order", nullptr, 100, true},
        {"order", 5.0, 5, true},
        {"order", " 12 ", 12, true},  // SillyTavern's editor reads number texts
        {"order", 2.5, 100, false},
        {"order", "first", 100, false},
        {"order", 20000, 9999, false},  // beyond the front end's range: clamped, kept on save
        {"depth", -1, 0, false},
        {"position", "4", 4, true},
        {"position", 9, 7, false},
        {"role", nullptr, 0, true},
        {"scanDepth", nullptr, nullptr, true},
        {"scanDepth", 3, 3, true},
        {"caseSensitive", nullptr, nullptr, true},
        {"caseSensitive", false, false, true},
        {"caseSensitive", "yes", nullptr, false},
        {"constant", 1, false, false},
        {"useProbability", ABSENT, true, true},
        {"groupWeight", 0, 1, false},
        {"keysecondary", "moon, tide ,", json::array({"moon", "tide"}), true},
        {"keysecondary", json::array({"a", 3}), json::array({"a"}), false},
        {"group", 7, "", false},
        {"delayUntilRecursion", 0, false, true},  // SillyTavern's own default
        {"delayUntilRecursion", 2, 2, true},
        {"delayUntilRecursion", true, true, true},
        {"sticky", nullptr, 0, true},
    };
    for (const auto& c : cases) {
        Entry e = make_default_entry();
        if (c.stored.is_discarded()) e.erase(c.field);
        else e[c.field] = c.stored;
        const FieldRead r = read_field(e, *find_activation_field(c.field));
        EXPECT_EQ(r.value, c.shown) << c.field << " " << c.stored.dump();
        EXPECT_EQ(r.exact, c.exact) << c.field << " " << c.stored.dump();
        EXPECT_FALSE(check_field_value(c.field, r.value)) << c.field << ": the shown value must be valid";
    }
}

TEST(ActivationRead, UntouchedControlsChangeNothing) {
    Entry e = imported_entry(0);
    e["order"] = 20000;  // cannot be shown as it is
    e["keysecondary"] = json::array({"Moon"});
    json edited = read_fields(e);
    EXPECT_TRUE(changed_fields(e, edited).empty());
    // Keys differing only in case and blanks are the same keys.
    edited["keysecondary"] = json::array({" moon "});
    EXPECT_TRUE(changed_fields(e, edited).empty());
    edited["order"] = 9998;
    edited["role"] = 2;
    EXPECT_EQ(changed_fields(e, edited), fields({{"order", 9998}, {"role", 2}}));
}

TEST(ActivationValues, CommandLineTextsAreParsedAndChecked) {
    struct Case {
        const char* field;
        const char* text;
        json value;  // discarded: refused
    };
    const json REFUSED = json::value_t::discarded;
    const std::vector<Case> cases = {
        {"order", "5", 5},
        {"order", "10000", REFUSED},
        {"order", "-1", REFUSED},
        {"order", "5.5", REFUSED},
        {"position", "4", 4},
        {"position", "8", REFUSED},
        {"selectiveLogic", "and all", 3},
        {"depth", "2", 2},
        {"probability", "101", REFUSED},
        {"constant", "true", true},
        {"constant", "maybe", REFUSED},
        {"keysecondary", "A, b ,,", json::array({"a", "b"})},
        {"scanDepth", "global", nullptr},
        {"scanDepth", "1001", REFUSED},
        {"caseSensitive", "global", nullptr},
        {"matchWholeWords", "off", false},
        {"delayUntilRecursion", "3", 3},
        {"delayUntilRecursion", "true", true},
        {"group", " heroes ", "heroes"},
        {"groupWeight", "0", REFUSED},
        {"uid", "3", REFUSED},  // not an activation field
        {"content", "x", REFUSED},
    };
    for (const auto& c : cases) {
        const Result<json> r = parse_field_value(c.field, c.text);
        if (c.value.is_discarded()) {
            EXPECT_FALSE(r.ok()) << c.field << "=" << c.text;
            EXPECT_FALSE(r.error().empty());
        } else {
            ASSERT_TRUE(r.ok()) << c.field << "=" << c.text << ": " << r.error();
            EXPECT_EQ(*r, c.value) << c.field << "=" << c.text;
        }
    }
}

// Each field edited on an imported entry, saved to the project file and
// opened again, then exported as SillyTavern V2: the exported member holds
// the value as written, and the entry's other fields are untouched.
TEST(ActivationRoundTrip, EveryFieldThroughProjectFileAndExport) {
    struct Case {
        json edit;
    };
    const std::vector<Case> cases = {
        {fields({{"keysecondary", json::array({"moon", "tide"})}, {"selectiveLogic", 3}})},
        {fields({{"position", 4}, {"depth", 2}, {"role", 1}})},
        {fields({{"order", 5}, {"probability", 40}, {"useProbability", false}})},
        {fields({{"scanDepth", 7}, {"caseSensitive", true}, {"matchWholeWords", false}})},
        {fields(
            {{"group", "heroes"}, {"groupWeight", 250}, {"groupOverride", true}, {"useGroupScoring", true}})},
        {fields({{"excludeRecursion", true}, {"preventRecursion", true}, {"delayUntilRecursion", 2}})},
        {fields(
            {{"sticky", 3}, {"cooldown", 2}, {"delay", 1}, {"ignoreBudget", true}, {"automationId", "qr1"}})},
        {fields({{"constant", true}, {"disable", true}, {"position", 7}, {"outletName", "gear"}})},
        {fields({{"delayUntilRecursion", true}, {"scanDepth", nullptr}, {"caseSensitive", nullptr}})},
    };
    for (const auto& c : cases) {
        LorebookState s = book_of(2);
        const Entry before = s.entries.at(1);
        ASSERT_TRUE(set_fields(s, 1, c.edit) || changed_fields(before, c.edit).empty()) << c.edit.dump();
        EXPECT_EQ(s.entries.at(0), book_of(1).entries.at(0)) << "another entry changed";

        ProjectData p;
        p.entries = s.entries;
        p.next_uid = s.next_uid;
        auto back = parse_project_text(project_text(p, T1));
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(back->entries, s.entries) << c.edit.dump();

        const json doc = build_export_data(back->entries);
        const json& exported = doc["entries"]["1"];
        for (auto it = c.edit.begin(); it != c.edit.end(); ++it) {
            EXPECT_EQ(exported[it.key()], it.value()) << it.key();
            EXPECT_EQ(read_field(back->entries.at(1), *find_activation_field(it.key())).value, it.value());
        }
        // Everything else of the entry goes out as it came in.
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (c.edit.contains(it.key()) || it.key().front() == '_') continue;
            EXPECT_EQ(exported[it.key()], it.value()) << it.key();
        }
        EXPECT_EQ(exported["characterFilter"], before["characterFilter"]);
    }
}

TEST(ActivationSet, InvalidValuesWriteNothing) {
    LorebookState s = book_of(1);
    const Lorebook before = s.entries;
    EXPECT_FALSE(set_fields(s, 0, fields({{"order", 5}, {"probability", 150}})));
    EXPECT_FALSE(set_fields(s, 0, fields({{"content", "x"}})));
    EXPECT_FALSE(set_fields(s, 7, fields({{"order", 5}})));
    EXPECT_EQ(s.entries, before);
    // A value equal to the stored one is no change.
    EXPECT_FALSE(set_fields(s, 0, fields({{"order", 100}})));
    EXPECT_TRUE(set_fields(s, 0, fields({{"order", 1}})));
    EXPECT_TRUE(s.entries.at(0).contains("matchPersonaDescription"));
    EXPECT_TRUE(entry_versions(s, 0).empty()) << "a field change alone writes no version";
}

TEST(ActivationBulk, SetsOnlyTheGivenFieldsOfTheSelection) {
    struct Case {
        const char* name;
        BulkEdit edit;
        std::vector<Uid> selection;
        std::vector<Uid> changed;
        // Checked on every selected entry that changed.
        std::function<void(const Entry&)> check;
    };
    BulkEdit order;
    order.fields = fields({{"order", 5}, {"position", 4}, {"depth", 2}});
    BulkEdit keys;
    keys.add_keys = {"Moon", "k1"};  // k1 is already a key of entry 1
    keys.remove_keys = {"K3"};
    BulkEdit tags;
    tags.add_tags = {"hero"};
    tags.remove_tags = {"old"};
    BulkEdit same;
    same.fields = fields({{"order", 100}});
    const std::vector<Case> cases = {
        {"fields",
         order,
         {1, 3, 4},
         {1, 3, 4},
         [](const Entry& e) {
             EXPECT_EQ(e["order"], 5);
             EXPECT_EQ(e["position"], 4);
             EXPECT_EQ(e["depth"], 2);
             EXPECT_EQ(e["probability"], 100);
         }},
        {"keys",
         keys,
         {1, 3},
         {1, 3},
         [](const Entry& e) {
             EXPECT_EQ(std::count(e["key"].begin(), e["key"].end(), "moon"), 1);
             EXPECT_EQ(std::count(e["key"].begin(), e["key"].end(), "k1"), 1);
             EXPECT_EQ(std::count(e["key"].begin(), e["key"].end(), "k3"), 0);
         }},
        {"tags",
         tags,
         {0, 2},
         {0, 2},
         [](const Entry& e) { EXPECT_EQ(e["_internal_tags"], json::array({"hero"})); }},
        {"no change", same, {0, 1}, {}, nullptr},
        {"gone uids", order, {9, 2}, {2}, nullptr},
    };
    for (const auto& c : cases) {
        LorebookState s = book_of(5);
        s.entries.edit(0)->operator[]("_internal_tags") = json::array({"old"});
        const LorebookState before = s;
        UndoManager undo;
        undo.save_state(s, "bulk");
        const std::vector<Uid> changed = set_fields(s, c.selection, c.edit, T1);
        EXPECT_EQ(changed, c.changed) << c.name;
        for (Uid uid = 0; uid < 5; ++uid) {
            const bool in = std::find(changed.begin(), changed.end(), uid) != changed.end();
            EXPECT_EQ(entry_versions(s, uid).size(), in ? 1u : 0u) << c.name << " uid " << uid;
            if (!in) {
                EXPECT_EQ(s.entries.at(uid), before.entries.at(uid)) << c.name << " uid " << uid;
                continue;
            }
            const Entry& e = s.entries.at(uid);
            EXPECT_EQ(entry_versions(s, uid)[0]["content"], before.entries.at(uid)["content"]);
            EXPECT_TRUE(e.contains("matchPersonaDescription"));
            if (c.check) c.check(e);
        }
        // One undo step takes the whole edit back; redo makes it again.
        const LorebookState after = s;
        s = *undo.undo(s);
        EXPECT_EQ(s.entries, before.entries) << c.name;
        EXPECT_EQ(s.entry_history, before.entry_history) << c.name;
        s = *undo.redo(s);
        EXPECT_EQ(s.entries, after.entries) << c.name;
    }
}

TEST(ActivationBulk, AnInvalidValueWritesNothing) {
    LorebookState s = book_of(3);
    const LorebookState before = s;
    BulkEdit edit;
    edit.fields = fields({{"order", 5}, {"depth", -2}});
    edit.add_keys = {"x"};
    EXPECT_TRUE(set_fields(s, {0, 1, 2}, edit, T1).empty());
    EXPECT_EQ(s.entries, before.entries);
    EXPECT_TRUE(s.entry_history.empty());
}

// A bulk edit worked out on a copy (as a worker does) is taken over entry by
// entry; an entry changed meanwhile keeps its change.
TEST(ActivationBulk, WorkDoneOnACopyIsTakenOverUnlessTheEntryChangedSince) {
    LorebookState s = book_of(3);
    PreparedEdit p{s, s, {}};
    BulkEdit edit;
    edit.fields = fields({{"order", 5}});
    p.uids = set_fields(p.worked, {0, 1, 2}, edit, T1);
    ASSERT_EQ(p.uids.size(), 3u);
    s.entries.edit(1)->operator[]("content") = "typed meanwhile";
    EXPECT_EQ(take_over(s, p), (std::vector<Uid>{0, 2}));
    EXPECT_EQ(s.entries.at(0)["order"], 5);
    EXPECT_EQ(s.entries.at(1)["order"], 100);
    EXPECT_EQ(s.entries.at(1)["content"], "typed meanwhile");
    EXPECT_EQ(entry_versions(s, 0).size(), 1u);
    EXPECT_TRUE(entry_versions(s, 1).empty());
}
