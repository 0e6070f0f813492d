#include "core/config/notes.h"

#include "core/util/clock.h"
#include "core/util/utf8.h"

namespace tw {

const std::vector<NoteColor>& note_colors() {
    static const std::vector<NoteColor> colors = {
        {"None", "", ""},
        {"Red", "#ff4466", "🔴"},
        {"Gold", "#ffaa33", "🟡"},
        {"Green", "#44cc88", "🟢"},
        {"Blue", "#4488ff", "🔵"},
        {"Purple", "#aa66ff", "🟣"},
    };
    return colors;
}

const NoteColor* find_note_color(std::string_view label) {
    for (const NoteColor& c : note_colors())
        if (label == c.label) return &c;
    return nullptr;
}

Note make_note() {
    Note note;
    note.created = iso_now();
    return note;
}

namespace {

std::string text_or(const json& object, const char* key, const char* fallback) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

}  // namespace

std::vector<Note> notes_from_json(const json& value) {
    std::vector<Note> notes;
    if (!value.is_array()) return notes;
    notes.reserve(value.size());
    for (const json& item : value) {
        if (!item.is_object()) continue;
        Note note;
        note.title = text_or(item, "title", EMPTY_NOTE_TITLE);
        note.body = text_or(item, "body", "");
        note.color = text_or(item, "color", "None");
        note.created = text_or(item, "created", "");
        notes.push_back(std::move(note));
    }
    return notes;
}

json notes_to_json(const std::vector<Note>& notes) {
    json list = json::array();
    for (const Note& note : notes) {
        json item = json::object();
        item["title"] = note.title;
        item["body"] = note.body;
        item["color"] = note.color;
        item["created"] = note.created;
        list.push_back(std::move(item));
    }
    return list;
}

std::string stored_note_title(std::string_view typed) {
    return typed.empty() ? std::string(EMPTY_NOTE_TITLE) : std::string(typed);
}

std::string note_list_row(std::string_view color, std::string_view title) {
    const NoteColor* c = find_note_color(color);
    if (!c || !*c->mark) return std::string(title);
    std::string row = c->mark;
    row += ' ';
    row += title;
    return row;
}

std::string note_list_row(const Note& note) { return note_list_row(note.color, note.title); }

std::string note_count_text(std::size_t count) { return std::to_string(count) + " notes"; }

std::string note_char_count_text(std::string_view body) {
    std::size_t chars = 0;
    std::size_t words = 0;
    bool in_word = false;
    std::size_t pos = 0;
    while (pos < body.size()) {
        const char32_t cp = decode_utf8(body, pos);
        ++chars;
        if (is_unicode_space(cp)) {
            in_word = false;
        } else if (!in_word) {
            in_word = true;
            ++words;
        }
    }
    return std::to_string(chars) + " chars | " + std::to_string(words) + " words";
}

}  // namespace tw
