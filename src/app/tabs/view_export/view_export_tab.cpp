#include "app/tabs/view_export/view_export_tab.h"

#include <cstdint>
#include <vector>

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "app/common/api_log_window.h"
#include "app/common/async.h"
#include "app/session/app_session.h"
#include "app/tabs/view_export/export_block.h"
#include "app/tabs/view_export/lore_simulator_box.h"
#include "app/tabs/view_export/view_table_model.h"
#include "core/editor/activation_fields.h"
#include "core/model/entry.h"
#include "core/review/view_table.h"
#include "widgets/flat_button.h"
#include "widgets/flat_combo.h"
#include "widgets/flat_entry.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"
#include "widgets/theme_css.h"

namespace tw::app {

namespace {

using ui::Theme;

constexpr int TABLE_HEIGHT = 250;
constexpr int ROW_HEIGHT = 28;

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// What a worker hands back: the rows, the stamps of the lorebook copy they
// were built from, and the cache.
struct ViewExportTab::Built {
    int generation = 0;
    ViewTable table;
    std::vector<std::uint64_t> stamps;
    std::shared_ptr<ViewTableCache> cache;
};

ViewExportTab::ViewExportTab(AppSession& session, QWidget* parent) : QFrame(parent), _session(session) {
    setObjectName(QStringLiteral("tabFrame_view_export"));
    setStyleSheet(QStringLiteral("ViewExportTab { background: %1; }").arg(Theme::hex(Theme::BG_CARD)));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("viewExportScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->verticalScrollBar()->setSingleStep(20);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("viewExportPage"));
    page->setStyleSheet(QStringLiteral("#viewExportPage { background: %1; }").arg(ui::CSS_BG_CARD));
    scroll->setWidget(page);
    outer->addWidget(scroll);

    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(10);

    auto* header = new QHBoxLayout();
    header->addWidget(ui::text_label(page, QStringLiteral("👁️ View & Export"), Theme::ui_font(14, true),
                                     Theme::ACCENT));
    header->addStretch(1);
    header->addWidget(new ui::FlatButton(
        page, QStringLiteral("📊 API Logs"), [this] { show_analytics(); }, false, 110, 28));
    col->addLayout(header);

    auto* search_row = new QHBoxLayout();
    _search = new ui::FlatEntry(page, QStringLiteral("🔍 Search entries..."));
    _search->setObjectName(QStringLiteral("viewSearch"));
    _search->setMinimumWidth(QFontMetrics(Theme::FONT).averageCharWidth() * 25);
    connect(_search, &ui::FlatEntry::key_released, this, [this] { _refresh_view_export(); });
    search_row->addWidget(_search, 1);
    search_row->addWidget(ui::text_label(page, QStringLiteral("Sort:"), Theme::FONT_SM, Theme::FG_DIM));
    _sort = new ui::FlatCombo(page);
    _sort->setObjectName(QStringLiteral("viewSort"));
    for (const auto& s : VIEW_SORTS()) _sort->addItem(q(s));
    ui::style_combobox(_sort);
    _sort->setMinimumWidth(QFontMetrics(Theme::FONT_SM).averageCharWidth() * 12 + 36);
    connect(_sort, &QComboBox::currentIndexChanged, this, [this] { _refresh_view_export(); });
    search_row->addWidget(_sort);
    col->addLayout(search_row);

    col->addWidget(_build_table_box(page));

    _simulator = new LoreSimulatorBox(session, page);
    col->addWidget(_simulator);
    _export = new ExportBlock(session, page);
    col->addWidget(_export);
    col->addStretch(1);

    // The first show fills the table (showEvent), like every later one.
    connect(&_session.document(), &LoreDocument::changed, this, [this] {
        // A switch or percentage typed in the table already shows its value.
        if (!_editing_row) _on_entries_changed();
    });
}

ViewExportTab::~ViewExportTab() = default;

QWidget* ViewExportTab::_build_table_box(QWidget* parent) {
    _table_box = new QStackedWidget(parent);
    _table_box->setObjectName(QStringLiteral("viewTableBox"));
    _table_box->setFixedHeight(TABLE_HEIGHT);
    _table_box->setStyleSheet(QStringLiteral("#viewTableBox { background: %1; border: 1px solid %2; }")
                                  .arg(Theme::hex(Theme::BG_INPUT), Theme::hex(Theme::BORDER)));

    _model = new ViewTableModel(this);
    _model->on_toggle = [this](Uid uid, bool on) {
        const QScopedValueRollback<bool> editing(_editing_row, true);
        _ve_toggle_entry(uid, on);
    };
    _model->on_trigger = [this](Uid uid, const QString& text) -> std::optional<int> {
        const QScopedValueRollback<bool> editing(_editing_row, true);
        if (!_ve_set_trigger(uid, text)) return std::nullopt;
        return entry_trigger_pct(_session.document().entries().at(uid));
    };
    _model->on_field = [this](Uid uid, const char* field, const QString& text) -> std::optional<int> {
        const QScopedValueRollback<bool> editing(_editing_row, true);
        auto value = parse_field_value(field, text.toStdString());
        const Entry* e = _session.document().entries().find(uid);
        if (!value || !e) {
            if (!value) _session.set_status(QStringLiteral("⚠ ") + QString::fromStdString(value.error()));
            return std::nullopt;
        }
        json change = json::object();
        change[field] = *value;
        _session.document().change(QString::fromUtf8(find_activation_field(field)->label) +
                                       QStringLiteral(" of ") +
                                       QString::fromStdString(entry_display_name(*e, uid)),
                                   [&](LorebookState& lore) { (void)set_fields(lore, uid, change); });
        return value->get<int>();
    };
    _table = new QTableView(_table_box);
    _table->setObjectName(QStringLiteral("viewTable"));
    _table->setModel(_model);
    _table->horizontalHeader()->hide();
    _table->verticalHeader()->hide();
    // Fixed row heights: the view lays out only the rows it shows.
    _table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    _table->verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
    auto* columns = _table->horizontalHeader();
    columns->setSectionResizeMode(ViewTableModel::NAME_COLUMN, QHeaderView::Stretch);
    const int ch = QFontMetrics(Theme::FONT_XS).averageCharWidth();
    const int emoji = QFontMetrics(Theme::FONT_SM).height() + 14;
    columns->setSectionResizeMode(ViewTableModel::TOKENS_COLUMN, QHeaderView::Fixed);
    columns->resizeSection(ViewTableModel::TOKENS_COLUMN, ch * 7 + 10);
    columns->setSectionResizeMode(ViewTableModel::TRIGGER_COLUMN, QHeaderView::Fixed);
    columns->resizeSection(ViewTableModel::TRIGGER_COLUMN, ch * 6 + 14);
    for (int column :
         {static_cast<int>(ViewTableModel::ORDER_COLUMN), static_cast<int>(ViewTableModel::DEPTH_COLUMN),
          static_cast<int>(ViewTableModel::PROBABILITY_COLUMN)}) {
        columns->setSectionResizeMode(column, QHeaderView::Fixed);
        columns->resizeSection(column, ch * 5 + 14);
    }
    columns->setSectionResizeMode(ViewTableModel::POSITION_COLUMN, QHeaderView::Fixed);
    columns->resizeSection(ViewTableModel::POSITION_COLUMN, ch * 7 + 14);
    columns->setSectionResizeMode(ViewTableModel::DUPLICATE_COLUMN, QHeaderView::Fixed);
    columns->resizeSection(ViewTableModel::DUPLICATE_COLUMN, emoji);
    columns->setSectionResizeMode(ViewTableModel::DELETE_COLUMN, QHeaderView::Fixed);
    columns->resizeSection(ViewTableModel::DELETE_COLUMN, emoji);
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->setEditTriggers(QAbstractItemView::AllEditTriggers);
    _table->setFocusPolicy(Qt::ClickFocus);
    _table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _table->verticalScrollBar()->setSingleStep(ROW_HEIGHT / 2);
    _table->setShowGrid(true);
    _table->setFrameShape(QFrame::NoFrame);
    _table->setStyleSheet(
        QStringLiteral("QTableView { background: %1; color: %2; gridline-color: %3; }"
                       "QTableView QLineEdit { background: %4; color: %2; border: 1px solid %5; }"
                       // The switch must read at a glance on the dark rows.
                       "QTableView::indicator { width: 13px; height: 13px; border-radius: 3px; }"
                       "QTableView::indicator:unchecked { background: %4; border: 1px solid %6; }"
                       "QTableView::indicator:checked { background: %5; border: 1px solid %5; }")
            .arg(Theme::hex(Theme::BG_INPUT), Theme::hex(Theme::FG), Theme::hex(Theme::BORDER),
                 Theme::hex(Theme::BG), Theme::hex(Theme::ACCENT), Theme::hex(Theme::FG_DIM)));
    _table->setMouseTracking(true);
    _table->viewport()->installEventFilter(this);
    connect(_table, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        const Uid uid = _model->uid_at(index.row());
        if (index.column() == ViewTableModel::DUPLICATE_COLUMN) _ve_duplicate(uid);
        else if (index.column() == ViewTableModel::DELETE_COLUMN) _ve_delete(uid);
    });
    _table_box->addWidget(_table);

    _empty = ui::text_label(_table_box, QString::fromUtf8(VIEW_EMPTY_TEXT), Theme::FONT, Theme::FG_DIM);
    _empty->setObjectName(QStringLiteral("viewEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    _table_box->addWidget(_empty);

    _loading = ui::text_label(_table_box, QStringLiteral("⏳ Loading entries..."), Theme::FONT, Theme::FG_DIM);
    _loading->setObjectName(QStringLiteral("viewLoading"));
    _loading->setAlignment(Qt::AlignCenter);
    _table_box->addWidget(_loading);
    return _table_box;
}

void ViewExportTab::_refresh_view_export() {
    ++_generation;
    _build();
}

void ViewExportTab::_build() {
    const std::string search = _search->get_value().trimmed().toStdString();
    const std::string sort = _sort->currentText().toStdString();
    if (_cache && _session.document().entries().size() <= sync_limit) {
        _show_rows(build_view_table(_session.document().entries(), search, sort, _cache.get()));
        return;
    }
    // Rows of an older lorebook must not be acted on while the new ones come.
    if (!_rows_current) _table_box->setCurrentWidget(_loading);
    // A worker has the cache: its return starts the build of this request.
    if (!_cache) return;
    run_async(
        this,
        [generation = _generation, book = Lorebook(_session.document().entries()), search, sort,
         cache = std::move(_cache)]() mutable {
            Built built;
            built.generation = generation;
            built.table = build_view_table(book, search, sort, cache.get());
            built.stamps = book.stamps();
            built.cache = std::move(cache);
            return built;
        },
        [this](Built built) { _on_built(std::move(built)); });
}

void ViewExportTab::_on_built(Built built) {
    _cache = std::move(built.cache);
    // A newer request, or a change to the lorebook that came without one (a
    // switch or a percentage typed in the table meanwhile): build again.
    if (built.generation != _generation || !_session.document().entries().has_stamps(built.stamps)) {
        if (isVisible()) _build();
        return;
    }
    _show_rows(std::move(built.table));
}

void ViewExportTab::_show_rows(ViewTable table) {
    const int scrolled = _table->verticalScrollBar()->value();
    _model->set_rows(std::move(table.rows));
    _table->verticalScrollBar()->setValue(scrolled);
    _table_box->setCurrentWidget(_session.document().entries().empty() ? static_cast<QWidget*>(_empty)
                                                                       : _table);
    _export->statistics_label()->setText(q(table.statistics));
    _rows_current = true;
    Q_EMIT table_refreshed();
}

void ViewExportTab::_on_entries_changed() {
    _rows_current = false;
    // A hidden tab rebuilds when it is next shown instead of now.
    if (isVisible()) _refresh_view_export();
}

void ViewExportTab::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    _refresh_view_export();
}

// --- the table's changes to the lorebook: each one undo step --------------------------

void ViewExportTab::_ve_toggle_entry(Uid uid, bool on) {
    const Entry* e = _session.document().entries().find(uid);
    if (!e || !e->is_object()) return;
    _session.document().change(
        on ? QStringLiteral("Enable for export") : QStringLiteral("Disable for export"),
        [&](LorebookState& lore) { (*lore.entries.edit(uid))["_enabled"] = on; });
}

bool ViewExportTab::_ve_set_trigger(Uid uid, const QString& text) {
    const auto pct = parse_trigger_pct(text.toStdString());
    const Entry* e = _session.document().entries().find(uid);
    if (!pct || !e || !e->is_object()) return false;
    _session.document().change(QStringLiteral("Trigger %"), [&](LorebookState& lore) {
        (*lore.entries.edit(uid))["_trigger_pct"] = *pct;
    });
    return true;
}

void ViewExportTab::_ve_duplicate(Uid uid) {
    std::optional<Uid> made;
    _session.document().change(QStringLiteral("Duplicate entry"), [&](LorebookState& lore) {
        made = duplicate_view_entry(lore.entries, lore.next_uid, uid);
    });
    if (made) _session.set_status(QStringLiteral("📋 Duplicated entry %1 → %2").arg(uid).arg(*made));
}

void ViewExportTab::_ve_delete(Uid uid) {
    const Entry* e = _session.document().entries().find(uid);
    if (!e) return;
    const QString name =
        e->is_object() && e->contains("comment") ? q(entry_comment(*e)) : QStringLiteral("Entry %1").arg(uid);
    const auto answer = _session.prompts.ask(_session.dialog_parent(), QStringLiteral("Delete Entry"),
                                             QStringLiteral("Delete '%1'?").arg(name),
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Question);
    // The question is modal: the entry may be gone by the time it is answered.
    if (answer != QMessageBox::Yes) return;
    bool erased = false;
    _session.document().change(QStringLiteral("Delete entry"),
                               [&](LorebookState& lore) { erased = lore.entries.erase(uid); });
    if (erased && _session.current_edit_uid == uid) _session.current_edit_uid.reset();
}

void ViewExportTab::show_analytics() {
    auto* window = new ApiLogWindow(this->window());
    window->show();
}

bool ViewExportTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _table->viewport() && event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        const QModelIndex index = _table->indexAt(move->position().toPoint());
        const bool clickable = index.isValid() && (index.column() == ViewTableModel::DUPLICATE_COLUMN ||
                                                   index.column() == ViewTableModel::DELETE_COLUMN);
        _table->viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace tw::app
