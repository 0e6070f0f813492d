#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QObject>

#include "core/config/notes.h"
#include "core/config/settings.h"

namespace tw::app {

// The run's settings (see tw::Settings) and the one way to change them:
// typed setters that announce each field whose value really changed through
// `changed`. Views show values() and follow the signal; nobody keeps a copy
// of a setting in a widget for others to read.
class SettingsObject : public QObject {
    Q_OBJECT

public:
    explicit SettingsObject(QObject* parent = nullptr);

    const Settings& values() const { return _settings; }

    // Takes `settings` whole (start-up, a profile switch): `changed` follows
    // for every field that differs.
    void replace(Settings settings);

    // --- the AI provider -------------------------------------------------------
    // Picks a provider as the provider box does (see Settings::select_provider).
    ProviderSwitch select_provider(const std::string& name);
    void set_api_key(const std::string& key);
    void set_model(const std::string& model);
    void set_base_url(const std::string& url);
    void set_timeout(int seconds);
    void set_call_cap(int calls);
    // The requests an AI batch keeps in flight (held in range).
    void set_requests_at_once(int requests);
    void set_fallback_model(const std::string& model);
    void set_crawl_threads(int threads);
    // How many automatic backups of the profile are kept (held in range).
    void set_backups_kept(int count);
    // Whether the editor's "⚙ Activation" section is open.
    void set_activation_open(bool open);
    // Stores the entered key, model, address and fallback model (the profile
    // save's first step).
    void store_entered_fields();
    // See Settings::cleanup_contaminated.
    int cleanup_contaminated();

    // --- writing options ---------------------------------------------------------
    void set_voice(const std::string& voice);
    void set_detail_level(int level);
    void set_perspective(const std::string& perspective);
    // A preset's three options at once (see Settings::set_writing_options).
    void set_writing_options(const std::string& voice, int detail, const std::string& perspective);
    void set_advanced(bool on);
    void set_temperature(double temperature);
    void set_max_tokens(int tokens);

    // --- the profile's own choices -------------------------------------------------
    void set_custom_prompt(const std::string& prompt);
    void set_avatar(const std::string& avatar);
    // Keeps the accent shade in the theme record.
    void set_accent(const std::string& color, const std::string& name);
    void set_dev_note_seen(bool seen);
    void set_disclaimer_acked(bool acked);
    void set_rules_acked(bool acked);
    void set_sound_enabled(bool on);
    void set_sound_volume(int volume);
    void set_editor_font(const std::string& family, int size);

    // --- profile data ----------------------------------------------------------------
    void set_notes(const std::vector<Note>& notes);
    // Adds `path` to the project chest or updates its item (see add_to_chest).
    void add_to_chest(const std::string& path, long long entry_count, const std::string& now);
    // False when no item had that path.
    bool remove_from_chest(const std::string& path);
    // Counts one activity (see log_activity).
    void log_activity(const std::string& type, bool is_persistent);
    void reset_activity();

Q_SIGNALS:
    void changed(tw::SettingsField field);

private:
    // Applies `edit` and announces every field it changed.
    void _edit(const std::function<void(Settings&)>& edit);
    template <class T>
    void _set(T Settings::*member, T value, SettingsField field);

    Settings _settings;
};

}  // namespace tw::app
