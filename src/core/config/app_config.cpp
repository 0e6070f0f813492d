#include "core/config/app_config.h"

#include "core/config/key_store.h"
#include "core/helpers/logs.h"

namespace tw {

namespace {

Error config_save_error(const Error& error) {
    STATUS_LOG().error("Config save error: " + error.message);
    return error;
}

}  // namespace

Settings load_settings(bool is_persistent, const json* profile) {
    Settings settings =
        is_persistent && profile ? Settings::from_profile(*profile) : Settings::for_ephemeral_run();
    settings.show_stored_values();
    return settings;
}

Result<void> save_settings(const Settings& settings, ProfileManager& manager, bool is_persistent,
                           const std::optional<std::string>& profile_name, KeyVault* vault) {
    if (!is_persistent || !profile_name) return {};
    try {
        json profile = manager.get_current_profile();
        settings.write_to_profile(profile, vault, *profile_name);
        if (auto saved = manager.save_profile(*profile_name, profile); !saved)
            return config_save_error(saved.error_info());
    } catch (const json::exception& e) {
        // A stored map member of the wrong kind.
        return config_save_error(make_error(e.what()));
    }
    return {};
}

Result<void> write_setting(const Settings& settings, SettingsField field, ProfileManager& manager,
                           bool is_persistent, const std::optional<std::string>& profile_name) {
    if (!is_persistent || !profile_name) return make_error("No profile to write to in this run");
    // The current record is always an object, so setting a key cannot throw.
    json profile = manager.get_current_profile();
    settings.write_field(profile, field);
    return manager.save_profile(*profile_name, profile);
}

}  // namespace tw
