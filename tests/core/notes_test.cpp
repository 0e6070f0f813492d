/*
 * Covers how notes are stored, read back and shown. A Note holds title, body, color and created,
 * and notes_to_json and notes_from_json turn lists of them into the JSON kept in a profile. The
 * round trip goes through Settings and ProfileManager to a file in a temporary home and back
 * through a second manager. The other tests check tolerant reading, defaults, the list and count
 * texts and the color table.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/config/app_config.h"
#include "core/config/notes.h"
#include "core/config/profile_manager.h"
#include "core/util/json_io.h"
#include "support/temp_home.h"

using namespace tw;

namespace {

// Texts that have broken note stores before: very long, right-to-left marks
// mixed into left-to-right text, joined emoji, quotes, back-slashes, control
// characters and line endings of every kind.
std::vector<Note> hostile_notes() {
    // Each line is 11 code points but 12 bytes, as Ω takes two, so the body is 12,000 bytes long.
    std::string long_body;
    for (int i = 0; i < 1000; ++i) long_body += "Ωmega line\n";  // 11,000 code points
    // The explicit length 10 keeps the text after the NUL, where a plain literal would end.
    // "Mauve" is not in the color table and must still come back unchanged, as must the empty
    // fields.
    return {
        {"\u202Eevil\u202C title \u200F\u05D0\u05D1", "שלום world \u200E\u061C mixed", "Red",
         "2026-12-15T08:30:00"},
        {"👩‍👩‍👧‍👦 family 🏳️‍🌈", "🧙🏽‍♀️ skin tone\r\nCRLF\rCR\ttab",
         "Purple", "2026-12-15T08:31:00"},
        {"\"quotes\" \\back\\slash /slash", std::string("nul\0inside", 10), "Blue", ""},
        {"long", long_body, "Mauve", "2026-12-15T08:32:00"},
        {"", "", "None", ""},
    };
}

}  // namespace

// Notes written into the profile come back byte for byte from the file, in
// creation order, through the same load as a start of the program.
TEST(NotesTest, RoundTripThroughTheProfileFileKeepsHostileText) {
    test::TempHome home;
    ProfileManager pm(home.settings_dir());
    pm.set_ephemeral_mode(false);
    ASSERT_TRUE(pm.create_profile("Ana").ok());
    ASSERT_TRUE(pm.load_profile("Ana").ok());

    const std::vector<Note> notes = hostile_notes();
    Settings settings = load_settings(true, &*pm.load_profile("Ana"));
    settings.notes = notes_to_json(notes);
    ASSERT_TRUE(write_setting(settings, SettingsField::Notes, pm, true, std::string("Ana")).ok());

    // The file itself is plain ASCII (non-ASCII written as \u escapes).
    const std::string raw = test::slurp(home.settings_dir() / "profiles" / "Ana.json");
    // unsigned char matters: where plain char is signed, bytes from 0x80 up would be negative and
    // pass the test.
    for (unsigned char c : raw) ASSERT_LT(c, 0x80);

    // A second manager has to read the file, so nothing can come from what the first one holds in
    // memory.
    ProfileManager fresh(home.settings_dir());
    fresh.set_ephemeral_mode(false);
    auto loaded = fresh.load_profile("Ana");
    ASSERT_TRUE(loaded.ok());
    const json profile = fresh.get_current_profile();
    EXPECT_EQ(Settings::from_profile(profile).note_list(), notes);
}

TEST(NotesTest, MalformedStoresGiveWhatCanBeRead) {
    // Null, a string and a lone object are not arrays, so each gives an empty list, even though
    // the object looks like a note.
    EXPECT_TRUE(notes_from_json(json()).empty());
    EXPECT_TRUE(notes_from_json(json("notes")).empty());
    EXPECT_TRUE(notes_from_json(json::object({{"title", "x"}})).empty());

    // Of the seven items the four that are not objects are skipped. In the others a missing field
    // and one of the wrong type are treated alike: title 7 becomes "Untitled" and color false
    // becomes "None". The extra field is dropped.
    const json mixed = json::parse(R"([
        3, "text", null, [],
        {"title": 7, "body": ["x"], "color": false},
        {"body": "only a body"},
        {"title": "Kept", "body": "b", "color": "Gold", "created": "c", "extra": 1}
    ])");
    const std::vector<Note> notes = notes_from_json(mixed);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0], (Note{"Untitled", "", "None", ""}));
    EXPECT_EQ(notes[1], (Note{"Untitled", "only a body", "None", ""}));
    EXPECT_EQ(notes[2], (Note{"Kept", "b", "Gold", "c"}));
    // Field order of the stored record.
    EXPECT_EQ(notes_to_json({notes[2]}).dump(),
              R"([{"title":"Kept","body":"b","color":"Gold","created":"c"}])");
}

TEST(NotesTest, NewNoteDefaults) {
    const Note note = make_note();
    EXPECT_EQ(note.title, "Untitled Note");
    EXPECT_EQ(note.body, "");
    EXPECT_EQ(note.color, "None");
    // Index 10 is the T between date and time, as in 2026-12-15T08:30:00. The size check guards
    // the index, and a shorter text yields '?' and fails.
    EXPECT_EQ(note.created.size() >= 19 ? note.created[10] : '?', 'T');
    EXPECT_EQ(stored_note_title(""), "Untitled");
    // Only an empty title is replaced; a single space stays as it is.
    EXPECT_EQ(stored_note_title(" "), " ");
}

TEST(NotesTest, ListRowsAndCounts) {
    struct Row {
        const char* color;
        const char* title;
        const char* row;
    };
    // Labels match by exact case, and "None" or an unknown label gives the bare title. With an
    // empty title the dot and its space remain.
    for (const Row& r : std::vector<Row>{{"None", "Plain", "Plain"},
                                         {"Red", "Villains", "🔴 Villains"},
                                         {"Gold", "Treasure", "🟡 Treasure"},
                                         {"Green", "Forests", "🟢 Forests"},
                                         {"Blue", "Seas", "🔵 Seas"},
                                         {"Purple", "Magic", "🟣 Magic"},
                                         {"blue", "Case matters", "Case matters"},
                                         {"Mauve", "Unknown label", "Unknown label"},
                                         {"Blue", "", "🔵 "}})
        EXPECT_EQ(note_list_row(r.color, r.title), r.row) << r.color << " " << r.title;

    EXPECT_EQ(note_count_text(0), "0 notes");
    EXPECT_EQ(note_count_text(1), "1 notes");
    EXPECT_EQ(note_count_text(12), "12 notes");

    struct Count {
        std::string body;
        const char* text;
    };
    // Characters are code points, white space included: the family emoji is three people and two
    // joiners, so with "Ωmega " it makes 11. Words split at any run of white space, the no-break
    // space too.
    for (const Count& c : std::vector<Count>{{"", "0 chars | 0 words"},
                                             {"abcd efgh", "9 chars | 2 words"},
                                             {"  lead  and trail \n", "19 chars | 3 words"},
                                             {"one\ntwo\tthree\u00A0four", "18 chars | 4 words"},
                                             {"Ωmega 👩‍👩‍👧", "11 chars | 2 words"},
                                             {"\u05D0\u200F \u05D1", "4 chars | 2 words"}})
        EXPECT_EQ(note_char_count_text(c.body), c.text) << c.body;
}

TEST(NotesTest, ColorTableOrderAndLookup) {
    std::string labels;
    for (const NoteColor& c : note_colors()) labels += std::string(c.label) + ",";
    EXPECT_EQ(labels, "None,Red,Gold,Green,Blue,Purple,");
    // ASSERT stops here on a null result, before the next line dereferences it.
    ASSERT_NE(find_note_color("Green"), nullptr);
    EXPECT_STREQ(find_note_color("Green")->dot, "#44cc88");
    EXPECT_EQ(find_note_color("green"), nullptr);
}
