#pragma once

#include <cstddef>
#include <memory>

#include <QFrame>

#include "core/review/view_table.h"

class QComboBox;
class QLabel;
class QStackedWidget;
class QTableView;

namespace tw::ui {
class FlatEntry;
}

namespace tw::app {

class AppSession;
class ExportBlock;
class LoreSimulatorBox;
class ViewTableModel;

// The View & Export tab: the whole lorebook in one table (export switch,
// name, tokens, trigger percentage, duplicate, delete) with search and sort,
// the lore simulator, and the export blocks below. The table is rebuilt
// whenever the tab is shown and after every change to the lorebook, so it
// never shows an older state. Every change goes through the session.
//
// A large lorebook's rows are built on a worker over a copy of the entries.
// Until they come, the table box shows "⏳ Loading entries..." in place of
// rows that no longer match the lorebook; a search or sort over rows that
// still match keeps them in view meanwhile (they are the right entries, only
// filtered or ordered the old way). Only the newest request's rows are
// shown: a build that a later request or a change to the lorebook overtook
// is thrown away and the next one starts.
class ViewExportTab : public QFrame {
    Q_OBJECT

public:
    ViewExportTab(AppSession& session, QWidget* parent);
    ~ViewExportTab() override;

    // Rebuilds the table and the statistics label: at once for a lorebook of
    // at most `sync_limit` entries, else on a worker (table_refreshed() tells
    // when the rows are in).
    void _refresh_view_export();
    // Lorebooks up to this size are built on the user-interface thread: the
    // first build of 1,000 entries takes about 3 ms and the first search,
    // which lower-cases every content, about 6 ms, so a loading note would
    // only flash up. Tests set it to 0 to take the worker's way.
    static constexpr std::size_t SYNC_LIMIT = 1000;
    std::size_t sync_limit = SYNC_LIMIT;
    // True while a worker builds the rows.
    bool building() const { return !_cache; }
    // The table's changes, each one undo step: a copy under next_uid, and
    // the entry removed for good after a question (no trash). Nothing for
    // an uid no longer present.
    void _ve_duplicate(Uid uid);
    void _ve_delete(Uid uid);
    // Opens the "API Logs" window.
    void show_analytics();

    ui::FlatEntry* search_field() const { return _search; }
    QComboBox* sort_combo() const { return _sort; }
    QTableView* table_view() const { return _table; }
    ViewTableModel* table_model() const { return _model; }
    QLabel* empty_label() const { return _empty; }
    QLabel* loading_label() const { return _loading; }
    QStackedWidget* table_box() const { return _table_box; }
    LoreSimulatorBox* simulator() const { return _simulator; }
    ExportBlock* export_block() const { return _export; }

Q_SIGNALS:
    // The table and the statistics label show the lorebook as it is now.
    void table_refreshed();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _build_table_box(QWidget* parent);
    void _on_entries_changed();
    // The switch (`_enabled`) and the typed percentage, clamped to 0..100;
    // false (nothing stored) for text that is not a whole number or an uid
    // no longer present.
    void _ve_toggle_entry(Uid uid, bool on);
    bool _ve_set_trigger(Uid uid, const QString& text);
    // True while the table itself changes an entry (its switch or percentage).
    bool _editing_row = false;
    // Builds the rows of the newest request (`_generation`), here or on a
    // worker, or leaves that to the running worker's return.
    void _build();
    struct Built;
    void _on_built(Built built);
    void _show_rows(ViewTable table);

    AppSession& _session;
    ui::FlatEntry* _search = nullptr;
    QComboBox* _sort = nullptr;
    QStackedWidget* _table_box = nullptr;
    QTableView* _table = nullptr;
    ViewTableModel* _model = nullptr;
    QLabel* _empty = nullptr;
    QLabel* _loading = nullptr;
    LoreSimulatorBox* _simulator = nullptr;
    ExportBlock* _export = nullptr;
    // What the rows are derived from, kept between builds. It is used by
    // one thread at a time: a worker takes it with the job and gives it back
    // with the rows, and it is null here meanwhile.
    std::shared_ptr<ViewTableCache> _cache = std::make_shared<ViewTableCache>();
    // Counts the requests (tab shown, lorebook changed, search, sort); a
    // build serves the one it was started for.
    int _generation = 0;
    // The rows in the table are of the lorebook as it is (no change since).
    bool _rows_current = false;
};

}  // namespace tw::app
