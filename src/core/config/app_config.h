#pragma once

#include <optional>
#include <string>

#include "core/config/profile_manager.h"
#include "core/config/settings.h"
#include "core/util/json_io.h"
#include "core/util/result.h"

namespace tw {

class KeyVault;

// The settings a run starts with or takes after a profile switch: with
// `is_persistent` and a profile record, read from the profile (see
// Settings::from_profile); otherwise the ephemeral run's. The entered
// provider fields show the stored values.
Settings load_settings(bool is_persistent, const json* profile);

// The profile save: in a persistent run with a profile, writes the settings'
// share (Settings::write_to_profile) into the current profile record and
// saves it; with a key vault, the API keys go where the vault places them
// (the keyring, or the file when it does not answer). Nothing is written in
// other runs. Errors (including a failed profile write) are logged as
// "Config save error: ..." at level error and returned.
Result<void> save_settings(const Settings& settings, ProfileManager& manager, bool is_persistent,
                           const std::optional<std::string>& profile_name, KeyVault* vault = nullptr);

// The direct writer of one field: in a persistent run with a profile, sets
// the field's key in the current profile record and saves it at once. An
// error when the profile file was not written (always in ephemeral runs);
// callers that only need the run's value may ignore it.
Result<void> write_setting(const Settings& settings, SettingsField field, ProfileManager& manager,
                           bool is_persistent, const std::optional<std::string>& profile_name);

}  // namespace tw
