#pragma once

#include <optional>

#include <QString>

#include "core/editor/existing_entries.h"
#include "widgets/card.h"

class QDragEnterEvent;
class QDropEvent;

namespace tw::ui {
class DarkScrolledText;
class FlatButton;
class FlatEntry;
}  // namespace tw::ui

namespace tw::app {

class AppSession;

// The Import tab: lorebooks (world files, NovelAI, list files, character
// cards, RisuAI), CSV tables, text files and the clipboard brought in as
// entries, or loaded into the paste box to become one entry. Files are read
// and parsed on a worker; the new entries join the lorebook on the
// user-interface thread after one undo snapshot. Files dropped on the tab
// are handled by their extension.
class ImportTab : public ui::Card {
    Q_OBJECT

public:
    ImportTab(AppSession& session, QWidget* parent);

    // The four buttons and "+ Add Entry".
    void import_clipboard();
    void import_file();
    void import_csv();
    void load_lorebook();
    void import_pasted();

    // The same work for a known path (the dialogs and drops end here).
    void load_text_path(const QString& path);
    void import_csv_path(const QString& path);
    void load_lorebook_path(const QString& path);
    // A dropped file: lorebooks, cards and CSV tables import; anything else
    // loads into the paste box.
    void open_dropped_path(const QString& path);

    // True while a file is read on a worker.
    bool busy() const { return _busy; }

    ui::DarkScrolledText* paste_box() const { return _paste; }
    ui::FlatEntry* name_field() const { return _name; }

Q_SIGNALS:
    // A file read on a worker has been handled (tests and benchmarks wait on it).
    void import_finished();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool _start_work(const QString& status);
    // Ends a worker's import; with `refresh`, the editor list and the entry
    // count are refreshed first.
    void _finish_work(bool refresh);
    // Joins `fresh` to the lorebook as one undo step; entries already there
    // are skipped, updated or added again as the user chooses. Returns the
    // status to show when some were already there, none otherwise.
    std::optional<QString> _merge_entries(const QString& name, Lorebook fresh, const MergePlan& plan);

    AppSession& _session;
    ui::DarkScrolledText* _paste = nullptr;
    ui::FlatEntry* _name = nullptr;
    bool _busy = false;
};

}  // namespace tw::app
