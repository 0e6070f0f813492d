#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <QFrame>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include "app/tabs/advanced_tools/restore_backup_dialog.h"
#include "core/model/entry.h"

class QLabel;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;

class QScrollArea;

namespace tw {
class LinkCheckQueue;
struct DuplicateResult;
struct TriggerFinding;
}  // namespace tw
namespace tw::ui {
class FlatButton;
class FlatEntry;
class ThemedProgressBar;
}  // namespace tw::ui

namespace tw::app {

struct CommandDef;
class AppSession;
class ResultPanel;

// The Tools tab: undo and redo, the health check and its repair, duplicates,
// the link check, the token report, length normalization, markdown
// stripping, clearing the lorebook, the health thresholds, the crawl
// filters, backups and the factory reset.
class AdvancedToolsTab : public QFrame {
    Q_OBJECT

public:
    AdvancedToolsTab(AppSession& session, QWidget* parent);
    ~AdvancedToolsTab() override;

    // The tab's command "health_check", known before the tab is built; the
    // tab makes its action (a child named by the id) when it is built.
    static std::span<const CommandDef> command_defs();

    void _run_health_check();
    void _auto_fix_issues();
    void _find_duplicates();
    // Asks which of the pair to keep and merges the other into it (one undo
    // step), then looks for duplicates again.
    void _merge_duplicates(Uid first, Uid second);
    void _check_links();
    void _stop_link_check();
    void _token_report();
    void _normalize_length();
    void _strip_markdown_all();
    void _clear_all();
    void _factory_reset();
    // "📂 Restore Backup": the backups of the settings folder, newest first,
    // in a window; the chosen one replaces the lorebook after a question.
    void _restore_backup();
    RestoreBackupDialog* restore_dialog() const { return _restore_dialog; }

    ResultPanel* health_panel() const { return _health_panel; }
    ResultPanel* duplicates_panel() const { return _dup_panel; }
    // The health check's section of trigger findings (inside the health
    // panel, made again by every run), or nullptr before the first run.
    ResultPanel* trigger_lint_panel() const { return _lint_panel; }
    bool link_check_running() const { return _links != nullptr; }
    // Called when the factory reset has wiped everything (closes the window
    // by default; tests replace it).
    std::function<void()> close_program;

    // Tools-tab settings, for the run only.
    QLineEdit* warning_thresh_var = nullptr;
    QLineEdit* danger_thresh_var = nullptr;
    QLineEdit* target_words_var = nullptr;
    QLineEdit* min_chars_var = nullptr;
    ui::FlatEntry* skip_keywords_entry = nullptr;
    ui::FlatEntry* _regex_include_entry = nullptr;
    ui::FlatEntry* _regex_exclude_entry = nullptr;
    ui::FlatEntry* _banned_phrases_entry = nullptr;
    QRadioButton* _allowed_chars_buttons[3] = {nullptr, nullptr, nullptr};

private:
    void _make_actions();
    QVBoxLayout* _group(QVBoxLayout* page, const QString& title);
    void _build_health_groups(QVBoxLayout* page);
    void _build_entry_groups(QVBoxLayout* page);
    void _build_settings_groups(QVBoxLayout* page);
    void _build_end_groups(QVBoxLayout* page);
    void _show_duplicates(const DuplicateResult& result);
    // Adds the trigger section to the health panel and reads the lorebook
    // for it on a worker.
    void _add_trigger_lint();
    void _show_trigger_lint(const std::vector<TriggerFinding>& findings);
    void _link_result(long long uid, const std::string& status);
    void _links_finished();
    QMessageBox::StandardButton _ask(const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::Icon icon = QMessageBox::Question);

    AppSession& session_;
    ResultPanel* _health_panel = nullptr;
    ResultPanel* _dup_panel = nullptr;
    ui::ThemedProgressBar* _link_progress = nullptr;
    ui::FlatButton* _link_stop = nullptr;
    std::shared_ptr<LinkCheckQueue> _links;
    int _links_total = 0;
    int _links_done = 0;
    int _links_dead = 0;
    // The statuses checked so far, written into the entries when the run ends.
    std::vector<std::pair<Uid, std::string>> _link_statuses;
    int _link_workers = 0;
    bool _dup_running = false;
    ResultPanel* _lint_panel = nullptr;  // the latest run's section (the health panel owns it)
    QLabel* _lint_summary = nullptr;
    int _lint_run = 0;  // the health check run whose findings are awaited
    QPointer<RestoreBackupDialog> _restore_dialog;
};

}  // namespace tw::app
