// Configuration and profile operations of the run.
#include "app/session/app_session.h"

#include <QScopedValueRollback>
#include <QTimer>

#include "app/session/settings_object.h"
#include "core/ai/providers.h"
#include "core/config/app_config.h"
#include "core/config/profile_manager.h"
#include "core/helpers/logs.h"

namespace tw::app {

std::string provider_key_id(const std::string& provider_name) {
    if (!ai::is_known_provider(provider_name)) return {};
    const std::string& id = ai::find_provider(provider_name).key_id;
    return id.empty() ? std::string("custom") : id;
}

const Settings& AppSession::settings_values() const { return _settings->values(); }

void AppSession::load_config() {
    const QScopedValueRollback quiet(_settings_quiet, true);
    if (is_persistent && profile_name) {
        const json profile = profiles_.get_current_profile();
        Settings loaded = Settings::from_profile(profile);
        KeyVault& vault = keys_->key_vault();
        if (SecretStore* store = keys_->_keyring(); store && vault.store() != store) vault.set_store(store);
        // Keys of the file move into the keyring; the file loses them only
        // once the keyring confirmed each write.
        const bool moved = vault.load(loaded.keys, profile, *profile_name);
        loaded.show_stored_values();
        _settings->replace(std::move(loaded));
        if (moved) keys_->_store_keys_now();
    } else {
        _settings->replace(load_settings(false, nullptr));
    }
}

void AppSession::_cleanup_contaminated_config() {
    const QScopedValueRollback quiet(_settings_quiet, true);
    _cleaned_at_start = _settings->cleanup_contaminated();
}

bool AppSession::save_config() {
    {
        const QScopedValueRollback quiet(_settings_quiet, true);
        _settings->store_entered_fields();
    }
    // save_settings logs its own errors.
    const bool ok =
        save_settings(_settings->values(), profiles_, is_persistent, profile_name, &keys_->key_vault()).ok();
    keys_->announce_keys_placed();
    return ok;
}

void AppSession::_on_setting_changed(SettingsField field) {
    if (_settings_quiet) return;
    switch (settings_field_info(field).save) {
        case SettingsSave::WithProfile: _schedule_profile_save(); break;
        case SettingsSave::AtOnce: {
            // The run keeps the value when the profile cannot be written.
            const auto written =
                write_setting(_settings->values(), field, profiles_, is_persistent, profile_name);
            // An ephemeral run has no profile to write. The other choices
            // written at once stay silent when they cannot be; a prompt the
            // user saved by hand is said.
            if (!written && is_persistent && profile_name && field == SettingsField::CustomPrompt) {
                STATUS_LOG().error("Custom prompt save error: " + written.error());
                set_status(QStringLiteral("❌ Custom prompt not saved: ") +
                           QString::fromStdString(written.error()));
            }
            break;
        }
        case SettingsSave::WhenSet:
        case SettingsSave::RunOnly: break;
    }
}

void AppSession::_save_profile_now() {
    if (!is_persistent || !profile_name) return;
    if (_profile_save_timer) _profile_save_timer->stop();
    if (!save_config()) {
        // save_config has logged the reason; never claim a save that failed.
        set_status(QStringLiteral("❌ Profile save failed"));
        return;
    }
    set_status(QStringLiteral("✅ Profile saved"));
    STATUS_LOG().info("Profile '" + *profile_name + "' saved");
}

void AppSession::_schedule_profile_save() {
    if (!is_persistent || !profile_name) return;
    if (!_profile_save_timer) {
        _profile_save_timer = new QTimer(this);
        _profile_save_timer->setObjectName(QStringLiteral("profileSaveTimer"));
        _profile_save_timer->setSingleShot(true);
        _profile_save_timer->setInterval(PROFILE_SAVE_DELAY_MS);
        connect(_profile_save_timer, &QTimer::timeout, this, [this] { _save_profile_quietly(); });
    }
    _profile_save_timer->start();
}

void AppSession::_save_profile_quietly() {
    if (_profile_save_timer) _profile_save_timer->stop();
    if (!is_persistent || !profile_name) return;
    save_config();
}

void AppSession::_switch_profile() { Q_EMIT profile_switch_requested(); }

bool AppSession::switch_to_profile(const std::string& name, QString* error) {
    if (_profile_save_timer) _profile_save_timer->stop();
    save_config();
    auto loaded = profiles_.load_profile(name);
    if (!loaded) {
        if (error) *error = QString::fromStdString(loaded.error());
        return false;
    }
    profile_name = name;
    load_config();
    // The settings fields follow their fields' changes; notes, chest and
    // avatar reload in place.
    Q_EMIT config_changed();
    if (profiles_.claim_profile(name)) {
        set_status(QStringLiteral("✅ Switched to profile: ") + QString::fromStdString(name));
    } else {
        set_status(QStringLiteral("⚠ Switched to profile: %1 (open in another window too)")
                       .arg(QString::fromStdString(name)));
    }
    Q_EMIT profile_switched(QString::fromStdString(name));
    return true;
}

}  // namespace tw::app
