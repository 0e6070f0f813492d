// The run's state: status line, entry count, safe mode, undo, sounds and the
// activity record.
#include "app/session/app_session.h"

#include <QApplication>
#include <QFileInfo>

#include "app/session/settings_object.h"
#include "core/ai/providers.h"
#include "core/config/activity.h"
#include "core/config/profile_manager.h"
#include "core/editor/entry_health.h"
#include "core/helpers/logs.h"
#include "widgets/theme.h"

namespace tw::app {

// The settings object is created before the load and the first settings read that follow.
// `profiles` is kept by reference, so it must outlive the session. Only the exact mode string
// "persistent" sets is_persistent; any other value leaves it false.
AppSession::AppSession(const std::string& mode, std::optional<std::string> profile, ProfileManager& profiles,
                       AppPrompts app_prompts, QObject* parent)
    : QObject(parent),
      startup_mode(mode),
      profile_name(std::move(profile)),
      is_persistent(mode == "persistent"),
      prompts(std::move(app_prompts)),
      profiles_(profiles) {
    setObjectName(QStringLiteral("appSession"));
    _settings = new SettingsObject(this);
    keys_ = new KeyService(*this);
    load_config();
    _cleanup_contaminated_config();
    // Connected after the load and the clean-up, so a change signalled while those two run does
    // not reach _on_setting_changed.
    connect(_settings, &SettingsObject::changed, this, &AppSession::_on_setting_changed);
    // The User tab's sound box starts from here; a profile switch leaves it.
    _sound_enabled = settings_values().sound_enabled.value_or(false);
    connect(&document_, &LoreDocument::changed, this, [this] { _update_entry_count(); });
    exports_ = new ExportService(*this);
    backups_ = new BackupService(*this);
    chest_ = new ChestService(*this);
    looks_ = new AppearanceService(*this);
}

// Raises the stop flag and waits for nothing. The flag sits behind a shared pointer, so a holder
// of a copy can still read it once the session's members are gone.
AppSession::~AppSession() { _ai_stop->store(true); }

// Builds the title from the inside out: program name and mode sign, then the profile as a suffix,
// then the project file as a prefix. An ephemeral run with no profile and an unmodified, unnamed
// project gives "Tomewright v1 🌙"; after a change it reads "*Untitled — Tomewright v1 🌙".
std::string AppSession::window_title() const {
    std::string title = "Tomewright v1 ";
    title += is_persistent ? "💾" : "🌙";
    if (profile_name && !profile_name->empty()) title += " - " + *profile_name;
    // The open project's file before it, marked while it holds unsaved
    // changes: "*world.twproj — Tomewright v1 💾 - Ana".
    const auto& path = document_.project_path();
    const std::string mark = document_.project_modified() ? "*" : "";
    // A missing path and an empty one both count as no file yet, hence the two tests before the
    // dereference.
    if (path && !path->isEmpty()) title = mark + QFileInfo(*path).fileName().toStdString() + " — " + title;
    else if (!mark.empty()) title = mark + "Untitled — " + title;
    return title;
}

void AppSession::set_status(const QString& text) {
    status_var_ = text;
    Q_EMIT status_changed(text);
}

void AppSession::_update_entry_count() {
    const QString text = QStringLiteral("%1 entries").arg(document_.entries().size());
    // The document also signals changes that leave the number of entries alone, such as an edited
    // text; listeners hear nothing then.
    if (text == entry_count_var_) return;
    entry_count_var_ = text;
    Q_EMIT entry_count_changed(entry_count_var_);
}

// The flag is set before the status and the signal go out, so a slot that asks _check_safe_mode
// already gets the new answer.
void AppSession::_toggle_safe_mode(bool on) {
    _safe_mode = on;
    if (_safe_mode) {
        set_status(QStringLiteral("🛡️ Safe Mode ON - network/AI calls disabled. Local editing only."));
        STATUS_LOG().info("Safe Mode enabled");
    } else {
        set_status(QStringLiteral("🛡️ Safe Mode OFF - all features enabled"));
        STATUS_LOG().info("Safe Mode disabled");
    }
    Q_EMIT safe_mode_changed(_safe_mode);
}

// True means blocked, so the caller has to stop there. The status line changes in that case alone:
// "Crawl" gives "🛡️ Crawl blocked - Safe Mode is ON".
bool AppSession::_check_safe_mode(const QString& action_name) {
    if (!_safe_mode) return false;
    set_status(QStringLiteral("🛡️ %1 blocked - Safe Mode is ON").arg(action_name));
    return true;
}

void AppSession::_toggle_status_log(bool show) { Q_EMIT status_log_toggled(show); }

// --- what the editor reads --------------------------------------------------------

double AppSession::estimate_api_cost(long long input_tokens) const {
    return settings_values().estimate_api_cost(input_tokens);
}

int AppSession::warning_threshold() const {
    // Parsed on each call from the text as typed, so a half-typed value needs no handling where it
    // is stored.
    return parse_threshold(warning_thresh_var.toStdString(), DEFAULT_WARNING_THRESHOLD);
}

int AppSession::danger_threshold() const {
    return parse_threshold(danger_thresh_var.toStdString(), DEFAULT_DANGER_THRESHOLD);
}

void AppSession::set_show_health_dots(bool on) {
    show_health_dots_var = on;
    Q_EMIT health_display_changed();
}

// Both texts are stored before the single signal, so views redraw once and never see a new warning
// value beside an old danger value.
void AppSession::set_health_thresholds(const QString& warning, const QString& danger) {
    warning_thresh_var = warning;
    danger_thresh_var = danger;
    Q_EMIT health_display_changed();
}

void AppSession::_navigate_to_entry(Uid uid) {
    // The tab request goes first: directly connected slots finish before the next signal is
    // emitted, so the editor is in front when the entry is opened.
    request_tab("editor");
    Q_EMIT entry_navigation_requested(uid);
}

// --- sounds and activity -------------------------------------------------------

void AppSession::_play_sound(const QString& type) {
    if (!_sound_enabled) return;
    // Every cue ("success", "error", "info", "toggle", "complete"; unknown
    // types play as "info") is the platform's alert bell.
    (void)type;
    // Counts cues that passed the sound check; a muted cue leaves the number as it was.
    ++sounds_played_;
    QApplication::beep();
}

void AppSession::_toggle_sounds(bool on) {
    // Must precede the cue below, because _play_sound tests this flag: switching on is heard,
    // switching off is silent.
    _sound_enabled = on;
    _settings->set_sound_enabled(on);
    if (on) {
        _play_sound(QStringLiteral("toggle"));
        set_status(QStringLiteral("🔊 Sound effects enabled"));
    } else {
        set_status(QStringLiteral("🔇 Sound effects disabled"));
    }
}

void AppSession::_save_sound_volume(int value) { _settings->set_sound_volume(value); }

void AppSession::_log_activity(const std::string& type) { _settings->log_activity(type, is_persistent); }

int AppSession::_calculate_streak() const { return calculate_streak(settings_values().session_stats); }

}  // namespace tw::app
