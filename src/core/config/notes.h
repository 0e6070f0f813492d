#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json_io.h"

namespace tw {

// One colour label of a note: its name, the colour of its dot ("" for the
// dim text colour of the theme) and the mark shown before the title in the
// list ("" for none).
struct NoteColor {
    const char* label;
    const char* dot;
    const char* mark;
};

// The six labels in the order of their dots: None, Red, Gold, Green, Blue,
// Purple.
const std::vector<NoteColor>& note_colors();
// The label with that exact name, or nullptr.
const NoteColor* find_note_color(std::string_view label);

inline constexpr const char* NEW_NOTE_TITLE = "Untitled Note";
inline constexpr const char* EMPTY_NOTE_TITLE = "Untitled";

// A note of the profile, fields in their stored order.
struct Note {
    std::string title = NEW_NOTE_TITLE;
    std::string body;
    std::string color = "None";
    std::string created;

    bool operator==(const Note&) const = default;
};

// A new note created now ("Untitled Note", empty, "None").
Note make_note();

// The notes kept under `notes` in the profile and the settings. Anything that is
// not a list gives no notes; list items that are not objects are skipped; a
// field missing or not text takes its default (an unknown colour label is
// kept as written and shown as "None"). Texts are kept byte for byte.
std::vector<Note> notes_from_json(const json& value);
json notes_to_json(const std::vector<Note>& notes);

// The title a note is stored with when its field holds `typed`.
std::string stored_note_title(std::string_view typed);
// A list row: the label's mark, a blank and the title; the title alone for
// "None" or an unknown label.
std::string note_list_row(const Note& note);
std::string note_list_row(std::string_view color, std::string_view title);
// "N notes" (also for one).
std::string note_count_text(std::size_t count);
// "N chars | M words": code points and blank-separated words of `body`.
std::string note_char_count_text(std::string_view body);

}  // namespace tw
