#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/common/app_prompts.h"

class QLabel;
class QVBoxLayout;

namespace tw {
class ProfileManager;
}

namespace tw::ui {
class StatusLogPanel;
class TabButton;
class TutorialOverlay;
}  // namespace tw::ui

namespace tw::app {

class ActionRegistry;
class AppSession;
class CommandPalette;
class HelpCenter;
class SettingsPanel;

// The main window: the header, the settings column, the tab bar and the
// tabs, the status bar and the status log, the keyboard shortcuts. It owns
// the run's AppSession and shows it; every tab is a view on the session and
// is built the first time it is shown.
class TomewrightApp : public QWidget {
    Q_OBJECT

public:
    TomewrightApp(const std::string& startup_mode = "ephemeral",
                  std::optional<std::string> profile_name = std::nullopt, ProfileManager* profiles = nullptr,
                  AppPrompts prompts = AppPrompts::interactive(), QWidget* parent = nullptr);
    ~TomewrightApp() override;

    AppSession& session() { return *session_; }
    const AppSession& session() const { return *session_; }

    // --- tabs ----------------------------------------------------------------
    // Shows the tab `tab_id`, building its content first when it has none
    // yet; an unknown id hides every tab.
    void switch_tab(const std::string& tab_id);
    const std::string& current_tab() const { return current_tab_; }
    // The content of a tab, or nullptr while it has not been built.
    QWidget* tab_page(const std::string& tab_id) const;
    // Builds every tab not built yet, in the build order.
    void build_all_tabs();

    // --- commands ------------------------------------------------------------
    // Every command of the window, found by id: the keys, the command
    // palette and the focus bar run these actions. The window's own are
    // "save_project", "open_project", "export_lorebook", "undo", "redo",
    // "toggle_focus_mode", "tutorial", "toggle_safe_mode",
    // "command_palette", "help", "exit_focus_mode" and "tab:<tab id>" for
    // each tab; the tabs add theirs.
    ActionRegistry& commands() { return *_commands; }

    // --- shell ---------------------------------------------------------------
    void _set_app_icon();
    void _show_welcome();
    static QStringList greetings();
    static const std::vector<std::pair<QString, QString>>& words_of_the_day();
    // Ctrl+K: opens the command palette, or closes it when it is open.
    void _show_command_palette();
    // The palette while it is open, else nullptr.
    CommandPalette* command_palette() const { return _cmd_palette_win; }
    // F11: enters focus mode, or leaves it when it is on.
    void _toggle_focus_mode();
    // Escape and the bar's exit: leaves focus mode; nothing when it is off.
    void _exit_focus_mode();
    bool focus_mode() const { return _focus_mode; }
    // The bar shown in focus mode, else nullptr.
    QWidget* focus_bar() const { return _focus_bar; }
    // The header's "Help" and F1: opens the Help Center, or brings the open
    // one to the front.
    void _show_help();
    // Starts the guided tour: the mode choice, or with `mode` "quick" or
    // "advanced" that tour at once (the help centre's buttons). A tour
    // already running is brought to the front instead. When the tour ends,
    // however it ends, the author's note or the disclaimer follows.
    void _start_tutorial(const QString& mode = {});
    // The tour while it runs, else nullptr.
    ui::TutorialOverlay* tutorial() const;

    // --- first-run notices -----------------------------------------------------
    // The author's note (until dev_note_seen), then the disclaimer.
    void _show_dev_note();
    // The disclaimer, until disclaimer_acked; nothing when one is open.
    void _show_disclaimer();
    // The note or disclaimer open now, else nullptr.
    QWidget* notice_window() const;
    // Arms the start-up showing of the notices (the real program's start;
    // windows made by tests show none on their own). While the tutorial
    // prompt, a tour or another modal window is up, they wait for it.
    void arm_first_run_notices();
    // The Help Center while it is open, else nullptr.
    HelpCenter* help_window() const;
    // Attaches the tooltips of the settings panel, the header, the status
    // bar, the tab buttons and every tab built so far (a tab built later
    // gets its own when it is built).
    void _setup_all_tooltips();
    // The profile switch dialog (or a note when there are no profiles).
    void _switch_profile();

    // Binds Ctrl+A (select all) in every text field of `root` (the whole
    // window by default) now.
    void bind_select_all_in_text_fields(QWidget* root = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build_ui();
    void _register_commands();
    void setup_bindings();
    void connect_session();
    QWidget* _build_header();
    QWidget* _build_tab_bar();
    QWidget* _build_bottom_bar();
    QWidget* _build_tab(const std::string& id);
    QWidget* _build_focus_bar();
    void _show_first_run_notices();

    AppSession* session_;
    ActionRegistry* _commands = nullptr;
    QWidget* _main_pane = nullptr;
    bool _focus_mode = false;
    QWidget* _focus_bar = nullptr;
    CommandPalette* _cmd_palette_win = nullptr;
    ui::TutorialOverlay* _tutorial = nullptr;
    QPointer<QWidget> _notice;
    QPointer<HelpCenter> _help_win;
    bool _icon_requested = false;  // the window icon is set once, after the first paint
    QWidget* tab_bar = nullptr;
    std::map<std::string, ui::TabButton*> tabs;
    std::string current_tab_ = "discover";
    QWidget* tab_content = nullptr;
    std::map<std::string, QWidget*> tab_frames;
    QLabel* status_label = nullptr;
    QLabel* entry_count_label = nullptr;
    ui::StatusLogPanel* log_panel = nullptr;
    SettingsPanel* settings_panel = nullptr;
    QVBoxLayout* right_layout_ = nullptr;
    bool closing_ = false;
    bool select_all_bound_ = false;
};

}  // namespace tw::app
