#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/common/app_prompts.h"
#include "app/session/appearance_service.h"
#include "app/session/backup_service.h"
#include "app/session/chest_service.h"
#include "app/session/export_service.h"
#include "app/session/key_service.h"
#include "app/session/lore_document.h"
#include "core/ai/summarize.h"
#include "core/config/key_store.h"
#include "core/config/settings.h"
#include "core/crawler/crawl_entries.h"
#include "core/model/lorebook.h"
#include "core/util/fs.h"
#include "core/util/json_io.h"
#include "core/util/result.h"

class QTimer;
class QWidget;

namespace tw {
class EditorRowCache;
class ProfileManager;
}  // namespace tw

namespace tw::app {

class SettingsObject;

// Key id under which a provider's key and model are kept: the catalogue's
// key_id, "custom" for a catalogue row without one; empty for an unknown name.
std::string provider_key_id(const std::string& provider_name);

// Everything a run of the program holds, apart from its windows: the
// lorebook document (entries, trash, histories, undo, the project file), the
// settings, the status line and the run's mode and profile. Tabs and panels
// read and change it through this object only, and follow its signals; the
// main window shows it.
class AppSession : public QObject {
    Q_OBJECT

public:
    AppSession(const std::string& startup_mode, std::optional<std::string> profile_name,
               ProfileManager& profiles, AppPrompts prompts, QObject* parent = nullptr);
    ~AppSession() override;

    // --- run state -------------------------------------------------------
    std::string startup_mode;  // "ephemeral" or "persistent"
    std::optional<std::string> profile_name;
    bool is_persistent = false;
    // The open project's lorebook, its undo history and its file. Every
    // change of the lorebook goes through document().change.
    LoreDocument& document() { return document_; }
    const LoreDocument& document() const { return document_; }
    // The export with its changelog, the unattended saves and the chest.
    ExportService& exports() { return *exports_; }
    BackupService& backups() { return *backups_; }
    ChestService& chest() { return *chest_; }
    // Where the API keys are kept, and the look of the run.
    KeyService& keys() { return *keys_; }
    const KeyService& keys() const { return *keys_; }
    AppearanceService& looks() { return *looks_; }
    json discovered_pages = json::array();
    std::optional<std::string> _last_wiki_base;
    // The entry open in the editor (the Editor tab keeps it current); other
    // tabs read it, e.g. to work on the entry the user is editing.
    std::optional<Uid> current_edit_uid;
    bool _safe_mode = false;
    bool ai_online = false;
    bool _has_embedded_browser = false;
    // The Tools tab's "Crawl Filtering" values as typed (the tab keeps them
    // current); the crawl reads them when it starts.
    crawler::CrawlFilters crawl_filters;
    // The User tab's "Live webpage preview on page select" (on by default):
    // whether selecting a discovered page loads its preview.
    bool live_preview_var = true;
    // The post-crawl reminder stays off until the program exits once the
    // user ticks "Don't remind me again".
    bool _crawl_reminder_off = false;
    AppPrompts prompts;

    ProfileManager& profile_manager() { return profiles_; }

    // The window that message boxes and file dialogs are centred on.
    void set_dialog_parent(QWidget* window) { dialog_parent_ = window; }
    QWidget* dialog_parent() const { return dialog_parent_.data(); }

    // The run's settings: the settings panel and the tabs change them
    // through it; the profile follows (see the configuration section).
    SettingsObject& settings() { return *_settings; }
    const Settings& settings_values() const;

    // --- status line and entry count ---------------------------------------------
    // status_var is the status bar's text.
    const QString& status_var() const { return status_var_; }
    void set_status(const QString& text);
    // "N entries": follows the document.
    const QString& entry_count_var() const { return entry_count_var_; }

    // --- what the editor reads ------------------------------------------------------
    // The AI settings an action captures when it starts, read from the
    // settings now; a successful call records "ai_call" activity.
    EditorAiSettings editor_ai_settings();
    // --- the guarded AI call ---------------------------------------------------------
    // The guarded call's settings (provider, key, model, base address, answer
    // length, time-out, call cap, fallback model), read the same way.
    ai::AiPanelSettings ai_panel_settings();
    // Successful guarded calls of the run, which the call cap counts; shared
    // with the workers that make the calls.
    ai::AiCallCounter& ai_call_counter() { return *_ai_calls; }
    // The same counter, for a worker that may outlive the session.
    std::shared_ptr<ai::AiCallCounter> shared_ai_call_counter() const { return _ai_calls; }
    // One guarded AI call: refuses (false, and the safe-mode status) while
    // safe mode is on; otherwise reads the settings now, sends `prompt` whole
    // on one worker (retrying a 429 or 5xx answer after its Retry-After),
    // logs a failure as "Summarize failed: " · message, and hands the result
    // to `done` on the user-interface thread while `context` exists.
    using GuardedDone = std::function<void(Result<ai::Summary>)>;
    bool guarded_ai_call(QObject* context, const QString& action_name, const std::string& title,
                         const std::string& prompt, GuardedDone done);

    // Estimated cost of sending `input_tokens` to the current provider.
    double estimate_api_cost(long long input_tokens) const;
    // The health thresholds of the Tools tab as typed (warning_thresh_var,
    // danger_thresh_var); empty or not a whole number counts as 500 and 1000.
    QString warning_thresh_var = QStringLiteral("500");
    QString danger_thresh_var = QStringLiteral("1000");
    int warning_threshold() const;
    int danger_threshold() const;
    // The User tab's "Show entry health indicators (● ◐ ○)": on at every
    // start, not saved. Set it and the thresholds through these, which tell
    // the views (health_display_changed).
    bool show_health_dots_var = true;
    bool show_health_indicators() const { return show_health_dots_var; }
    void set_show_health_dots(bool on);
    void set_health_thresholds(const QString& warning, const QString& danger);
    // Asks the main window to show the tab `id`.
    void request_tab(const std::string& id) { Q_EMIT tab_requested(QString::fromStdString(id)); }
    // Asks the main window to start the guided tour (the mode choice).
    void request_tutorial() { Q_EMIT tutorial_requested(); }
    // Shows the Editor tab and opens the entry `uid` there (the entry names
    // that other tabs make clickable call this).
    void _navigate_to_entry(Uid uid);

    // --- safe mode -------------------------------------------------------------
    void _toggle_safe_mode(bool on);
    // The safe-mode guard: true (and a status) when `action_name` must not run.
    bool _check_safe_mode(const QString& action_name = QStringLiteral("This action"));
    void _toggle_status_log(bool show);

    // --- configuration and profiles ------------------------------------------
    // Reads the settings from the current profile (or the ephemeral run's).
    void load_config();
    void _cleanup_contaminated_config();
    // How many stored provider entries the start-up clean-up removed (a key
    // stored under another provider's name too); the window says so once
    // it is shown.
    int cleaned_at_start() const { return _cleaned_at_start; }
    // Stores the entered provider fields and, in a persistent run, saves the
    // profile; false when the profile could not be written.
    bool save_config();
    void _save_profile_now();
    // How a settings change reaches the profile in a persistent run: fields
    // the profile save writes schedule it; the profile's own choices and data
    // (avatar, notes, chest, custom prompt, theme, the first-run and rules
    // flags) are written into the current profile at once, and a profile that
    // cannot be written keeps them for this run only.
    // A persistent run keeps its profile current without "Save Now": a
    // settings edit saves it PROFILE_SAVE_DELAY_MS after the last keystroke,
    // and closing the window saves it at once. Neither reports on the status
    // bar; a failed write is logged by save_config.
    static constexpr int PROFILE_SAVE_DELAY_MS = 1500;
    void _schedule_profile_save();
    void _save_profile_quietly();
    QTimer* profile_save_timer() const { return _profile_save_timer; }
    // Asks the main window for the profile switch dialog.
    void _switch_profile();
    // Switches to `name` as the profile switch dialog does; false (and
    // nothing changed but the saved current profile) when it cannot be loaded.
    bool switch_to_profile(const std::string& name, QString* error = nullptr);
    std::string window_title() const;

    // Opens `path` without asking (a chest item), on a worker as
    // open_project_file does; a file that cannot be read or is not a project
    // gives the "Load Error" box and replaces nothing. False when another
    // load is still running (and nothing was started).
    bool _load_project_file(const QString& path);
    // False while a modal dialog of the program is open or a save runs: the
    // timed saves (paranoid mode, the automatic backup) wait for the next turn.
    bool can_save_unattended() const;

    // --- sounds and activity ---------------------------------------------------
    void _play_sound(const QString& type = QStringLiteral("info"));
    bool sound_enabled() const { return _sound_enabled; }
    void _toggle_sounds(bool on);
    void _save_sound_volume(int value);
    void _log_activity(const std::string& type);
    int _calculate_streak() const;
    // Number of sounds played (the platform bell gives no other trace).
    int sounds_played() const { return sounds_played_; }

    // --- project files and backups --------------------------------------------------
    // Saves the project; true when a file was written.
    bool save_project();
    // Writes the lorebook, trash and histories to `path` as a project file,
    // refused while the file is no longer as `read` found it.
    Result<FileStamp> write_project(const QString& path, const FileStamp& read);
    void open_project();
    // Opens `path` as Ctrl+O does once its file dialog has answered.
    void open_project_file(const QString& path);
    // Opening a project (Ctrl+O, the palette, the chest) and restoring a
    // backup read and parse the file on a worker while the window goes on;
    // the result replaces the lorebook in one step on the user-interface
    // thread, and lorebook_loaded follows. One load at a time: another asked
    // for meanwhile is refused with a status line and the first goes on.
    bool lorebook_loading() const { return _lorebook_loading; }
    // The editor list's values for the lorebook being installed, worked out
    // by the loading worker; the editor list takes them (once) when it
    // follows the change. Null at any other time.
    std::shared_ptr<EditorRowCache> take_primed_rows() { return std::exchange(_primed_rows, nullptr); }
    // Reads a project file into the state a project holds (any thread).
    static Result<LorebookState> read_project_state(const std::filesystem::path& file);
    // Makes `state` the open project, kept in `path` (none: not saved yet):
    // the document's replace, and the chest follows.
    void _replace_project(LorebookState state, std::optional<QString> path);
    // Replaces the lorebook and next_uid with those of the backup `path`
    // after an undo snapshot, read on a worker (see lorebook_loading); the
    // trash, the histories and the project file stay. A file that cannot be
    // read or is no backup changes nothing and is reported. False when
    // another load is still running (and nothing was started).
    bool _restore_backup_file(const QString& path);
    // The exit check. Returns true when the window may close.
    bool _safe_exit();

Q_SIGNALS:
    void status_changed(const QString& text);
    void entry_count_changed(const QString& text);
    // The health dots were switched or their thresholds changed: the lists
    // that show them draw again.
    void health_display_changed();
    void safe_mode_changed(bool on);
    // An AI request was answered (ok) or failed with `error`, whichever
    // action sent it.
    void ai_call_ended(bool ok, const QString& error);
    void status_log_toggled(bool show);
    // The settings were loaded again (after a profile switch).
    void config_changed();
    void profile_switched(const QString& name);
    void profile_switch_requested();
    void tab_requested(const QString& id);
    void tutorial_requested();
    // A project open or backup restore ended: installed, or failed with
    // nothing replaced.
    void lorebook_loaded(bool ok);
    // After the Editor tab is shown: open the entry `uid` in it.
    void entry_navigation_requested(Uid uid);

private:
    void _update_entry_count();
    LoreDocument document_;
    ExportService* exports_ = nullptr;
    BackupService* backups_ = nullptr;
    ChestService* chest_ = nullptr;
    KeyService* keys_ = nullptr;
    AppearanceService* looks_ = nullptr;
    ProfileManager& profiles_;
    QPointer<QWidget> dialog_parent_;
    SettingsObject* _settings = nullptr;
    // Set while the session changes the settings itself (loading, saving),
    // so those changes neither schedule nor write a profile save.
    bool _settings_quiet = false;
    void _on_setting_changed(SettingsField field);
    int _cleaned_at_start = 0;
    std::shared_ptr<ai::AiCallCounter> _ai_calls = std::make_shared<ai::AiCallCounter>(0);
    // Set when the run ends, so a worker waiting to retry stops waiting.
    std::shared_ptr<std::atomic<bool>> _ai_stop = std::make_shared<std::atomic<bool>>(false);
    QString status_var_ = QStringLiteral("Ready");
    QString entry_count_var_ = QStringLiteral("0 entries");
    QTimer* _profile_save_timer = nullptr;
    bool _sound_enabled = false;
    int sounds_played_ = 0;
    bool _saving = false;
    bool _lorebook_loading = false;
    QString _loading_name;  // the file being loaded, for the status line
    using StateReader = std::function<Result<LorebookState>(const std::filesystem::path&)>;
    // Takes the read state (or its error) on the user-interface thread;
    // returns true when it replaced the lorebook.
    using StateInstaller = std::function<bool(Result<LorebookState>)>;
    // Starts `read(path)` on a worker and hands its result to `install`;
    // false (with a status line) while another load runs.
    bool _start_lorebook_load(const QString& path, StateReader read, StateInstaller install);
    bool _refuse_second_load();
    std::shared_ptr<EditorRowCache> _primed_rows;
    // The project file as this window last read or wrote it, to notice a
    // change made on disk by another program before saving over it.
    QString _project_stamp_path;
    FileStamp _project_stamp;
    std::shared_ptr<FileStamp> _pending_stamp = std::make_shared<FileStamp>();
    // Reads a project file as read_project_state does, keeping its stamp
    // (taken before the read) for the installer.
    StateReader _stamped_project_reader();
    // Asks what to do with a project changed on disk (reload, overwrite, save
    // under another name); true when a file was written.
    bool _save_over_changed_project(const QString& path);
};

}  // namespace tw::app
