#include "app/tabs/editor/editor_tab.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "app/common/async.h"
#include "app/session/app_session.h"
#include "app/session/settings_object.h"
#include "app/tabs/editor/activation_controls.h"
#include "app/tabs/editor/batch_tag_dialog.h"
#include "app/tabs/editor/bulk_edit_dialog.h"
#include "app/tabs/editor/editor_list_model.h"
#include "app/tabs/editor/replace_dialog.h"
#include "app/tabs/editor/trash_history_windows.h"
#include "core/ai/providers.h"
#include "core/analyses/trigger_lint.h"
#include "core/helpers/logs.h"
#include "core/helpers/tokens.h"
#include "core/util/clock.h"
#include "core/util/utf8.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/filter_search_bar.h"
#include "widgets/flat_button.h"
#include "widgets/flat_entry.h"
#include "widgets/kit_functions.h"
#include "widgets/outline_button.h"
#include "widgets/theme.h"
#include "widgets/themed_progress_bar.h"

#include <memory>
#include <utility>

namespace tw::app {

namespace {

using ui::Theme;

QString q(const std::string& s) { return QString::fromStdString(s); }

// "↩ Undo delete of Arya Stark": the step's label with a small first letter
// (unless it opens with a capital word such as "AI"), cut to fit the header.
QString undo_button_text(const QString& label) {
    QString step = label;
    if (step.size() > 1 && step[0].isUpper() && step[1].isLower()) step[0] = step[0].toLower();
    constexpr int SHOWN = 40;
    if (step.size() > SHOWN) step = step.left(SHOWN - 1) + QStringLiteral("…");
    return QStringLiteral("↩ Undo ") + step;
}
std::string s(const QString& text) { return text.toStdString(); }

QStringList to_qt(const std::vector<std::string>& labels) {
    QStringList out;
    for (const auto& l : labels) out << q(l);
    return out;
}

}  // namespace

EditorTab::EditorTab(AppSession& session, QWidget* parent)
    : QFrame(parent), current_edit_uid(session.current_edit_uid), _session(session) {
    setObjectName(QStringLiteral("tabFrame_editor"));
    setStyleSheet(QStringLiteral("EditorTab { background: %1; }").arg(Theme::hex(Theme::BG_CARD)));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setHandleWidth(8);
    split->addWidget(_build_left());
    // The right pane scrolls when the window is too low for the content box
    // and an open "⚙ Activation" section together; at its usual heights no
    // scroll bar shows.
    QWidget* right = _build_right();
    auto* right_scroll = new QScrollArea(this);
    right_scroll->setObjectName(QStringLiteral("editorRightScroll"));
    right_scroll->setWidget(right);
    right_scroll->setWidgetResizable(true);
    right_scroll->setFrameShape(QFrame::NoFrame);
    right_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    right_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    right_scroll->viewport()->setAutoFillBackground(false);
    right->setAutoFillBackground(false);
    right_scroll->setMinimumWidth(right->minimumSizeHint().width() +
                                  right_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    split->addWidget(right_scroll);
    split->setSizes({280, 600});
    outer->addWidget(split);

    if (const auto& prompt = _session.settings_values().custom_prompt) _custom_prompt_text = q(*prompt);
    choose_tag = [this](int count) {
        BatchTagDialog dialog(this, count);
        dialog.exec();
        return dialog.tag();
    };
    choose_bulk_edit = [this](int count) {
        BulkEditDialog dialog(this, count);
        dialog.exec();
        return dialog.edit();
    };
    connect(&_session.document(), &LoreDocument::changed, this, [this](const LoreChange& change) {
        _follow_open_entry(change);
        // A change of thousands of entries (an import) is listed in the next
        // turn of the event loop, so the window answers between joining the
        // entries and listing them.
        const Lorebook::Difference& d = change.diff.entries;
        if (change.kind == LoreChange::Kind::Edit &&
            d.added.size() + d.changed.size() + d.removed.size() >= DEFERRED_LIST_AT) {
            if (_list_pending) return;
            _list_pending = true;
            QTimer::singleShot(0, this, [this] {
                _list_pending = false;
                _refresh_editor();
                _refresh_open_windows();
            });
            return;
        }
        _refresh_editor();
        _refresh_open_windows();
    });
    connect(&_session, &AppSession::health_display_changed, this, [this] { _refresh_editor(); });
    connect(&_session, &AppSession::entry_navigation_requested, this,
            [this](Uid uid) { _show_entry_row(uid); });
    _make_actions();
    // The tab is built on first show: list what the lorebook already holds.
    _refresh_editor();
}

EditorTab::~EditorTab() {
    if (_batch_stop) _batch_stop->store(true);
}

QWidget* EditorTab::_build_left() {
    auto* left = new QWidget(this);
    auto* col = new QVBoxLayout(left);
    col->setContentsMargins(0, 0, 0, 0);

    auto* header = new QHBoxLayout();
    header->addWidget(
        ui::text_label(left, QStringLiteral("📋 Entries"), Theme::ui_font(11, true), Theme::ACCENT));
    header->addStretch(1);
    _total_label = ui::text_label(left, QStringLiteral("0t"), Theme::FONT_SM, Theme::FG_DIM);
    header->addWidget(_total_label);
    // Find and replace: a small button, the rows below have no room left at
    // the smallest window.
    auto* replace = ui::named(new ui::OutlineButton(
                                  left, QStringLiteral("🔁"), [this] { _find_replace(); }, false, 6, 0),
                              QStringLiteral("editorReplace"));
    replace->setFont(Theme::FONT_XS);
    replace->setAccessibleName(QStringLiteral("Find and replace"));
    replace->setToolTip(QStringLiteral(
        "Find and replace across names, keys and contents, with a preview of every change first"));
    header->addWidget(replace);
    col->addLayout(header);

    _search_bar = new ui::FilterSearchBar(
        left, [this] { _refresh_editor(); }, true, to_qt(EDITOR_FILTERS()), to_qt(EDITOR_SORTS()));
    col->addWidget(_search_bar);

    _model = new EditorListModel(this);
    _list = new QListView(left);
    _list->setModel(_model);
    _list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _list->setUniformItemSizes(true);  // the view lays out visible rows only
    _list->setFont(Theme::FONT_MONO);
    _list->setFrameShape(QFrame::NoFrame);
    // Wide enough for the longest row (every mark, a full name, four digits),
    // so no row is cut short at the smallest window.
    const QString widest = QStringLiteral("●✨⊘ ") +
                           QString(static_cast<int>(ROW_NAME_WIDTH), QLatin1Char('W')) +
                           QStringLiteral(" 9999t");
    _list->setMinimumWidth(QFontMetrics(Theme::FONT_MONO).horizontalAdvance(widest) +
                           _list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    _list->setStyleSheet(QStringLiteral("QListView { background: %1; color: %2; }"
                                        "QListView::item:selected { background: %3; color: %4; }")
                             .arg(Theme::hex(Theme::BG_INPUT), Theme::hex(Theme::FG),
                                  Theme::hex(Theme::ACCENT), Theme::hex(Theme::BG)));
    _list->installEventFilter(this);
    connect(_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { _on_entry_select(); });
    col->addWidget(_list, 1);

    _batch_bar = new QWidget(left);
    _batch_bar->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::hex(Theme::ACCENT_DIM)));
    auto* bar_lines = new QVBoxLayout(_batch_bar);
    bar_lines->setContentsMargins(6, 4, 6, 4);
    bar_lines->setSpacing(4);
    auto* bar = new QHBoxLayout();
    bar_lines->addLayout(bar);
    _batch_label = ui::text_label(_batch_bar, QString(), Theme::ui_font(9, true), Theme::FG_BRIGHT);
    bar->addWidget(_batch_label);
    bar->addStretch(1);
    bar->addWidget(ui::named(
        new ui::OutlineButton(_batch_bar, QStringLiteral("🗑 Delete"), [this] { _batch_delete(); }),
        QStringLiteral("editorBatchDelete")));
    bar->addWidget(
        ui::named(new ui::OutlineButton(_batch_bar, QStringLiteral("🏷 Tag"), [this] { _batch_tag(); }),
                  QStringLiteral("editorBatchTag")));
    bar->addWidget(ui::named(
        new ui::OutlineButton(_batch_bar, QStringLiteral("🚫 Disable"), [this] { _batch_disable(); }),
        QStringLiteral("editorBatchDisable")));
    bar->addWidget(
        new ui::OutlineButton(_batch_bar, QStringLiteral("✅ Enable"), [this] { _batch_enable(); }));
    // The bulk edit on a line of its own: the line above is full at the
    // smallest window.
    auto* edit_line = new QHBoxLayout();
    edit_line->addStretch(1);
    _batch_edit_button =
        new ui::OutlineButton(_batch_bar, QStringLiteral("✏ Edit 2 entries…"), [this] { _batch_edit(); });
    _batch_edit_button->setObjectName(QStringLiteral("editorBatchEdit"));
    _batch_edit_button->setToolTip(QStringLiteral(
        "Set activation fields (order, position, depth, probability, …) and add or remove keys and tags "
        "on every selected entry at once"));
    edit_line->addWidget(_batch_edit_button);
    bar_lines->addLayout(edit_line);
    _batch_bar->hide();
    col->addWidget(_batch_bar);

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(
        ui::named(new ui::OutlineButton(left, QStringLiteral("All"), [this] { _editor_select_all(); }),
                  QStringLiteral("editorSelectAll")));
    buttons->addWidget(
        new ui::OutlineButton(left, QStringLiteral("None"), [this] { _editor_select_none(); }));
    buttons->addStretch(1);
    _stop_button = new ui::OutlineButton(left, QStringLiteral("⏹ Stop"), [this] { stop_summarize_all(); });
    // While a batch runs it stands in the place of "AI Summarize All" (which
    // does nothing then), at its width: the row never grows, so the list
    // beside it neither widens while a batch runs nor loses room at the
    // smallest window.
    _summarize_all_button = new ui::OutlineButton(
        left, QStringLiteral("✨ AI Summarize All"), [this] { _summarize_all_confirm(); }, true);
    _summarize_all_button->setObjectName(QStringLiteral("editorSummarizeAll"));
    auto* slot = new QWidget(left);
    auto* stack = new QStackedLayout(slot);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(_summarize_all_button);
    stack->addWidget(_stop_button);
    _stop_button->hide();
    buttons->addWidget(slot);
    col->addLayout(buttons);

    auto* second = new QHBoxLayout();
    second->addWidget(new ui::OutlineButton(left, QStringLiteral("+ Add Entry"), [this] { new_entry(); }));
    second->addWidget(new ui::OutlineButton(left, QStringLiteral("🗑 Delete"), [this] { delete_entry(); }));
    second->addWidget(
        ui::named(new ui::OutlineButton(left, QStringLiteral("♻️ Trash"), [this] { _show_trash_bin(); }),
                  QStringLiteral("editorTrash")));
    second->addStretch(1);
    col->addLayout(second);

    _progress = new ui::ThemedProgressBar(left, 260, 20);
    // At most 260 wide, but never wider than the list above it: showing it
    // must not widen the column.
    _progress->setMinimumWidth(0);
    _progress->setMaximumWidth(260);
    _progress->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    _progress->hide();
    col->addWidget(_progress);
    return left;
}

QWidget* EditorTab::_build_right() {
    auto* right = new QWidget(this);
    auto* col = new QVBoxLayout(right);
    col->setContentsMargins(0, 0, 0, 0);  // the splitter's handle keeps the panes apart
    auto* head = new QHBoxLayout();
    head->addWidget(ui::text_label(right, QStringLiteral("✏️ Entry Editor"), Theme::ui_font(11, true),
                                   Theme::ACCENT));
    head->addStretch(1);
    // What Ctrl+Z would take back, wherever the focus is.
    _undo_button = new ui::OutlineButton(
        right, QString(), [this] { _session.document().undo(); }, false, 8, 0);
    _undo_button->setObjectName(QStringLiteral("editorUndoButton"));
    _undo_button->setFont(Theme::FONT_XS);
    // Hidden while there is nothing to undo, keeping its room: the fields
    // below never move when it comes and goes.
    QSizePolicy keep = _undo_button->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    _undo_button->setSizePolicy(keep);
    head->addWidget(_undo_button);
    col->addLayout(head);
    connect(&_session.document(), &LoreDocument::undo_stack_changed, this, [this] { _show_undo_step(); });
    _show_undo_step();
    col->addWidget(ui::text_label(right, QStringLiteral("Name"), Theme::FONT_SM, Theme::FG_DIM));
    _name = new ui::FlatEntry(right, QStringLiteral("Entry name..."));
    col->addWidget(_name);
    col->addWidget(ui::text_label(right, QStringLiteral("Trigger Keys (comma-separated)"), Theme::FONT_SM,
                                  Theme::FG_DIM));
    _keys = new ui::FlatEntry(right, QStringLiteral("key1, key2"));
    col->addWidget(_keys);
    _provenance = ui::text_label(right, QString(), Theme::FONT_XS, Theme::FG_DIM);
    col->addWidget(_provenance);

    auto* content_header = new QHBoxLayout();
    content_header->setSpacing(4);  // the row's buttons fit beside the list at the smallest window
    content_header->addWidget(
        ui::text_label(right, QStringLiteral("Content"), Theme::FONT_SM, Theme::FG_DIM));
    _token_label = ui::text_label(right, QString(), Theme::FONT_XS, Theme::FG_DIM);
    content_header->addWidget(_token_label);
    content_header->addStretch(1);
    content_header->addWidget(ui::named(
        new ui::OutlineButton(right, QStringLiteral("📜 History"), [this] { _show_entry_history(); }),
        QStringLiteral("editorHistory")));
    _cost_label = ui::text_label(right, QString(), Theme::FONT_XS, Theme::FG_DIM);
    content_header->addWidget(_cost_label);
    content_header->addWidget(
        ui::named(new ui::OutlineButton(right, QStringLiteral("🔎 Ask AI"), [this] { _ask_ai_about_entry(); }),
                  QStringLiteral("editorAskAi")));
    content_header->addWidget(
        ui::named(new ui::OutlineButton(
                      right, QStringLiteral("✨ AI Summarize"), [this] { ai_summarize_current(); }, true),
                  QStringLiteral("editorSummarize")));
    col->addLayout(content_header);

    auto* prompt_row = new QHBoxLayout();
    _custom_box = new QCheckBox(QStringLiteral("Use custom prompt"), right);
    _custom_box->setObjectName(QStringLiteral("editorCustomPrompt"));
    _custom_box->setFont(Theme::FONT_XS);
    connect(_custom_box, &QCheckBox::toggled, this, [this] { _on_custom_prompt_toggle(); });
    prompt_row->addWidget(_custom_box);
    _edit_prompt_button = new ui::FlatButton(
        right, QStringLiteral("✏ Edit Prompt"), [this] { _show_prompt_editor(); }, false, 160, 24);
    _edit_prompt_button->setObjectName(QStringLiteral("editorEditPrompt"));
    _edit_prompt_button->hide();
    prompt_row->addWidget(_edit_prompt_button);
    prompt_row->addStretch(1);
    // Refine sits at the right end of this row, under the other AI buttons:
    // in the header row it would push them out of sight at the smallest
    // window once it is revealed.
    _refine_button = new ui::OutlineButton(right, QStringLiteral("🔄 Refine"), [this] { _refine_current(); });
    _refine_button->setObjectName(QStringLiteral("editorRefine"));
    _refine_button->hide();
    prompt_row->addWidget(_refine_button);
    col->addLayout(prompt_row);

    _content = new ui::DarkScrolledText(right, 15, Theme::FONT);
    _content->text()->installEventFilter(this);
    _content->text()->setObjectName(QStringLiteral("editorContentText"));
    // The User tab's editor font.
    connect(&_session.looks(), &AppearanceService::editor_font_changed, _content->text(),
            [text = _content->text()](const QFont& font) { text->setFont(font); });
    col->addWidget(_content, 1);

    // The fields that decide when and where the front end inserts the entry,
    // closed unless the profile left it open.
    _activation = new ActivationSection(right);
    // A secondary key SillyTavern would misread is flagged as it is typed.
    _activation->controls()->key_problem = [](const QString& key) {
        const auto finding = lint_key(key.toStdString());
        return finding ? QStringLiteral("⚠ '%1': %2 → %3")
                             .arg(key, QString::fromStdString(finding->message),
                                  QString::fromStdString(finding->fix))
                       : QString();
    };
    _activation->set_open(_session.settings_values().activation_open.value_or(false));
    connect(_activation, &ActivationSection::toggled, this,
            [this](bool open) { _session.settings().set_activation_open(open); });
    connect(&_session.settings(), &SettingsObject::changed, this, [this](SettingsField field) {
        if (field == SettingsField::ActivationOpen)
            _activation->set_open(_session.settings_values().activation_open.value_or(false));
    });
    col->addWidget(_activation);
    // With the section open the content box gives way, but keeps room for
    // a few lines at the smallest window.
    _content->setMinimumHeight(5 * QFontMetrics(Theme::FONT).lineSpacing() + 12);

    auto* save_row = new QHBoxLayout();
    save_row->addStretch(1);
    save_row->addWidget(
        ui::named(new ui::FlatButton(
                      right, QStringLiteral("💾 Save Entry"), [this] { save_current_entry(); }, true, 120, 32),
                  QStringLiteral("editorSave")));
    col->addLayout(save_row);
    return right;
}

bool EditorTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            delete_entry();
            return true;
        }
        if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier)) {
            _editor_select_all();
            return true;  // stops the key here
        }
    }
    if (_content && watched == _content->text() && event->type() == QEvent::KeyRelease)
        _update_token_estimate();
    return QFrame::eventFilter(watched, event);
}

// ---- the list -------------------------------------------------------------------

std::vector<Uid> EditorTab::_displayed_entries() const {
    std::vector<Uid> out;
    out.reserve(_model->rows().size());
    for (const auto& r : _model->rows()) out.push_back(r.uid);
    return out;
}

void EditorTab::_refresh_editor() {
    _batch_bar->hide();
    EditorListOptions o;
    o.search = s(_search_bar->get_search());
    o.filter = s(_search_bar->get_filter());
    o.sort = s(_search_bar->get_sort());
    o.warning_threshold = _session.warning_threshold();
    o.danger_threshold = _session.danger_threshold();
    o.show_health = _session.show_health_indicators();
    // A lorebook just loaded comes with its values worked out by the loading
    // worker; the old ones are of no more use and are freed on a worker.
    if (std::shared_ptr<EditorRowCache> primed = _session.take_primed_rows()) {
        auto old = std::make_shared<EditorRowCache>(std::exchange(_row_cache, std::move(*primed)));
        start_job([old = std::move(old)]() mutable { old.reset(); });
    }
    EditorList list = build_editor_rows(_session.document().entries(), o, &_row_cache);
    const QSignalBlocker block(_list->selectionModel());
    _model->set_rows(std::move(list.rows));
    _total_label->setText(q(list.total_label));
}

QString EditorTab::total_label_text() const { return _total_label->text(); }
QString EditorTab::batch_label_text() const { return _batch_label->text(); }
bool EditorTab::batch_bar_visible() const { return !_batch_bar->isHidden(); }

std::vector<Uid> EditorTab::_get_selected_uids() const {
    QModelIndexList rows = _list->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<Uid> out;
    for (const auto& i : rows) out.push_back(_model->uid_at(i.row()));
    return out;
}

void EditorTab::_on_entry_select() {
    const std::vector<Uid> uids = _get_selected_uids();
    if (uids.empty()) {
        _batch_bar->hide();
        return;
    }
    if (uids.size() >= 2) {
        _batch_label->setText(QStringLiteral("%1 selected").arg(uids.size()));
        const QString edit_text = QStringLiteral("✏ Edit %1 entries…").arg(uids.size());
        _batch_edit_button->set_text(edit_text);
        _batch_edit_button->setAccessibleName(edit_text);
        _batch_bar->show();
    } else {
        _batch_bar->hide();
    }
    _load_entry(uids.front());
}

void EditorTab::select_rows(const std::vector<int>& rows) {
    QItemSelection sel;
    for (int r : rows) {
        if (r < 0 || r >= _model->rowCount()) continue;
        sel.select(_model->index(r), _model->index(r));
    }
    _list->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
}

void EditorTab::_editor_select_all() {
    if (_model->rowCount() == 0) return;
    _list->selectAll();
    _on_entry_select();
}

void EditorTab::_editor_select_none() {
    const QSignalBlocker block(_list->selectionModel());
    _list->clearSelection();
    _batch_bar->hide();
}

void EditorTab::_load_entry(Uid uid) {
    const Entry* e = _session.document().entries().find(uid);
    if (!e) return;
    current_edit_uid = uid;
    if (_pending_ai_mark && _pending_ai_mark->uid != uid) _pending_ai_mark.reset();
    const EntryFields f = entry_fields(*e);
    _name->set_value(q(f.name));
    _keys->set_value(q(f.keys));
    _content->set(q(f.content));
    _activation->show_entry(e);
    _set_provenance(*e);
    _update_token_estimate();
}

void EditorTab::_follow_open_entry(const LoreChange& change) {
    // The activation fields of the open entry follow a change made elsewhere
    // (a bulk edit, undo) unless the user has changed them here.
    if (!current_edit_uid || !_activation->changes().empty()) return;
    const Entry* e = _session.document().entries().find(*current_edit_uid);
    if (!e) return;
    const auto& changed = change.diff.entries.changed;
    if (change.kind == LoreChange::Kind::Replaced ||
        std::find(changed.begin(), changed.end(), *current_edit_uid) != changed.end())
        _activation->show_entry(e);
}

void EditorTab::_set_provenance(const Entry& e) {
    QString text;
    const auto p = e.is_object() ? e.find("_provenance") : e.end();
    if (p != e.end() && p->is_object()) {
        const auto url = p->find("source_url");
        if (url != p->end() && url->is_string() && !url->get<std::string>().empty()) {
            text = q("🔗 " + utf8_prefix(url->get<std::string>(), 60) + "...");
        } else if (entry_ai_generated(e)) {
            const auto model = p->find("ai_model");
            const std::string m =
                model != p->end() && model->is_string() ? model->get<std::string>() : "unknown";
            text = q("✨ AI: " + m);
        }
    }
    _provenance->setText(text);
}

EntryFields EditorTab::editor_fields() const {
    return EntryFields{s(_name->get_value()), s(_keys->get_value()), s(_content->get())};
}

void EditorTab::set_editor_fields(const EntryFields& f) {
    _name->set_value(q(f.name));
    _keys->set_value(q(f.keys));
    _content->set(q(f.content));
    _update_token_estimate();
}

void EditorTab::_clear_fields() {
    _name->set_value({});
    _keys->set_value({});
    _content->set({});
    _activation->show_entry(nullptr);
    _provenance->clear();
    _update_token_estimate();
}

void EditorTab::_update_token_estimate() {
    const int tokens = estimate_tokens(trim(s(_content->get())));
    _token_label->setText(q("~" + with_thousands(tokens) + "t"));
    const QColor color = tokens > TOKEN_BUDGET_DANGER    ? Theme::ERROR
                         : tokens > TOKEN_BUDGET_WARNING ? Theme::WARNING
                                                         : Theme::FG_DIM;
    _token_label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(color)));
    const double cost = tokens > 0 ? _session.estimate_api_cost(tokens) : 0.0;
    _cost_label->setText(cost > 0 ? QStringLiteral("~$%1").arg(cost, 0, 'f', 4) : QString());
}

void EditorTab::_set_status(const QString& text) { _session.set_status(text); }

bool EditorTab::_ask(const QString& title, const QString& text) {
    return _session.prompts.ask(this, title, text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::Question) == QMessageBox::Yes;
}

// ---- entry operations -------------------------------------------------------------

void EditorTab::new_entry() {
    Uid uid = 0;
    _session.document().change(QStringLiteral("New entry"),
                               [&](LorebookState& lore) { uid = create_entry(lore); });
    _session._log_activity("entry");
    const int row = _model->row_of(uid);
    if (row >= 0) {
        select_rows({row});
        _list->scrollTo(_model->index(row));
    }
    // A new entry the filter hides is still the one being edited.
    _load_entry(uid);
}

void EditorTab::save_current_entry() {
    if (!current_edit_uid) return;
    LoreDocument& doc = _session.document();
    if (!doc.entries().contains(*current_edit_uid)) {
        // An undo took the entry away: nothing is written, and the fields keep
        // what was typed so it can still be copied or added as a new entry.
        _set_status(QStringLiteral("⚠ Entry no longer exists; the editor keeps your text"));
        return;
    }
    const EntryFields f = editor_fields();
    const Uid uid = *current_edit_uid;
    // A summary shown in the fields is marked as the AI's when this save
    // writes it (the content changes).
    std::optional<AiMark> mark;
    if (_pending_ai_mark && _pending_ai_mark->uid == uid)
        mark = std::exchange(_pending_ai_mark, std::nullopt)->mark;
    // The activation fields the user changed go in the same step.
    const json activation = _activation->changes();
    doc.change(QStringLiteral("Edit of ") + q(f.name), [&](LorebookState& lore) {
        const std::string before = entry_fields(lore.entries.at(uid)).content;
        (void)save_entry_fields(lore, uid, f, iso_now());
        if (!activation.empty()) (void)set_fields(lore, uid, activation);
        if (mark && entry_fields(lore.entries.at(uid)).content != before)
            mark_summarized(*lore.entries.edit(uid), mark->model, mark->provider, mark->original_tokens);
    });
    _activation->show_entry(doc.entries().find(uid));
    _set_status(QStringLiteral("✅ Entry saved"));
    STATUS_LOG().success("Saved: " + f.name);
}

void EditorTab::delete_entry() {
    if (_get_selected_uids().size() >= 2) {
        _batch_delete();
        return;
    }
    if (!current_edit_uid) return;
    const Entry* e = _session.document().entries().find(*current_edit_uid);
    if (!e) return;
    // An unnamed entry is named as the list names it ("Entry 12").
    const std::string name = entry_display_name(*e, *current_edit_uid);
    if (!_ask(QStringLiteral("Delete"),
              q("Move '" + name + "' to trash?\n(Recoverable from ♻️ Trash button)")))
        return;
    const Uid uid = *current_edit_uid;
    current_edit_uid.reset();
    _session.document().change(QStringLiteral("Delete of ") + q(name),
                               [&](LorebookState& lore) { (void)move_to_trash(lore, {uid}, iso_now()); });
    _clear_fields();
    _set_status(q("🗑️ '" + name + "' moved to trash (" +
                  std::to_string(_session.document().trash_bin().size()) + " in trash)"));
}

void EditorTab::_batch_delete() {
    const std::vector<Uid> uids = _get_selected_uids();
    if (uids.empty()) return;
    const LorebookState& state = _session.document().lore();
    std::string text = "Move " + std::to_string(uids.size()) + " entries to trash?\n\n";
    for (std::size_t i = 0; i < uids.size() && i < 5; ++i) {
        const Entry* e = state.entries.find(uids[i]);
        text += "  • " + utf8_prefix(e ? entry_comment(*e) : std::string(), 25) + "\n";
    }
    if (uids.size() > 5) text += "  ...and " + std::to_string(uids.size() - 5) + " more\n";
    text += "\n(Recoverable from ♻️ Trash)";
    if (!_ask(QStringLiteral("Batch Delete"), q(text))) return;
    current_edit_uid.reset();
    _session.document().change(QStringLiteral("Delete of %1 entries").arg(uids.size()),
                               [&](LorebookState& lore) { (void)move_to_trash(lore, uids, iso_now()); });
    _batch_bar->hide();
    _clear_fields();
    _set_status(q("🗑️ " + std::to_string(uids.size()) + " entries moved to trash (" +
                  std::to_string(_session.document().trash_bin().size()) + " total in trash)"));
}

void EditorTab::_batch_tag() {
    const std::vector<Uid> uids = _get_selected_uids();
    if (uids.empty()) return;
    const QString tag = choose_tag(static_cast<int>(uids.size()));
    if (tag.isEmpty()) return;
    _session.document().change(QStringLiteral("Tag '%1'").arg(tag),
                               [&](LorebookState& lore) { tag_entries(lore, uids, s(tag)); });
    _set_status(QStringLiteral("🏷 Tagged %1 entries as '%2'").arg(uids.size()).arg(tag));
}

void EditorTab::_batch_disable() {
    const std::vector<Uid> uids = _get_selected_uids();
    if (uids.empty()) return;
    _session.document().change(QStringLiteral("Disable of %1 entries").arg(uids.size()),
                               [&](LorebookState& lore) { set_entries_disabled(lore, uids, true); });
    _set_status(QStringLiteral("🚫 Disabled %1 entries").arg(uids.size()));
}

void EditorTab::_batch_enable() {
    const std::vector<Uid> uids = _get_selected_uids();
    if (uids.empty()) return;
    _session.document().change(QStringLiteral("Enable of %1 entries").arg(uids.size()),
                               [&](LorebookState& lore) { set_entries_disabled(lore, uids, false); });
    _set_status(QStringLiteral("✅ Enabled %1 entries").arg(uids.size()));
}

void EditorTab::_batch_edit() {
    const std::vector<Uid> uids = _get_selected_uids();
    if (uids.empty()) return;
    const BulkEdit edit = choose_bulk_edit(static_cast<int>(uids.size()));
    if (edit.empty()) return;
    // Worked out on a worker from a copy of the lorebook; the window's
    // thread only moves the changed entries in, as one undo step.
    _set_status(QStringLiteral("✏ Editing %1 entries…").arg(uids.size()));
    PreparedEdit start{_session.document().lore(), _session.document().lore(), {}};
    run_async(
        this,
        [start = std::move(start), uids, edit, now = iso_now()]() mutable {
            start.uids = set_fields(start.worked, uids, edit, now);
            return std::make_shared<PreparedEdit>(std::move(start));
        },
        [this, count = uids.size()](std::shared_ptr<PreparedEdit> prepared) {
            std::size_t changed = 0;
            _session.document().change(
                QStringLiteral("Edit of %1 entries").arg(count),
                [&](LorebookState& lore) { changed = take_over(lore, *prepared).size(); });
            _set_status(QStringLiteral("✏ Edited %1 of %2 entries").arg(changed).arg(count));
            // The copies are let go on a worker.
            start_job([old = std::move(prepared)]() mutable { old.reset(); });
        });
}

void EditorTab::_show_undo_step() {
    const LoreDocument& doc = _session.document();
    _undo_button->setVisible(doc.can_undo());
    if (!doc.can_undo()) return;
    const QString text = undo_button_text(doc.undo_label());
    _undo_button->set_text(text);
    _undo_button->setAccessibleName(text);
}

void EditorTab::_show_entry_row(Uid uid) {
    if (!_session.document().entries().contains(uid)) return;
    const int row = _model->row_of(uid);
    if (row < 0) {
        _set_status(QStringLiteral("⚠ Entry not visible (check filters)"));
        return;
    }
    select_rows({row});
    _list->scrollTo(_model->index(row));
    _on_entry_select();
}

// ---- trash and history ---------------------------------------------------------------

namespace {
RecordWindowHooks hooks_for(EditorTab* tab, AppSession& session) {
    RecordWindowHooks h;
    h.document = &session.document();
    h.set_status = [&session](const QString& t) { session.set_status(t); };
    h.ask_yes_no = [tab, &session](const QString& title, const QString& text) {
        return session.prompts.ask(tab, title, text, QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::Question) == QMessageBox::Yes;
    };
    return h;
}
}  // namespace

void EditorTab::_show_trash_bin() {
    auto* w = new TrashWindow(this, hooks_for(this, _session));
    w->setAttribute(Qt::WA_DeleteOnClose);
    _trash_window = w;
    w->show();
}

void EditorTab::_show_entry_history() {
    if (!current_edit_uid) {
        _set_status(QStringLiteral("⚠ Select an entry first"));
        return;
    }
    auto* w =
        new HistoryWindow(this, hooks_for(this, _session), *current_edit_uid, [this](const EntryFields& f) {
            save_current_entry();
            if (!current_edit_uid || !_session.document().entries().contains(*current_edit_uid)) return;
            set_editor_fields(f);
            save_current_entry();
            _set_status(QStringLiteral("📜 Previous version restored"));
        });
    w->setAttribute(Qt::WA_DeleteOnClose);
    _history_window = w;
    w->show();
}

TrashWindow* EditorTab::trash_window() const { return _trash_window; }
ReplaceDialog* EditorTab::replace_window() const { return _replace_window; }

void EditorTab::_find_replace() {
    if (_replace_window) {
        _replace_window->raise();
        return;
    }
    auto* w =
        new ReplaceDialog(this, _session.document(), _get_selected_uids(),
                          [this](const QString& title, const QString& text) { return _ask(title, text); });
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setModal(false);
    _replace_window = w;
    w->show();
}
HistoryWindow* EditorTab::history_window() const { return _history_window; }

void EditorTab::_refresh_open_windows() {
    if (_trash_window) _trash_window->reload();
    if (_history_window) _history_window->reload();
}

}  // namespace tw::app
