#include "app/tabs/notes/notes_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/session/app_session.h"
#include "app/session/settings_object.h"
#include "core/util/utf8.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/flat_button.h"
#include "widgets/flat_entry.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {

// Longest title shown in a list row; the row elides long before that, and
// shaping a 10,000-character title at every repaint would cost for nothing.
constexpr std::size_t ROW_TITLE_CHARS = 200;
// Longest title quoted in the delete question.
constexpr std::size_t QUESTION_TITLE_CHARS = 60;

QString qs(const std::string& text) { return QString::fromStdString(text); }

QString row_text(const std::string& color, const std::string& title) {
    return qs(note_list_row(color, utf8_prefix(title, ROW_TITLE_CHARS)));
}

QLabel* dim_label(QWidget* parent, const QString& text, const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(Theme::FG_DIM)));
    return label;
}

// A colour dot of the label row: runs `on_click` on a left press.
class NoteDot : public QLabel {
public:
    NoteDot(QWidget* parent, std::function<void()> on_click)
        : QLabel(parent), _on_click(std::move(on_click)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && _on_click) _on_click();
        QLabel::mousePressEvent(event);
    }

private:
    std::function<void()> _on_click;
};

}  // namespace

NotesTab::NotesTab(AppSession& session, QWidget* parent) : ui::Card(parent, 16), _session(session) {
    setObjectName(QStringLiteral("tabFrame_notes"));
    _build();
    reload_notes();
    connect(&_session, &AppSession::config_changed, this, [this] { reload_notes(); });
}

QPlainTextEdit* NotesTab::body_box() const { return _body->text(); }

QLabel* NotesTab::color_dot(const std::string& label) const {
    const auto& colors = note_colors();
    for (std::size_t i = 0; i < colors.size(); ++i)
        if (label == colors[i].label) return _dots[i];
    return nullptr;
}

void NotesTab::_build() {
    QVBoxLayout* layout = vbox();
    layout->setSpacing(0);
    auto* header = new QLabel(QStringLiteral("📝 Notes"), this);
    header->setObjectName(QStringLiteral("notesHeader"));
    header->setFont(Theme::FONT_HEADING);
    header->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(Theme::ACCENT)));
    layout->addWidget(header);
    layout->addSpacing(8);

    _split = new QSplitter(Qt::Horizontal, this);
    _split->setObjectName(QStringLiteral("notesSplit"));
    _split->setHandleWidth(4);
    _split->setChildrenCollapsible(false);
    _split->setStyleSheet(
        QStringLiteral("QSplitter::handle { background: %1; }").arg(Theme::hex(Theme::BORDER)));
    layout->addWidget(_split, 1);

    // Left: the buttons and the list.
    auto* left = new QWidget(_split);
    left->setObjectName(QStringLiteral("notesLeft"));
    left->setMinimumWidth(200);
    auto* left_col = new QVBoxLayout(left);
    left_col->setContentsMargins(0, 0, 6, 0);
    left_col->setSpacing(4);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(4);
    auto* add = new ui::FlatButton(
        left, QStringLiteral("+ New Note"), [this] { _new_note(); }, false, 100, 26);
    add->setObjectName(QStringLiteral("newNoteButton"));
    auto* del = new ui::FlatButton(
        left, QStringLiteral("🗑 Delete"), [this] { _delete_note(); }, false, 95, 26);
    del->setObjectName(QStringLiteral("deleteNoteButton"));
    buttons->addWidget(add);
    buttons->addWidget(del);
    buttons->addStretch(1);
    left_col->addLayout(buttons);
    _list = new QListWidget(left);
    _list->setObjectName(QStringLiteral("noteList"));
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    _list->setFont(Theme::FONT);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _list->setTextElideMode(Qt::ElideRight);
    _list->setUniformItemSizes(true);
    _list->setWordWrap(false);
    _list->setStyleSheet(
        QStringLiteral("QListWidget { background: %1; color: %2; border: none; outline: none; }"
                       " QListWidget::item { padding: 2px 4px; }"
                       " QListWidget::item:selected { background: %3; color: %4; }")
            .arg(Theme::hex(Theme::BG_INPUT), Theme::hex(Theme::FG), Theme::hex(Theme::ACCENT),
                 Theme::hex(Theme::BG)));
    left_col->addWidget(_list, 1);
    connect(_list, &QListWidget::itemSelectionChanged, this, [this] { _on_note_select(); });

    // Right: title, label, body, counts.
    auto* right = new QWidget(_split);
    right->setObjectName(QStringLiteral("notesRight"));
    auto* right_col = new QVBoxLayout(right);
    right_col->setContentsMargins(10, 0, 0, 0);
    right_col->setSpacing(6);

    auto* title_row = new QHBoxLayout();
    title_row->setSpacing(6);
    title_row->addWidget(dim_label(right, QStringLiteral("Title:"), Theme::FONT_SM));
    _title = new ui::FlatEntry(right, QStringLiteral("Note title..."));
    _title->setObjectName(QStringLiteral("noteTitle"));
    _title->setMinimumWidth(QFontMetrics(_title->font()).averageCharWidth() * 20);
    title_row->addWidget(_title, 1);
    right_col->addLayout(title_row);
    connect(_title, &QLineEdit::textEdited, this, [this] { _save_current_note(); });

    auto* label_row = new QHBoxLayout();
    label_row->setSpacing(3);
    label_row->addWidget(dim_label(right, QStringLiteral("Label:"), Theme::FONT_SM));
    label_row->addSpacing(3);
    for (const NoteColor& c : note_colors()) {
        const std::string name = c.label;
        auto* dot = new NoteDot(right, [this, name] { _set_note_color(name); });
        dot->setObjectName(QStringLiteral("noteDot_%1").arg(c.label));
        dot->setText(QStringLiteral("●"));
        dot->setFont(Theme::FONT_HEADING);
        dot->setCursor(Qt::PointingHandCursor);
        dot->setToolTip(QString::fromUtf8(c.label));
        const QString color = *c.dot ? QString::fromUtf8(c.dot) : Theme::hex(Theme::FG_DIM);
        dot->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
        _dots.push_back(dot);
        label_row->addWidget(dot);
    }
    label_row->addStretch(1);
    right_col->addLayout(label_row);

    _body = new ui::DarkScrolledText(right, 20, Theme::FONT);
    _body->setObjectName(QStringLiteral("noteBody"));
    right_col->addWidget(_body, 1);
    connect(_body->text(), &QPlainTextEdit::textChanged, this, [this] {
        if (!_loading) _save_current_note();
    });

    auto* footer = new QHBoxLayout();
    _count_label = dim_label(right, QString(), Theme::FONT_XS);
    _count_label->setObjectName(QStringLiteral("noteCount"));
    _chars_label = dim_label(right, QString(), Theme::FONT_XS);
    _chars_label->setObjectName(QStringLiteral("noteChars"));
    footer->addWidget(_count_label);
    footer->addStretch(1);
    footer->addWidget(_chars_label);
    right_col->addLayout(footer);

    _split->addWidget(left);
    _split->addWidget(right);
    _split->setStretchFactor(0, 0);
    _split->setStretchFactor(1, 1);
    _split->setSizes({200, 600});
}

void NotesTab::reload_notes() {
    _notes = _session.settings_values().note_list();
    _clear_fields();
    _refresh_notes_list();
}

void NotesTab::_clear_fields() {
    _current_note_idx.reset();
    _loading = true;
    _title->set_value(QString());
    _body->set(QString());
    _loading = false;
    _chars_label->clear();
}

int NotesTab::_selected_row() const {
    const QList<QListWidgetItem*> selected = _list->selectedItems();
    if (selected.isEmpty()) return -1;
    const int row = _list->row(selected.first());
    return row < static_cast<int>(_notes.size()) ? row : -1;
}

void NotesTab::_refresh_notes_list() {
    const QSignalBlocker block(_list);
    _list->clear();
    for (const Note& note : _notes) _list->addItem(row_text(note.color, note.title));
    _count_label->setText(qs(note_count_text(_notes.size())));
}

void NotesTab::_load_fields(const Note& note) {
    _loading = true;
    _title->set_value(qs(note.title));
    _body->set(qs(note.body));
    _loading = false;
    _update_char_count(note.body);
}

void NotesTab::_update_char_count(const std::string& body) {
    _chars_label->setText(qs(note_char_count_text(body)));
}

void NotesTab::_on_note_select() {
    const int row = _selected_row();
    if (row < 0) return;
    _current_note_idx = row;
    _load_fields(_notes[static_cast<std::size_t>(row)]);
}

void NotesTab::_new_note() {
    _notes.push_back(make_note());
    _refresh_notes_list();
    const int last = static_cast<int>(_notes.size()) - 1;
    {
        const QSignalBlocker block(_list);
        _list->setCurrentRow(last);
    }
    _list->scrollToItem(_list->item(last));
    _current_note_idx = last;
    _load_fields(_notes.back());
    // Kept at once, so a note created and left untouched is not lost at exit.
    _save_notes_to_config();
    _title->setFocus(Qt::OtherFocusReason);
    _title->selectAll();
}

void NotesTab::_save_current_note() {
    if (!_current_note_idx || *_current_note_idx >= static_cast<int>(_notes.size())) return;
    const int idx = *_current_note_idx;
    Note& note = _notes[static_cast<std::size_t>(idx)];
    const std::string typed = _title->get_value().toStdString();
    note.title = stored_note_title(typed);
    note.body = _body->get().toStdString();
    if (QListWidgetItem* item = _list->item(idx)) {
        const QSignalBlocker block(_list);
        item->setText(row_text(note.color, typed));
        _list->setCurrentRow(idx);
    }
    _update_char_count(note.body);
    _save_notes_to_config();
}

void NotesTab::_set_note_color(const std::string& label) {
    if (!_current_note_idx || *_current_note_idx >= static_cast<int>(_notes.size())) return;
    _notes[static_cast<std::size_t>(*_current_note_idx)].color = label;
    _save_current_note();
}

void NotesTab::_delete_note() {
    const int row = _selected_row();
    if (row < 0) return;
    const std::string& title = _notes[static_cast<std::size_t>(row)].title;
    std::string shown =
        title.empty() ? std::string(EMPTY_NOTE_TITLE) : utf8_prefix(title, QUESTION_TITLE_CHARS);
    if (codepoint_count(title) > QUESTION_TITLE_CHARS) shown += "…";
    const auto answer = _session.prompts.ask(_session.dialog_parent() ? _session.dialog_parent() : this,
                                             QStringLiteral("Delete Note"),
                                             QStringLiteral("Delete '") + qs(shown) + QStringLiteral("'?"),
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Question);
    if (answer != QMessageBox::Yes) return;
    _notes.erase(_notes.begin() + row);
    _clear_fields();
    _refresh_notes_list();
    _save_notes_to_config();
}

void NotesTab::_save_notes_to_config() {
    // A failed profile write is not reported: the notes stay in the map and
    // go into the profile with the next change.
    _session.settings().set_notes(_notes);
}

}  // namespace tw::app
