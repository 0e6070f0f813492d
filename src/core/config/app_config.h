#pragma once

#include <optional>
#include <string>

#include "core/config/profile_manager.h"
#include "core/util/json_io.h"
#include "core/util/result.h"

namespace tw {

class KeyVault;

// Map keys kept in the profile besides the ones the settings save always
// writes: the activity record, sound and font settings. Copied into the
// configuration map at load when the profile has them, written back by
// save_config when the map has them.
inline constexpr const char* RUN_SETTING_KEYS[] = {"session_stats", "sound_enabled", "sound_volume",
                                                   "font_family", "font_size"};

// The configuration map at start or after a profile switch. With
// `is_persistent` and a profile record, values come from the profile with
// their defaults; otherwise the ephemeral values are used.
json build_config(bool is_persistent, const json* profile);

// Removes from `keys` every other provider's key that equals the active
// provider's key (and that provider's model when it equals the active
// model). Nothing happens when there is no active key. Returns how many key
// ids were removed. The map is changed in memory only.
int cleanup_contaminated_config(json& config, const std::string& active_key_id);
// The same, logging "🧹 Cleaned N contaminated provider entries" at level
// info when anything was removed.
int cleanup_contaminated_config_logged(json& config, const std::string& active_key_id);

// What the AI settings panel shows when the configuration is saved.
struct SettingsPanelValues {
    std::string fields_key_id;  // key id of the provider whose fields are shown ("custom" if none)
    std::string api_key;
    std::string model;
    std::string base_url;
    std::string provider_name;  // the provider box's value
    std::optional<int> timeout;
    std::optional<int> call_cap;
    std::optional<int> crawl_threads;
    std::optional<std::string> fallback_model;
};

// Copies the panel's values into `config` and, in a persistent run with a
// profile, writes the profile's share of the map into the current profile
// record and saves it. With a key vault, the API keys go where the vault
// places them (the keyring, or the file when it does not answer). Errors (including a failed profile write)
// are logged as "Config save error: ..." at level error and returned; the map keeps what was already set.
Result<void> save_config(json& config, const SettingsPanelValues& values, ProfileManager& manager,
                         bool is_persistent, const std::optional<std::string>& profile_name,
                         KeyVault* vault = nullptr);

// A direct writer: sets `key` in the map and, in a persistent run with a
// profile, in the current profile record, which is saved at once. An error
// when the profile file was not written (always in ephemeral runs); callers
// that only need the map may ignore it.
Result<void> write_profile_key(json& config, ProfileManager& manager, bool is_persistent,
                               const std::optional<std::string>& profile_name, const std::string& key,
                               const json& value);

}  // namespace tw
