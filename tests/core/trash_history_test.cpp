// Saving the editor's fields with entry histories, the trash bin, and undo and
// redo over both: nothing is lost or duplicated by any sequence.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/editor/entry_ops.h"
#include "core/formats/project_state.h"
#include "core/helpers/undo.h"
#include "support/test_data.h"

using namespace tw;

namespace {

const std::string T1 = "2025-03-01T14:05:09.123456";
const std::string T2 = "2025-03-02T09:00:00";

LorebookState state_with(int n) {
    LorebookState s;
    for (int i = 0; i < n; ++i) {
        const Uid uid = create_entry(s);
        Entry& e = *s.entries.edit(uid);
        e["comment"] = "Entry name " + std::to_string(i);
        e["content"] = "Content " + std::to_string(i);
        e["key"] = json::array({"k" + std::to_string(i)});
    }
    return s;
}

EntryFields fields(const std::string& name, const std::string& keys, const std::string& content) {
    return EntryFields{name, keys, content};
}

// Everything of a state as plain JSON, for comparisons that do not rely on
// the shared storage.
json dump(const LorebookState& s) {
    json entries = json::object();
    s.entries.for_each([&](Uid uid, const Entry& e) { entries[std::to_string(uid)] = e; });
    json histories = json::object();
    for (const auto& [uid, list] : s.entry_history.to_map()) histories[std::to_string(uid)] = list;
    return json{{"entries", entries},
                {"next_uid", s.next_uid},
                {"trash", s.trash_bin.to_json()},
                {"histories", histories}};
}

}  // namespace

TEST(EntrySave, KeysFieldIsSplitTrimmedAndLowerCased) {
    EXPECT_EQ(parse_keys_field("Sword,  Blade of Dawn ,,"),
              (std::vector<std::string>{"sword", "blade of dawn"}));
    EXPECT_EQ(parse_keys_field(" A, b ,A,,"), (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_TRUE(parse_keys_field("").empty());
    EXPECT_EQ(parse_keys_field("ÄRGER"), (std::vector<std::string>{"ärger"}));
}

TEST(EntrySave, HistoryOnlyForNameOrContentChanges) {
    LorebookState s = state_with(1);
    // Unchanged name and content (the keys alone changed): no version.
    auto r = save_entry_fields(s, 0, fields("Entry name 0", "New, Keys", "Content 0"), T1);
    EXPECT_TRUE(r.saved);
    EXPECT_FALSE(r.history_written);
    EXPECT_EQ(s.entries.at(0)["key"], json::array({"new", "keys"}));
    EXPECT_TRUE(entry_versions(s, 0).empty());

    // Content is trimmed before the comparison and the write.
    r = save_entry_fields(s, 0, fields("Entry name 0", "new, keys", "  Content 0\n"), T1);
    EXPECT_FALSE(r.history_written);

    r = save_entry_fields(s, 0, fields("Renamed", "", " New text "), T1);
    EXPECT_TRUE(r.history_written);
    EXPECT_EQ(s.entries.at(0)["content"], "New text");
    EXPECT_EQ(s.entries.at(0)["key"], json::array());
    const auto versions = entry_versions(s, 0);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0], (json{{"comment", "Entry name 0"},
                                 {"content", "Content 0"},
                                 {"key", json::array({"new", "keys"})},
                                 {"saved_at", T1}}));

    EXPECT_FALSE(save_entry_fields(s, 99, fields("x", "", "y"), T1).saved);
}

TEST(EntrySave, TwentyVersionsAreKeptAsDeepCopies) {
    LorebookState s = state_with(1);
    for (int i = 1; i <= 21; ++i)
        save_entry_fields(s, 0, fields("Entry name 0", "", "v" + std::to_string(i)), T1);
    auto versions = entry_versions(s, 0);
    ASSERT_EQ(versions.size(), HISTORY_LIMIT);
    EXPECT_EQ(versions.front()["content"], "v1");  // "Content 0" was dropped
    EXPECT_EQ(versions.back()["content"], "v20");

    (*s.entries.edit(0))["key"].push_back("later");
    EXPECT_EQ(entry_versions(s, 0).back()["key"], json::array());
}

TEST(EntrySave, FieldsThatCannotBeShownAreSavedBackUnchanged) {
    LorebookState s;
    s.entries.set(0, json{{"comment", 42}, {"key", "Alpha, Beta"}, {"content", nullptr}, {"extra", {1, 2}}});
    s.next_uid = 1;
    const json before = s.entries.at(0);
    const EntryFields shown = entry_fields(before);
    EXPECT_EQ(shown.name, "");
    EXPECT_EQ(shown.keys, "Alpha, Beta");
    EXPECT_EQ(shown.content, "");

    const auto r = save_entry_fields(s, 0, shown, T1);
    EXPECT_TRUE(r.saved);
    EXPECT_FALSE(r.history_written);
    EXPECT_EQ(s.entries.at(0), before);

    // What the user edits is written; the rest stays.
    save_entry_fields(s, 0, fields("", "gamma", ""), T1);
    EXPECT_EQ(s.entries.at(0)["key"], json::array({"gamma"}));
    EXPECT_EQ(s.entries.at(0)["comment"], 42);
    EXPECT_TRUE(s.entries.at(0)["content"].is_null());
    save_entry_fields(s, 0, fields("Named", "gamma", "Text"), T1);
    EXPECT_EQ(s.entries.at(0)["comment"], "Named");
    ASSERT_EQ(entry_versions(s, 0).size(), 1u);
    EXPECT_EQ(entry_versions(s, 0)[0]["comment"], 42);  // the old value, as it was
}

// Saving every entry of a project with odd field types, as the editor shows
// them, writes the project back byte for byte; trash and histories included.
TEST(EntrySave, OddProjectSavesBackUnchanged) {
    auto project = parse_project_text(tw::test::read_fixture("projects/editor_odd_fields.twproj"));
    ASSERT_TRUE(project.ok()) << project.error();
    const std::string before = project_text(*project, "2026-01-01T00:00:00");
    LorebookState s = state_from_project(*project);
    for (const Uid uid : s.entries.uids()) {
        const EntryFields shown = entry_fields(s.entries.at(uid));
        EXPECT_FALSE(save_entry_fields(s, uid, shown, T1).history_written) << uid;
    }
    EXPECT_EQ(project_text(project_from_state(s), "2026-01-01T00:00:00"), before);
}

TEST(Trash, RestoreTakesANewUidAndKeepsTheHistory) {
    LorebookState s = state_with(12);
    save_entry_fields(s, 5, fields("Renamed", "k5", "Content 5"), T1);
    const json original = s.entries.at(5);

    ASSERT_EQ(move_to_trash(s, {5, 99}, T2), 1u);
    EXPECT_FALSE(s.entries.contains(5));
    EXPECT_EQ(s.entry_history.find(5), nullptr);
    const json* record = s.trash_bin.at(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ((*record)["_trashed_at"], T2);
    EXPECT_EQ((*record)["_original_uid"], 5);
    EXPECT_EQ((*record)["_history"].size(), 1u);

    const auto uid = restore_from_trash(s, 0);
    ASSERT_EQ(uid, 12);
    EXPECT_EQ(s.next_uid, 13);
    EXPECT_TRUE(s.trash_bin.empty());
    json expected = original;
    expected["uid"] = 12;
    expected["displayIndex"] = 12;
    EXPECT_EQ(s.entries.at(12), expected);
    EXPECT_EQ(entry_versions(s, 12).size(), 1u);
    EXPECT_FALSE(restore_from_trash(s, 0).has_value());
}

TEST(Trash, RecordsAreDeepCopies) {
    LorebookState s = state_with(2);
    move_to_trash(s, {0}, T1);
    const json trashed = *s.trash_bin.at(0);
    const Uid uid = *restore_from_trash(s, 0);
    (*s.entries.edit(uid))["content"] = "changed after restore";
    move_to_trash(s, {uid}, T2);
    EXPECT_EQ((*s.trash_bin.at(0))["content"], "changed after restore");
    EXPECT_EQ(trashed["content"], "Content 0");
}

TEST(Merge, KeepsOneEntryWithBothKeySetsAndTrashesTheOther) {
    LorebookState s = state_with(3);
    Entry& a = *s.entries.edit(0);
    a["key"] = json::array({"Lyra", "smuggler"});
    a["keysecondary"] = json::array({"tide"});
    a["order"] = 250;
    Entry& b = *s.entries.edit(2);
    b["key"] = "lyra vance, SMUGGLER ,  lyra ";  // one text, repeats in other case
    b["keysecondary"] = json::array();
    s.entry_history.set(2, json::array({json::object({{"comment", "old"}})}));

    ASSERT_TRUE(merge_entries(s, 0, 2, T1));
    const Entry& kept = *s.entries.find(0);
    EXPECT_EQ(kept["key"], json::array({"Lyra", "smuggler", "lyra vance"}));
    EXPECT_EQ(kept["keysecondary"], json::array({"tide"}));
    EXPECT_EQ(kept["content"], "Content 0");
    EXPECT_EQ(kept["comment"], "Entry name 0");
    EXPECT_EQ(kept["order"], 250);
    // What it held is a version; the other is in the trash with its history.
    const auto versions = entry_versions(s, 0);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0]["key"], json::array({"Lyra", "smuggler"}));
    EXPECT_EQ(versions[0]["saved_at"], T1);
    EXPECT_FALSE(s.entries.contains(2));
    ASSERT_EQ(s.trash_bin.size(), 1u);
    EXPECT_EQ((*s.trash_bin.at(0))["_original_uid"], 2);
    EXPECT_EQ((*s.trash_bin.at(0))["_history"].size(), 1u);
    EXPECT_TRUE(s.entries.contains(1));

    // Nothing happens for an entry gone or an entry merged with itself.
    const json before = dump(s);
    EXPECT_FALSE(merge_entries(s, 0, 2, T2));
    EXPECT_FALSE(merge_entries(s, 7, 1, T2));
    EXPECT_FALSE(merge_entries(s, 1, 1, T2));
    EXPECT_EQ(dump(s), before);
}

TEST(History, RestoringAVersionAddsOneOrTwoVersions) {
    LorebookState s = state_with(1);
    save_entry_fields(s, 0, fields("Entry name 0", "k0", "second"), T1);
    save_entry_fields(s, 0, fields("Entry name 0", "k0", "third"), T1);
    ASSERT_EQ(entry_versions(s, 0).size(), 2u);

    // The editor shows the stored entry: one version (the state before the restore).
    auto shown = restore_version(s, 0, 0, entry_fields(s.entries.at(0)), T2);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->content, "Content 0");
    EXPECT_EQ(s.entries.at(0)["content"], "Content 0");
    EXPECT_EQ(entry_versions(s, 0).size(), 3u);

    // The editor holds unsaved changes: they are recorded first, then the state before the restore.
    shown = restore_version(s, 0, 1, fields("Entry name 0", "k0", "typed, never saved"), T2);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(s.entries.at(0)["content"], "second");
    const auto versions = entry_versions(s, 0);
    ASSERT_EQ(versions.size(), 5u);
    EXPECT_EQ(versions[3]["content"], "Content 0");
    EXPECT_EQ(versions[4]["content"], "typed, never saved");

    EXPECT_FALSE(restore_version(s, 0, 9, entry_fields(s.entries.at(0)), T2).has_value());
}

TEST(History, TimesShowAsHoursAndDay) {
    EXPECT_EQ(short_time("2025-03-05T14:07:09.123456"), "14:07 Mar 05");
    EXPECT_EQ(short_time("2025-12-31T00:00:00"), "00:00 Dec 31");
    EXPECT_FALSE(short_time("yesterday").has_value());
    EXPECT_FALSE(short_time("2025-13-05T14:07:09").has_value());
}

TEST(TrashUndo, UndoingADeleteTakesTheRecordBackOutOfTheTrash) {
    LorebookState s = state_with(3);
    UndoManager undo;
    undo.save_state(s);
    move_to_trash(s, {1}, T1);
    s = *undo.undo(s);
    EXPECT_TRUE(s.entries.contains(1));
    EXPECT_TRUE(s.trash_bin.empty());

    s = *undo.redo(s);
    undo.save_state(s);
    const Uid uid = *restore_from_trash(s, 0);
    s = *undo.undo(s);
    EXPECT_FALSE(s.entries.contains(uid));
    EXPECT_EQ(s.trash_bin.size(), 1u);

    // Purging takes no snapshot; undo then goes back past it.
    purge_trash(s);
    EXPECT_TRUE(s.trash_bin.empty());
}

// Random sequences of the snapshotting operations with undo and redo. Each
// entry carries a serial number; after every step each live serial stands
// exactly once in the lorebook or the trash, and undo/redo bring back exactly
// the states they saved.
TEST(TrashUndo, RandomSequencesNeverLoseOrDuplicateAnEntry) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        LorebookState s;
        UndoManager undo(10);
        std::vector<json> undo_dumps, redo_dumps;  // what each stack should give back
        int serial = 0;

        auto snapshot = [&] {
            undo.save_state(s);
            undo_dumps.push_back(dump(s));
            if (undo_dumps.size() > 10) undo_dumps.erase(undo_dumps.begin());
            redo_dumps.clear();
        };
        auto pick_uid = [&]() -> std::optional<Uid> {
            const auto uids = s.entries.uids();
            if (uids.empty()) return std::nullopt;
            return uids[rng() % uids.size()];
        };

        auto serials = [&] {
            std::multiset<int> seen;
            s.entries.for_each([&](Uid, const Entry& e) { seen.insert(e["serial"].get<int>()); });
            for (const auto& r : s.trash_bin.to_json()) seen.insert(r["serial"].get<int>());
            return seen;
        };

        for (int step = 0; step < 120; ++step) {
            const std::multiset<int> before = serials();
            const int op = static_cast<int>(rng() % 8);
            switch (op) {
                case 0: {
                    snapshot();
                    const Uid uid = create_entry(s);
                    (*s.entries.edit(uid))["serial"] = serial++;
                    break;
                }
                case 1:
                    if (auto uid = pick_uid()) {
                        save_entry_fields(
                            s, *uid, fields("n" + std::to_string(step), "k", "c" + std::to_string(step)), T1);
                    }
                    break;
                case 2:
                case 3:
                    if (auto uid = pick_uid()) {
                        std::vector<Uid> batch = {*uid};
                        if (auto other = pick_uid()) batch.push_back(*other);
                        snapshot();
                        move_to_trash(s, batch, T2);
                    }
                    break;
                case 4:
                    if (!s.trash_bin.empty()) {
                        snapshot();
                        restore_from_trash(s, rng() % s.trash_bin.size());
                    }
                    break;
                case 5:
                case 6: {
                    const json current = dump(s);
                    if (auto back = undo.undo(s)) {
                        s = *back;
                        ASSERT_FALSE(undo_dumps.empty());
                        EXPECT_EQ(dump(s), undo_dumps.back());
                        undo_dumps.pop_back();
                        redo_dumps.push_back(current);
                    }
                    break;
                }
                default: {
                    const json current = dump(s);
                    if (auto again = undo.redo(s)) {
                        s = *again;
                        ASSERT_FALSE(redo_dumps.empty());
                        EXPECT_EQ(dump(s), redo_dumps.back());
                        redo_dumps.pop_back();
                        undo_dumps.push_back(current);
                    }
                    break;
                }
            }
            const std::multiset<int> seen = serials();
            // Saves, deletes and restores move entries; only new entries add one.
            if (op >= 1 && op <= 4) {
                EXPECT_EQ(seen, before) << "step " << step;
            }
            for (int v : seen) ASSERT_EQ(seen.count(v), 1u) << "serial " << v << " at step " << step;
            for (const Uid uid : s.entry_history.uids()) ASSERT_TRUE(s.entries.contains(uid));
        }
    }
}
