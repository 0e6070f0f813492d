#pragma once

#include <optional>
#include <vector>

#include "core/config/notes.h"
#include "widgets/card.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QSplitter;

namespace tw::ui {
class DarkScrolledText;
class FlatButton;
class FlatEntry;
}  // namespace tw::ui

namespace tw::app {

class AppSession;

// The Notes tab: a scratchpad of titled notes with a colour label each,
// kept in the run's settings under "notes" and, in a persistent run, in the
// profile, which is written at every change.
class NotesTab : public ui::Card {
    Q_OBJECT

public:
    NotesTab(AppSession& session, QWidget* parent);

    void _new_note();
    void _delete_note();
    void _on_note_select();
    // Stores what the fields hold into the note being edited and saves.
    void _save_current_note();
    void _set_note_color(const std::string& label);
    void _refresh_notes_list();
    void _save_notes_to_config();
    // Takes the notes of the settings again (after a profile switch).
    void reload_notes();

    const std::vector<Note>& notes() const { return _notes; }
    std::optional<int> current_note_idx() const { return _current_note_idx; }

    QListWidget* note_list() const { return _list; }
    ui::FlatEntry* title_field() const { return _title; }
    QPlainTextEdit* body_box() const;
    QLabel* note_count_label() const { return _count_label; }
    QLabel* char_count_label() const { return _chars_label; }
    QLabel* color_dot(const std::string& label) const;

private:
    void _build();
    void _load_fields(const Note& note);
    // Ends the editing: no current note, empty fields and no character count.
    void _clear_fields();
    // The selected row when it is a note, else -1.
    int _selected_row() const;
    void _update_char_count(const std::string& body);

    AppSession& _session;
    std::vector<Note> _notes;
    std::optional<int> _current_note_idx;
    bool _loading = false;  // the fields are being filled by the program, not typed
    QSplitter* _split = nullptr;
    QListWidget* _list = nullptr;
    ui::FlatEntry* _title = nullptr;
    ui::DarkScrolledText* _body = nullptr;
    std::vector<QLabel*> _dots;
    QLabel* _count_label = nullptr;
    QLabel* _chars_label = nullptr;
};

}  // namespace tw::app
