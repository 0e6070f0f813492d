// Configuration and profile operations of the run.
#include "app/session/app_session.h"

#include <QScopedValueRollback>
#include <QTimer>
#include <QWidget>

#include "app/session/settings_object.h"
#include "core/ai/providers.h"
#include "core/config/app_config.h"
#include "core/config/profile_manager.h"
#include "core/helpers/logs.h"
#include "core/theme/palette.h"
#include "widgets/theme.h"

namespace tw::app {

namespace {

std::function<std::unique_ptr<SecretStore>()>& secret_store_factory() {
    static std::function<std::unique_ptr<SecretStore>()> factory;
    return factory;
}

}  // namespace

void AppSession::set_secret_store_factory(std::function<std::unique_ptr<SecretStore>()> factory) {
    secret_store_factory() = std::move(factory);
}

SecretStore* AppSession::_keyring() {
    if (!_secret_store && secret_store_factory()) _secret_store = secret_store_factory()();
    return _secret_store.get();
}

QString AppSession::key_location_text(const std::string& key_id, bool has_key) const {
    return QString::fromStdString(tw::key_location_text(
        key_vault.location(key_id, has_key, is_persistent && profile_name.has_value())));
}

void AppSession::_store_keys_now() {
    if (!is_persistent || !profile_name) return;
    json profile = profiles_.get_current_profile();
    key_vault.place(profile, settings_values().keys, *profile_name);
    if (auto saved = profiles_.save_profile(*profile_name, profile); !saved)
        STATUS_LOG().error("Config save error: " + saved.error());
}

int AppSession::_forget_keyring_secrets() {
    SecretStore* store = _keyring();
    if (!store) return 0;
    KeyVault& vault = key_vault;
    if (!vault.store()) vault.set_store(store);
    std::vector<std::string> ids{"custom"};
    for (const auto& [name, info] : ai::PROVIDERS())
        if (!info.key_id.empty()) ids.push_back(info.key_id);
    int removed = 0;
    for (const std::string& name : profiles_.list_profiles()) {
        std::vector<std::string> all = ids;
        // The file lists the ids it keeps in the keyring; a file that cannot
        // be read still loses the keys of every known provider.
        if (auto profile = profiles_.read_profile_file(name))
            for (const std::string& id : listed_keyring_ids(*profile)) all.push_back(id);
        removed += vault.forget_profile(name, all);
    }
    if (removed > 0) STATUS_LOG().info("Removed " + std::to_string(removed) + " API keys from the keyring");
    return removed;
}

void AppSession::_select_shade(const QString& color, const QString& name) {
    if (!is_hex_color(color.toStdString())) return;
    const QString hex = color.toLower();
    const std::string dim = darken(hex.toStdString());
    if (is_persistent) {
        // A failed write of the choice is not reported; the program is
        // recoloured all the same.
        (void)update_global_settings(profiles_, [&](json& s) {
            s["accent_color"] = hex.toStdString();
            s["accent_dim_color"] = dim;
            s["accent_name"] = name.toStdString();
        });
        // The profile's theme keeps the shade too (written at once).
        if (profile_name) _settings->set_accent(hex.toStdString(), name.toStdString());
    }
    QWidget* window = dialog_parent() ? dialog_parent()->window() : nullptr;
    if (window) ui::recolor_program(window, hex);
    else ui::apply_accent(hex);
    _current_accent = hex;
    Q_EMIT accent_changed(hex, name);
    set_status(QStringLiteral("✅ Theme: '") + name + QStringLiteral("' applied!"));
    STATUS_LOG().info("Theme changed to " + hex.toStdString() + " (" + name.toStdString() + ")");
}

void AppSession::_apply_font_settings(const QString& family, int size) {
    _settings->set_editor_font(family.toStdString(), size);
    QFont font(family, size);
    Q_EMIT editor_font_changed(font);
    set_status(QStringLiteral("🔤 Font changed to ") + family + QStringLiteral(" ") + QString::number(size) +
               QStringLiteral("pt"));
}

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
        if (SecretStore* store = _keyring(); store && key_vault.store() != store) key_vault.set_store(store);
        // Keys of the file move into the keyring; the file loses them only
        // once the keyring confirmed each write.
        const bool moved = key_vault.load(loaded.keys, profile, *profile_name);
        loaded.show_stored_values();
        _settings->replace(std::move(loaded));
        if (moved) _store_keys_now();
    } else {
        _settings->replace(load_settings(false, nullptr));
    }
}

void AppSession::_cleanup_contaminated_config() {
    const QScopedValueRollback quiet(_settings_quiet, true);
    _settings->cleanup_contaminated();
}

bool AppSession::save_config() {
    {
        const QScopedValueRollback quiet(_settings_quiet, true);
        _settings->store_entered_fields();
    }
    // save_settings logs its own errors.
    const bool ok =
        save_settings(_settings->values(), profiles_, is_persistent, profile_name, &key_vault).ok();
    Q_EMIT keys_placed();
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
    set_status(QStringLiteral("✅ Switched to profile: ") + QString::fromStdString(name));
    Q_EMIT profile_switched(QString::fromStdString(name));
    return true;
}

}  // namespace tw::app
