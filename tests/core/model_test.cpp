/*
 * Exercises the lorebook model and its helpers with GoogleTest: adding and reading entries, token
 * and UTF-8 handling, undo and redo, and the diff between two states. A Lorebook holds entries by
 * uid, and a Snapshot groups one with next_uid, entry histories and a trash bin. state_with builds
 * the starting states for the undo and diff tests. save_state is called before the change it
 * covers; undo and redo take the live state and return the one to put in its place. Copies share
 * entries until one side writes, so several tests check that the other side stays as it was.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/editor/entry_ops.h"
#include "core/helpers/tokens.h"
#include "core/helpers/undo.h"
#include "core/model/entry.h"
#include "core/model/lorebook.h"
#include "core/util/utf8.h"

using namespace tw;

// add_entry takes next_uid by reference, returns its current value and moves it on by one: two
// calls from 0 give 0 and 1 and leave 2.
TEST(EntryModel, FreshRunHandsOutDenseUidsFromZero) {
    Lorebook book;
    Uid next_uid = 0;
    EXPECT_EQ(add_entry(book, next_uid, make_default_entry()), 0);
    EXPECT_EQ(add_entry(book, next_uid, make_default_entry()), 1);
    EXPECT_EQ(next_uid, 2);
    EXPECT_EQ(book.at(0)["uid"], 0);
    EXPECT_EQ(book.at(0)["displayIndex"], 0);
    EXPECT_EQ(book.at(1)["displayIndex"], 1);
    // A default entry has no uid, so add_entry has to put that key in front rather than append it.
    EXPECT_EQ(book.at(1).begin().key(), "uid");
}

TEST(EntryModel, FileRecordKeepsUnknownFieldsAndOrderButTakesNextUid) {
    Lorebook book;
    Uid next_uid = 5;
    // The record brings uid 57, which must give way to next_uid. The value is overwritten where it
    // stands, second in the record, while the missing displayIndex is appended at the end.
    Entry e = json::parse(R"({"zeta":1,"uid":57,"key":["a"],"content":"x","customThing":{"n":[1,2]}})");
    const Uid uid = add_entry(book, next_uid, e);
    EXPECT_EQ(uid, 5);
    const Entry& stored = book.at(5);
    std::vector<std::string> keys;
    for (auto it = stored.begin(); it != stored.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"zeta", "uid", "key", "content", "customThing", "displayIndex"}));
    EXPECT_EQ(stored["uid"], 5);
    EXPECT_EQ(stored["customThing"]["n"][1], 2);
}

TEST(EntryModel, DefaultsAndTolerantReaders) {
    const Entry& d = DEFAULT_ENTRY();
    EXPECT_FALSE(d.contains("uid"));
    EXPECT_FALSE(d.contains("_enabled"));
    EXPECT_FALSE(d.contains("_trigger_pct"));
    EXPECT_EQ(d["order"], 100);
    EXPECT_EQ(d["_provenance"]["is_ai_generated"], false);
    EXPECT_EQ(INTERNAL_TAGS.size(), 12u);
    EXPECT_EQ(CONTENT_WARNINGS.size(), 5u);

    // key may be one string instead of an array: it is split at commas, the parts are trimmed and
    // empty ones dropped. The absent _enabled and _trigger_pct read as true and 100, and the empty
    // comment makes the name fall back to the uid passed in, here 7.
    Entry e = json::parse(R"({"key":"a, b ,, c","comment":""})");
    EXPECT_EQ(entry_keys(e), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(entry_enabled(e));
    EXPECT_EQ(entry_trigger_pct(e), 100);
    EXPECT_EQ(entry_display_name(e, 7), "Entry 7");
}

TEST(Tokens, EstimateCountsCodePoints) {
    EXPECT_EQ(estimate_tokens(""), 0);
    // Three characters already cost one token, while a ninth adds nothing to the 2 that eight
    // cost.
    EXPECT_EQ(estimate_tokens("abc"), 1);
    EXPECT_EQ(estimate_tokens("abcdefgh"), 2);
    EXPECT_EQ(estimate_tokens("abcdefghi"), 2);
    EXPECT_EQ(estimate_tokens("ééééééé\xC3\xA9"), 2);  // 8 code points, 16 bytes
    // Counted eight bytes at a time: every length and offset agrees with a
    // byte-by-byte count, across one-, two-, three- and four-byte characters.
    const std::string mixed = "aé€😀bß\x80\xFFz, Mara’s café 🗑️ x";
    // Pieces may open with continuation bytes or stop inside a character, and length 0 is tried at
    // each offset too.
    for (std::size_t from = 0; from < mixed.size(); ++from)
        for (std::size_t len = 0; from + len <= mixed.size(); ++len) {
            const std::string_view piece = std::string_view(mixed).substr(from, len);
            std::size_t expected = 0;
            // A byte counts unless its top two bits are 10, the mark of a UTF-8 continuation byte.
            // So the stray \x80 in the text adds nothing and the \xFF adds one.
            for (const unsigned char c : piece) expected += (c & 0xC0) != 0x80;
            ASSERT_EQ(codepoint_count(piece), expected) << from << "+" << len;
        }
}

TEST(Utf8, InvalidBytesBecomeReplacementAndCaseIsUnicode) {
    // The literals are split because a hex escape takes every hex digit that follows: unsplit, the
    // b would be read as part of the escape.
    EXPECT_EQ(make_valid_utf8("a\xFF"
                              "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(make_valid_utf8("\xC3"), "\xEF\xBF\xBD");
    // ASCII is skipped eight bytes at a time: a bad or good sequence is found
    // at every offset, also one cut by the end or straddling an eight-byte step.
    for (std::size_t at = 0; at < 20; ++at) {
        // The same run stands before and after the sequence. With at = 0 the sequence is alone,
        // and with at = 7 a two-byte character has one byte on each side of the first eight-byte
        // step.
        const std::string ascii(at, 'a');
        EXPECT_TRUE(is_ascii(ascii));
        EXPECT_TRUE(is_valid_utf8(ascii + "\xC3\xA9" + ascii)) << at;
        EXPECT_FALSE(is_ascii(ascii + "\xC3\xA9" + ascii)) << at;
        EXPECT_FALSE(is_valid_utf8(ascii + "\xFF" + ascii)) << at;
        EXPECT_FALSE(is_valid_utf8(ascii + "\xC3")) << at;
        // Two bytes of a three-byte character: with at = 0 the text ends there, otherwise an ASCII
        // letter stands where the third byte belongs.
        EXPECT_FALSE(is_valid_utf8(ascii + "\xE2\x82" + ascii)) << at;
    }
    EXPECT_EQ(utf8_lower("ÉLAN Ωmega"), "élan ωmega");
    // The buffer forms give utf8_lower's result, through one reused buffer
    // that grows and shrinks: ASCII runs across the eight-byte steps,
    // capitals of every width, an invalid byte.
    std::string reused;
    // The first text fills four eight-byte steps exactly, the third has its bad byte eighth, and
    // the empty one comes last so that leftovers of a longer result would show.
    for (const std::string& text : {std::string("THE RED KEEP AND THE NORTH TOWER"),
                                    std::string("Ab\xC3\x89"
                                                "Cd ÉLAN Ωmega \xF0\x90\x90\x80 Ǆ"),
                                    std::string("ABCDEFG\xFFHIJKLMNOP\xC3"), std::string()}) {
        utf8_lower_into(text, reused);
        EXPECT_EQ(reused, utf8_lower(text)) << text;
        std::string buf;
        EXPECT_EQ(std::string_view(buf.data(), utf8_lower_to(buf, text)), utf8_lower(text)) << text;
    }
    // Positions and lengths count code points, not bytes: the prefix of 2 is three bytes long, and
    // the arguments 1 and 3 mean a start and a count.
    EXPECT_EQ(utf8_prefix("héllo", 2), "hé");
    EXPECT_EQ(utf8_substr("héllo", 1, 3), "éll");
    EXPECT_EQ(trim("\u00a0 hi \n"), "hi");
}

namespace {
// Gives uids 0 to n-1 with the contents "entry 0", "entry 1" and so on, and leaves next_uid at n.
// Tests rely on the uid and the number in the content being equal.
Snapshot state_with(int n) {
    Snapshot s;
    for (int i = 0; i < n; ++i) {
        Entry e = make_default_entry();
        e["content"] = "entry " + std::to_string(i);
        add_entry(s.entries, s.next_uid, e);
    }
    return s;
}
}  // namespace

TEST(Undo, BoundDropsOldestSnapshot) {
    UndoManager undo;
    Snapshot live;
    // Round i saves a state of i entries before adding one, so the 51 saves hold 0 to 50 entries.
    for (int i = 0; i < 51; ++i) {
        undo.save_state(live);
        add_entry(live.entries, live.next_uid, make_default_entry());
    }
    int undone = 0;
    // undo returns an empty optional once no snapshot is left, which ends the loop.
    while (auto s = undo.undo(live)) {
        live = *s;
        ++undone;
    }
    EXPECT_EQ(undone, 50);
    // The first snapshot (empty lorebook) is gone: the oldest left has one entry.
    EXPECT_EQ(live.entries.size(), 1u);
}

TEST(Undo, NewSnapshotEmptiesRedoAndUndoRedoRoundTrips) {
    UndoManager undo;
    Snapshot live = state_with(3);
    const Snapshot before = live;
    undo.save_state(live);
    // The live uids go from {0,1,2} to {0,2} to {0}, with a snapshot taken before each step. One
    // undo must give {0,2}, and the redo {0} again.
    live.entries.erase(1);
    undo.save_state(live);
    live.entries.erase(2);

    auto a = undo.undo(live);
    ASSERT_TRUE(a);
    auto after_undo = *a;
    auto r = undo.redo(after_undo);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->entries, live.entries);
    EXPECT_EQ(r->next_uid, live.next_uid);

    live = *undo.undo(*r);
    live = *undo.undo(live);
    EXPECT_EQ(live.entries, before.entries);
    // Two undone steps are waiting to be redone here, so the empty redo below can only come from
    // this save.
    undo.save_state(live);
    EXPECT_FALSE(undo.redo(live));
}

TEST(Undo, SnapshotsShareUnchangedEntriesButNeverSeeLiveChanges) {
    UndoManager undo;
    Snapshot live = state_with(200);
    undo.save_state(live);
    Snapshot copy = live;
    EXPECT_TRUE(copy.entries.shares_entry_with(live.entries, 10));

    (*live.entries.edit(10))["content"] = "changed";
    live.entries.set(199, json::object({{"content", "replaced"}}));
    live.entries.erase(3);
    add_entry(live.entries, live.next_uid, make_default_entry());

    // Entry 11 stays shared although its neighbour 10 was written: a write separates single
    // entries, not the whole book.
    EXPECT_TRUE(copy.entries.shares_entry_with(live.entries, 11));
    EXPECT_FALSE(copy.entries.shares_entry_with(live.entries, 10));
    auto s = undo.undo(live);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->entries.at(10)["content"], "entry 10");
    EXPECT_EQ(s->entries.at(199)["content"], "entry 199");
    EXPECT_TRUE(s->entries.contains(3));
    // The live book also has 200 entries after one erase and one add, so the size alone proves
    // little; uid 3 and next_uid tell the two states apart.
    EXPECT_EQ(s->entries.size(), 200u);
    EXPECT_EQ(s->next_uid, 200);
    EXPECT_EQ(live.entries.at(10)["content"], "changed");
}

TEST(Lorebook, InsertionOrderSurvivesOutOfOrderUids) {
    Lorebook book;
    for (Uid u : {5, 2, 9, 1}) book.set(u, json::object({{"n", u}}));
    EXPECT_EQ(book.uids(), (std::vector<Uid>{5, 2, 9, 1}));
    // Storing under a uid already present replaces the value but keeps its place in the order.
    book.set(2, json::object({{"n", 22}}));
    EXPECT_EQ(book.uids(), (std::vector<Uid>{5, 2, 9, 1}));
    EXPECT_EQ(book.at(2)["n"], 22);
    EXPECT_EQ(book.max_uid(), 9);
    EXPECT_TRUE(book.erase(9));
    EXPECT_EQ(book.uids(), (std::vector<Uid>{5, 2, 1}));
    EXPECT_EQ(book.find(9), nullptr);
}

TEST(Lorebook, ManyChunksLookupAfterErase) {
    Lorebook book;
    Uid next = 0;
    for (int i = 0; i < 500; ++i) add_entry(book, next, make_default_entry());
    for (Uid u = 0; u < 500; u += 3) EXPECT_TRUE(book.erase(u));
    for (Uid u = 0; u < 500; ++u) EXPECT_EQ(book.contains(u), u % 3 != 0) << u;
    // Erased uids are not handed out again: next is still 500 after 167 erasures.
    add_entry(book, next, make_default_entry());
    EXPECT_TRUE(book.contains(500));
}

TEST(Lorebook, StampListsGoStaleOnEveryChangeButNotOnCopy) {
    Lorebook book;
    for (Uid uid = 0; uid < 3; ++uid) book.set(uid, Entry::object());
    const auto taken = book.stamps();
    ASSERT_EQ(taken.size(), 3u);
    const Lorebook copy = book;
    EXPECT_TRUE(copy.has_stamps(taken));

    // A change counts even when the value ends up equal: "store" puts an empty object over an
    // empty object, and "edit" only asks for write access.
    const std::vector<std::pair<const char*, std::function<void(Lorebook&)>>> changes = {
        {"store", [](Lorebook& b) { b.set(1, Entry::object()); }},
        {"edit", [](Lorebook& b) { b.edit(2); }},
        {"add", [](Lorebook& b) { b.set(7, Entry::object()); }},
        {"erase", [](Lorebook& b) { b.erase(0); }},
    };
    for (const auto& [what, change] : changes) {
        // Each change gets its own copy, so the original must keep matching the stamps throughout.
        Lorebook changed = book;
        change(changed);
        EXPECT_FALSE(changed.has_stamps(taken)) << what;
        EXPECT_TRUE(book.has_stamps(taken)) << what;
    }
}

TEST(Undo, StepLabelsMoveBetweenTheStacks) {
    UndoManager undo;
    Snapshot live = state_with(2);
    EXPECT_EQ(undo.undo_label(), "");
    // The label names the change about to follow. It sits with the saved state, moves to the redo
    // side on undo and comes back on redo.
    undo.save_state(live, "Delete entry");
    live.entries.erase(0);
    undo.save_state(live, "Crawl");
    add_entry(live.entries, live.next_uid, make_default_entry());
    EXPECT_EQ(undo.undo_label(), "Crawl");
    live = *undo.undo(live);
    EXPECT_EQ(undo.undo_label(), "Delete entry");
    EXPECT_EQ(undo.redo_label(), "Crawl");
    live = *undo.redo(live);
    EXPECT_EQ(undo.undo_label(), "Crawl");
    EXPECT_EQ(undo.redo_label(), "");
}

// What a change did, as the views are told of it: each row edits a copy of a
// 200-entry state (four chunks) and names the uids it must report.
TEST(LoreDiff, NamesExactlyWhatTheEditTouched) {
    // The uid lists and the three flags are what diff_lore must report for the edit.
    struct Case {
        const char* what;
        std::function<void(Snapshot&)> edit;
        std::vector<Uid> added, changed, removed;
        bool next_uid, trash, history;
    };
    const std::vector<Case> cases = {
        {"nothing", [](Snapshot&) {}, {}, {}, {}, false, false, false},
        {"an entry handed out for writing but left as it was",
         [](Snapshot& s) { (void)s.entries.edit(70); }, {}, {}, {}, false, false, false},
        {"one content changed", [](Snapshot& s) { (*s.entries.edit(70))["content"] = "x"; }, {}, {70}, {}, false,
         false, false},
        {"an entry stored again with a new value",
         [](Snapshot& s) { s.entries.set(199, json::object({{"content", "new"}})); }, {}, {199}, {}, false, false,
         false},
        {"added at the end", [](Snapshot& s) { add_entry(s.entries, s.next_uid, make_default_entry()); }, {200}, {},
         {}, true, false, false},
        {"added below the others", [](Snapshot& s) { s.entries.set(-5, make_default_entry()); }, {-5}, {}, {},
         false, false, false},
        {"two removed in different chunks",
         [](Snapshot& s) {
             s.entries.erase(3);
             s.entries.erase(150);
         },
         {}, {}, {3, 150}, false, false, false},
        {"all cleared",
         [](Snapshot& s) {
             // The removed list stays empty in this row; the loop below fills in all 200 uids.
             s.entries.clear();
             s.next_uid = 0;
         },
         {}, {}, {}, true, false, false},
        {"moved to the trash with its history",
         [](Snapshot& s) {
             // The history is written and then leaves with the entry, so against the base no
             // history change is expected, only the trash.
             s.entry_history.set(4, json::array({json::object()}));
             (void)move_to_trash(s, {4}, "now");
         },
         {}, {}, {4}, false, true, false},
        {"a history version written", [](Snapshot& s) { s.entry_history.set(9, json::array({json::object()})); },
         {}, {}, {}, false, false, true},
        {"a trashed entry purged",
         [](Snapshot& s) {
             // One record is pushed and taken out again, and the trash flag is still expected.
             s.trash_bin.push_back(json::object());
             (void)s.trash_bin.take(0);
         },
         {}, {}, {}, false, true, false},
    };
    const Snapshot base = state_with(200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Snapshot after = base;
        c.edit(after);
        const LoreDiff d = diff_lore(base, after);
        EXPECT_EQ(d.entries.added, c.added);
        EXPECT_EQ(d.entries.changed, c.changed);
        // The full uid list comes from base, which is built after the table. The row is found by
        // its text, so renaming "all cleared" there means renaming it here.
        std::vector<Uid> removed = c.removed;
        if (std::string(c.what) == "all cleared") removed = base.entries.uids();
        EXPECT_EQ(d.entries.removed, removed);
        EXPECT_EQ(d.next_uid, c.next_uid);
        EXPECT_EQ(d.trash, c.trash);
        EXPECT_EQ(d.history, c.history);
    }
}

TEST(LoreDiff, BooksBuiltApartCompareByValue) {
    Snapshot a = state_with(100);
    Snapshot b = state_with(100);  // equal values, no shared storage
    EXPECT_TRUE(diff_lore(a, b).empty());
    (*b.entries.edit(99))["content"] = "other";
    // One write in a separately built book must name that uid alone; the 99 equal entries must not
    // be reported for lying in other storage.
    EXPECT_EQ(diff_lore(a, b).entries.changed, std::vector<Uid>{99});
}
