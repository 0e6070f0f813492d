#pragma once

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
class ViewExportTab : public QFrame {
    Q_OBJECT

public:
    ViewExportTab(AppSession& session, QWidget* parent);
    ~ViewExportTab() override;

    // Rebuilds the table and the statistics label.
    void _refresh_view_export();
    void _ve_duplicate(Uid uid);
    void _ve_delete(Uid uid);
    // Opens the "API Logs" window.
    void show_analytics();

    ui::FlatEntry* search_field() const { return _search; }
    QComboBox* sort_combo() const { return _sort; }
    QTableView* table_view() const { return _table; }
    ViewTableModel* table_model() const { return _model; }
    QLabel* empty_label() const { return _empty; }
    LoreSimulatorBox* simulator() const { return _simulator; }
    ExportBlock* export_block() const { return _export; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _build_table_box(QWidget* parent);
    void _on_entries_changed();

    AppSession& _session;
    ui::FlatEntry* _search = nullptr;
    QComboBox* _sort = nullptr;
    QStackedWidget* _table_box = nullptr;
    QTableView* _table = nullptr;
    ViewTableModel* _model = nullptr;
    QLabel* _empty = nullptr;
    LoreSimulatorBox* _simulator = nullptr;
    ExportBlock* _export = nullptr;
    ViewTableCache _cache;
};

}  // namespace tw::app
