#include "app/tabs/editor/trash_history_windows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

#include "core/util/utf8.h"
#include "widgets/flat_button.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string text_of(const json& record, const char* field) {
    if (!record.is_object()) return {};
    const auto it = record.find(field);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

QLabel* heading(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setFont(ui::Theme::ui_font(13, true));
    l->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(ui::Theme::hex(ui::Theme::ACCENT)));
    return l;
}

QLabel* dim_label(QWidget* parent, const QString& text, const QFont& font) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(ui::Theme::hex(ui::Theme::FG_DIM)));
    return l;
}

QListWidget* record_list(QWidget* parent, const QFont& font) {
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFont(font);
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(QStringLiteral("QListWidget { background: %1; color: %2; }"
                                       "QListWidget::item:selected { background: %3; color: %4; }")
                            .arg(ui::Theme::hex(ui::Theme::BG_INPUT), ui::Theme::hex(ui::Theme::FG),
                                 ui::Theme::hex(ui::Theme::ACCENT), ui::Theme::hex(ui::Theme::BG)));
    return list;
}

// Empties the window for a rebuild. The old widgets go later: a rebuild may
// run inside one of their own button presses.
void clear_window(QDialog* w) {
    for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
    delete w->layout();
}

void themed(QDialog* w) {
    w->setAutoFillBackground(true);
    w->setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(ui::Theme::hex(ui::Theme::BG)));
}

}  // namespace

// ---- trash ---------------------------------------------------------------

TrashWindow::TrashWindow(QWidget* parent, RecordWindowHooks hooks)
    : QDialog(parent), _hooks(std::move(hooks)) {
    setWindowTitle(QStringLiteral("♻️ Trash Bin"));
    setModal(true);
    themed(this);
    _build();
    ui::center_window(this, parent, 660, 520);
}

void TrashWindow::_build() {
    clear_window(this);
    _list = nullptr;
    const TrashBin& bin = _hooks.document->trash_bin();
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(16, 16, 16, 16);
    page->addWidget(heading(this, QStringLiteral("♻️ Trash Bin (%1 items)").arg(bin.size())));
    if (bin.empty()) {
        page->addWidget(dim_label(this, QStringLiteral("Trash is empty. Deleted entries will appear here."),
                                  ui::Theme::FONT));
        page->addStretch(1);
        auto* close = new ui::FlatButton(
            this, QStringLiteral("Close"), [this] { reject(); }, false, 80, 32);
        page->addWidget(close, 0, Qt::AlignRight);
        return;
    }
    _list = record_list(this, ui::Theme::FONT);
    for (std::size_t i = 0; i < bin.size(); ++i) {
        const json& r = *bin.at(i);
        std::string name = text_of(r, "comment");
        if (name.empty()) name = "Unnamed";
        const auto when = short_time(text_of(r, "_trashed_at"));
        _list->addItem(q("  " + name + "  -  deleted " + when.value_or("?")));
    }
    page->addWidget(_list, 1);
    auto* row = new QHBoxLayout();
    row->addWidget(new ui::FlatButton(
        this, QStringLiteral("♻️ Restore Selected"), [this] { restore_selected(); }, true, 170, 32));
    row->addWidget(new ui::FlatButton(
        this, QStringLiteral("🗑️ Purge All"), [this] { purge_all(); }, false, 120, 32));
    row->addStretch(1);
    row->addWidget(new ui::FlatButton(
        this, QStringLiteral("Close"), [this] { reject(); }, false, 80, 32));
    page->addLayout(row);
}

QStringList TrashWindow::row_texts() const {
    QStringList out;
    if (_list)
        for (int i = 0; i < _list->count(); ++i) out << _list->item(i)->text();
    return out;
}

void TrashWindow::reload() { _build(); }

void TrashWindow::restore_selected() {
    if (!_list || _list->currentRow() < 0 || _list->selectedItems().isEmpty()) return;
    const auto index = static_cast<std::size_t>(_list->currentRow());
    const json* record = _hooks.document->trash_bin().at(index);
    if (!record) return;
    std::string name = text_of(*record, "comment");
    if (name.empty()) name = "entry";
    // One undo step: undoing the restore puts the record back in the trash.
    bool restored = false;
    _hooks.document->change(q("Restore of " + name), [&](LorebookState& lore) {
        restored = static_cast<bool>(restore_from_trash(lore, index));
    });
    if (!restored) return;
    _hooks.set_status(q("♻️ Restored '" + name + "' from trash"));
    accept();
}

void TrashWindow::purge_all() {
    if (!_hooks.ask_yes_no(QStringLiteral("Purge Trash"),
                           QStringLiteral("Permanently delete all trashed entries?\nThis cannot be undone.")))
        return;
    _hooks.document->change(QStringLiteral("Purge trash"), [](LorebookState& lore) { purge_trash(lore); });
    _hooks.set_status(QStringLiteral("🗑️ Trash purged"));
    accept();
}

// ---- history -------------------------------------------------------------

HistoryWindow::HistoryWindow(QWidget* parent, RecordWindowHooks hooks, Uid uid,
                             std::function<void(const EntryFields&)> restore)
    : QDialog(parent), _hooks(std::move(hooks)), _uid(uid), _restore(std::move(restore)) {
    setWindowTitle(QStringLiteral("📜 Entry History"));
    setModal(true);
    themed(this);
    _build();
    ui::center_window(this, parent, 700, 540);
}

QString HistoryWindow::count_text(std::size_t versions) {
    return QStringLiteral("%1 previous version%2").arg(versions).arg(versions == 1 ? "" : "s");
}

void HistoryWindow::_build() {
    clear_window(this);
    _list = nullptr;
    _preview = nullptr;
    const LorebookState& state = _hooks.document->lore();
    _versions = entry_versions(state, _uid);
    const Entry* e = state.entries.find(_uid);
    std::string name = e ? entry_comment(*e) : std::string();
    if (name.empty()) name = "Unnamed";

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(16, 16, 16, 16);
    page->addWidget(heading(this, q("📜 Edit History - " + name)));
    page->addWidget(dim_label(this, count_text(_versions.size()), ui::Theme::FONT_SM));
    if (_versions.empty()) {
        auto* note = dim_label(this,
                               QStringLiteral("No previous versions recorded yet.\n\nHistory is tracked each "
                                              "time you save edits\nto an entry (up to 20 versions kept)."),
                               ui::Theme::FONT);
        note->setAlignment(Qt::AlignCenter);
        page->addWidget(note, 1);
        page->addWidget(new ui::FlatButton(
                            this, QStringLiteral("Close"), [this] { reject(); }, false, 80, 32),
                        0, Qt::AlignRight);
        return;
    }
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setHandleWidth(6);
    _list = record_list(split, ui::Theme::FONT_SM);
    _list->setFixedWidth(200);
    for (std::size_t i = _versions.size(); i-- > 0;) {
        const json& v = _versions[i];
        const auto when = short_time(text_of(v, "saved_at"));
        std::string comment = text_of(v, "comment");
        comment = comment.empty() ? "?" : utf8_prefix(comment, 25);
        _list->addItem(q("  " + when.value_or("v" + std::to_string(i + 1)) + " - " + comment));
    }
    _preview = new QPlainTextEdit(split);
    _preview->setReadOnly(true);
    _preview->setFont(ui::Theme::FONT);
    _preview->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: none; }")
                                .arg(ui::Theme::hex(ui::Theme::BG_INPUT), ui::Theme::hex(ui::Theme::FG)));
    page->addWidget(split, 1);
    connect(_list, &QListWidget::currentRowChanged, this, [this](int row) { _show_preview(row); });
    auto* row = new QHBoxLayout();
    row->addWidget(new ui::FlatButton(
        this, QStringLiteral("♻️ Restore Selected"), [this] { restore_selected(); }, true, 170, 32));
    row->addStretch(1);
    row->addWidget(new ui::FlatButton(
        this, QStringLiteral("Close"), [this] { reject(); }, false, 80, 32));
    page->addLayout(row);
    _list->setCurrentRow(0);
}

QStringList HistoryWindow::row_texts() const {
    QStringList out;
    if (_list)
        for (int i = 0; i < _list->count(); ++i) out << _list->item(i)->text();
    return out;
}

void HistoryWindow::reload() { _build(); }

void HistoryWindow::_show_preview(int row) {
    if (!_preview || row < 0 || row >= static_cast<int>(_versions.size())) return;
    const json& v = _versions[_versions.size() - 1 - static_cast<std::size_t>(row)];
    Entry holder = json::object();
    if (v.is_object() && v.contains("key")) holder["key"] = v["key"];
    const EntryFields f = entry_fields(holder);
    std::string name = text_of(v, "comment");
    if (name.empty()) name = "?";
    std::string rule;
    for (int i = 0; i < 40; ++i) rule += "─";
    _preview->setPlainText(
        q("Name: " + name + "\nKeys: " + f.keys + "\n" + rule + "\n" + text_of(v, "content")));
}

void HistoryWindow::restore_selected() {
    if (!_list || _list->currentRow() < 0) return;
    const json v = _versions[_versions.size() - 1 - static_cast<std::size_t>(_list->currentRow())];
    if (!_hooks.ask_yes_no(
            QStringLiteral("Restore"),
            QStringLiteral("Restore this version? Current content will be saved to history first.")))
        return;
    EntryFields f;
    f.name = text_of(v, "comment");
    Entry holder = json::object();
    if (v.is_object() && v.contains("key")) holder["key"] = v["key"];
    f.keys = entry_fields(holder).keys;
    f.content = text_of(v, "content");
    _restore(f);
    accept();
}

}  // namespace tw::app
