#pragma once

#include <functional>

#include <QDialog>
#include <QString>

#include "app/session/lore_document.h"
#include "core/editor/entry_ops.h"

class QListWidget;
class QPlainTextEdit;

namespace tw::app {

// What the trash and history windows need from their owner.
struct RecordWindowHooks {
    // The lorebook the records belong to; restores and purges change it.
    LoreDocument* document = nullptr;
    std::function<void(const QString&)> set_status;
    // A yes/no question; true for yes.
    std::function<bool(const QString& title, const QString& text)> ask_yes_no;
};

// "♻️ Trash Bin": the trash records, restore of one under a new uid, purge.
class TrashWindow : public QDialog {
    Q_OBJECT

public:
    TrashWindow(QWidget* parent, RecordWindowHooks hooks);

    QListWidget* list() const { return _list; }
    // Row texts as shown (for tests).
    QStringList row_texts() const;
    void restore_selected();
    void purge_all();
    // Rebuilds the window after an undo or redo changed the trash.
    void reload();

private:
    void _build();

    RecordWindowHooks _hooks;
    QListWidget* _list = nullptr;
};

// "📜 Entry History": the versions of one entry, newest first, with a preview
// and restore through the editor's save.
class HistoryWindow : public QDialog {
    Q_OBJECT

public:
    // `restore` puts a version's fields into the editor and saves twice.
    HistoryWindow(QWidget* parent, RecordWindowHooks hooks, Uid uid,
                  std::function<void(const EntryFields&)> restore);

    QListWidget* list() const { return _list; }
    QPlainTextEdit* preview() const { return _preview; }
    QStringList row_texts() const;
    void restore_selected();
    void reload();

    // The line under the heading: "1 previous version", "3 previous versions".
    static QString count_text(std::size_t versions);

private:
    void _build();
    void _show_preview(int row);

    RecordWindowHooks _hooks;
    Uid _uid;
    std::function<void(const EntryFields&)> _restore;
    std::vector<json> _versions;  // oldest first
    QListWidget* _list = nullptr;
    QPlainTextEdit* _preview = nullptr;
};

}  // namespace tw::app
