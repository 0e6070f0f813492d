#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <QFrame>
#include <QPointer>
#include <QString>

#include "app/session/lore_document.h"
#include "core/ai/summarize.h"
#include "core/editor/activation_fields.h"
#include "core/editor/ai_assist.h"
#include "core/editor/editor_rows.h"
#include "core/editor/entry_ops.h"

class QCheckBox;
class QLabel;
class QListView;
class QWidget;

namespace tw::ui {
class FilterSearchBar;
class FlatButton;
class FlatEntry;
class DarkScrolledText;
class OutlineButton;
class ThemedProgressBar;
}  // namespace tw::ui

namespace tw::app {

struct CommandDef;
class ActivationSection;
class AppSession;
class EditorListModel;
class ReplaceDialog;
class TrashWindow;
class HistoryWindow;

// The Editor tab: the filtered, sorted entry list on the left (a list model
// over the rows the core builds), the fields of the entry being edited on
// the right, batch operations on a multi-row selection, and the AI actions.
// It reaches the lorebook, the undo manager and the status line only through
// the session.
class EditorTab : public QFrame {
    Q_OBJECT

public:
    EditorTab(AppSession& session, QWidget* parent);
    ~EditorTab() override;

    // The tab's commands, known before it is built: "new_entry",
    // "summarize_all", "trash_bin" and "entry_history". The tab makes their
    // actions (its children, named by id) when it is built.
    static std::span<const CommandDef> command_defs();

    // --- state -----------------------------------------------------------------
    // The entry whose fields the editor shows: the session's, so other tabs
    // see it too.
    std::optional<Uid>& current_edit_uid;
    // The uids of the listed rows, in row order.
    std::vector<Uid> _displayed_entries() const;

    // --- list ------------------------------------------------------------------
    void _refresh_editor();
    void _on_entry_select();
    std::vector<Uid> _get_selected_uids() const;
    void _editor_select_all();
    void _editor_select_none();
    void select_rows(const std::vector<int>& rows);
    // The total-token label text ("0t" before the first refresh).
    QString total_label_text() const;
    QString batch_label_text() const;
    bool batch_bar_visible() const;

    // --- entry operations --------------------------------------------------------
    void new_entry();
    void delete_entry();
    void save_current_entry();
    void _batch_delete();
    void _batch_tag();
    void _batch_disable();
    void _batch_enable();
    // "✏ Edit N entries…": the bulk edit of the selected entries.
    void _batch_edit();
    void _update_token_estimate();
    // The three editor fields as typed.
    EntryFields editor_fields() const;
    void set_editor_fields(const EntryFields& fields);

    // --- trash and history ----------------------------------------------------------
    void _show_trash_bin();
    void _show_entry_history();
    TrashWindow* trash_window() const;
    // "🔁 Replace": find and replace over all entries or the selection.
    void _find_replace();
    ReplaceDialog* replace_window() const;
    HistoryWindow* history_window() const;

    // --- AI actions --------------------------------------------------------------------
    void ai_summarize_current();
    void _refine_current();
    void _ask_ai_about_entry();
    void _summarize_all_confirm();
    void _summarize_all_batch(const std::vector<Uid>& uids);
    // Stop: the request in flight finishes, no new one starts.
    void stop_summarize_all();
    bool batch_running() const { return _batch_stop != nullptr; }
    void _on_custom_prompt_toggle();
    void _show_prompt_editor();
    QString _custom_prompt_text;
    // Asks for the batch tag (the Batch Tag window); empty for none. Tests
    // replace it.
    std::function<QString(int count)> choose_tag;
    // Asks for the bulk edit (the Edit N entries window); an empty edit for
    // none. Tests replace it.
    std::function<BulkEdit(int count)> choose_bulk_edit;

    // --- widgets (for the shell and tests) -------------------------------------------
    QListView* list_view() const { return _list; }
    EditorListModel* list_model() const { return _model; }
    ui::FilterSearchBar* search_bar() const { return _search_bar; }
    ui::FlatEntry* name_field() const { return _name; }
    ui::FlatEntry* keys_field() const { return _keys; }
    ui::DarkScrolledText* content_box() const { return _content; }
    QLabel* token_label() const { return _token_label; }
    QLabel* cost_label() const { return _cost_label; }
    QLabel* provenance_label() const { return _provenance; }
    QWidget* refine_button() const;
    QWidget* stop_button() const;
    ui::ThemedProgressBar* progress_bar() const { return _progress; }
    QCheckBox* custom_prompt_box() const { return _custom_box; }
    ActivationSection* activation_section() const { return _activation; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _make_actions();
    QWidget* _build_left();
    QWidget* _build_right();
    void _load_entry(Uid uid);
    void _follow_open_entry(const LoreChange& change);
    // Selects and opens the row of `uid`, or says that the filters hide it.
    void _show_entry_row(Uid uid);
    // True when an AI answer for `uid` may still go into the fields; says so
    // in the status line when another entry has been opened since.
    void _clear_fields();
    void _set_provenance(const Entry& e);
    void _refresh_open_windows();
    bool _ask(const QString& title, const QString& text);
    void _set_status(const QString& text);
    void _finish_batch(std::size_t successes, std::size_t total, const QString& status, bool stopped);

    AppSession& _session;
    EditorRowCache _row_cache;
    EditorListModel* _model = nullptr;
    QListView* _list = nullptr;
    ui::FilterSearchBar* _search_bar = nullptr;
    QLabel* _total_label = nullptr;
    QWidget* _batch_bar = nullptr;
    QLabel* _batch_label = nullptr;
    ui::OutlineButton* _batch_edit_button = nullptr;
    ui::ThemedProgressBar* _progress = nullptr;
    ui::OutlineButton* _summarize_all_button = nullptr;
    ui::OutlineButton* _stop_button = nullptr;
    ui::FlatEntry* _name = nullptr;
    ui::FlatEntry* _keys = nullptr;
    ui::DarkScrolledText* _content = nullptr;
    ActivationSection* _activation = nullptr;
    QLabel* _token_label = nullptr;
    QLabel* _cost_label = nullptr;
    QLabel* _provenance = nullptr;
    ui::OutlineButton* _refine_button = nullptr;
    QCheckBox* _custom_box = nullptr;
    ui::FlatButton* _edit_prompt_button = nullptr;
    QPointer<TrashWindow> _trash_window;
    QPointer<ReplaceDialog> _replace_window;
    QPointer<HistoryWindow> _history_window;
    // An AI rewrite that arrived while another entry was open: written into
    // its own entry as one undo step, with a history version and, for a
    // summary, the AI mark; the status line names the entry.
    void _save_rewrite_elsewhere(Uid uid, const QString& label, const ai::Summary& rewrite,
                                 const std::optional<AiMark>& mark, const QString& saved_status);
    // The AI mark of a summary shown in the fields, put on by the save that
    // writes it; forgotten when another entry is loaded.
    struct PendingAiMark {
        Uid uid = 0;
        AiMark mark;
    };
    std::optional<PendingAiMark> _pending_ai_mark;
    // The retries of a 429 or 5xx answer, each wait said on the status line.
    RetryPolicy _retry_policy();
    // The header's undo button names the step Ctrl+Z would take back.
    void _show_undo_step();
    ui::OutlineButton* _undo_button = nullptr;
    // Changes touching this many entries are listed in the next turn.
    static constexpr std::size_t DEFERRED_LIST_AT = 1000;
    bool _list_pending = false;
    std::shared_ptr<std::atomic<bool>> _batch_stop;
    // The batch's rewrites so far, applied in one change when it ends.
    LoreDocument::Step _batch_step;
    void _apply_batch_rewrite(Uid uid, const ai::Summary& rewrite, AiMark mark);
};

}  // namespace tw::app
