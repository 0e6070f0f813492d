#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/fs.h"
#include "core/util/json_io.h"
#include "core/util/result.h"

namespace tw {

// The settings folder under the user's home folder: $HOME/.tomewright.
std::filesystem::path default_settings_dir();

// True when `name` can be used as a profile name: not empty, not "." or "..",
// and free of path separators ('/', '\\') and NUL characters. Every profile
// operation refuses other names before touching the file system.
bool is_valid_profile_name(std::string_view name);

// A fresh default profile: every default key in its fixed order, `created`
// and `modified` set to now.
json make_default_profile();

// Owns the profile files and the global settings file.
//
// Folders: <settings>/ (0700), <settings>/profiles/ (0700), one
// "<name>.json" per profile (0600: the files hold API keys), and
// <settings>/settings.json for the global settings.
class ProfileManager {
public:
    // `settings_dir` overrides the settings folder (tests); by default it is
    // $HOME/.tomewright. Creates the profiles folder and its parents.
    explicit ProfileManager(std::optional<std::filesystem::path> settings_dir = std::nullopt);

    const std::filesystem::path& settings_dir() const { return _settings_dir; }
    const std::filesystem::path& profiles_dir() const { return _profiles_dir; }
    std::filesystem::path settings_file() const { return _settings_dir / "settings.json"; }
    std::filesystem::path backups_dir() const { return _settings_dir / "backups"; }
    // The file of profile `name` (meaningful only for a valid name).
    std::filesystem::path profile_path(const std::string& name) const;

    // Names of the profile files, sorted by character code; empty when the
    // folder is missing.
    std::vector<std::string> list_profiles() const;

    // Reads the profile file, adds missing default keys and the missing
    // sub-keys of record defaults, caches it and makes it current. A missing
    // file gives a fresh default profile and changes nothing. An unreadable or
    // unparseable file (or a refused name) is an error; the file is left as is.
    Result<json> load_profile(const std::string& name);

    // Writes `profile` (with `modified` set to now) and caches it. An error in
    // ephemeral mode, for a refused name or a record that is not an object,
    // when the write fails, and when the file changed on disk since this
    // manager read or wrote it (another window on the same profile).
    Result<void> save_profile(const std::string& name, const json& profile);

    // A fresh default profile named `name` with `icon`; written at once unless
    // in ephemeral mode, cached and made current. Refuses an invalid name and
    // a name whose profile file already exists (it would be overwritten).
    Result<json> create_profile(const std::string& name, const std::string& icon = "sulfur");

    // Removes the profile file and drops the cached record. A missing file is
    // not an error; a refused name and a failed removal are.
    Result<void> delete_profile(const std::string& name);

    // A copy of `source` named `new_name` with fresh `created`/`modified`;
    // written unless in ephemeral mode. Not cached, not made current. An
    // error when the source cannot be loaded, a name is refused, the new name
    // already has a profile, or the write fails.
    Result<json> duplicate_profile(const std::string& source, const std::string& new_name);

    // Marks profile `name` as open in this program for the life of the
    // manager (or until another is claimed). False when another program has
    // it open already; always true in ephemeral mode.
    bool claim_profile(const std::string& name);

    // The cached record of the current profile, or a fresh default profile.
    json get_current_profile() const;
    const std::optional<std::string>& current_profile() const { return _current_profile; }

    void set_ephemeral_mode(bool ephemeral) { _ephemeral_mode = ephemeral; }
    bool is_ephemeral() const { return _ephemeral_mode; }

    // The global settings. Missing, unreadable or malformed: the defaults
    // (last_profile null, startup_mode "ask", recent_projects [],
    // window_geometry "1250x900"). A file that parses is returned unchanged.
    json load_global_settings() const;
    // Creates the settings folder when missing and writes the whole map.
    Result<void> save_global_settings(const json& settings) const;

    // The profile file of `name` as written: no defaults added, not cached,
    // not made current. An error when it cannot be read or is no JSON object.
    Result<json> read_profile_file(const std::string& name) const;

private:
    std::filesystem::path _settings_dir;
    std::filesystem::path _profiles_dir;
    std::optional<std::string> _current_profile;
    std::map<std::string, json> _profiles;
    std::map<std::string, FileStamp> _stamps;  // each profile file as last read or written
    FileLock _claimed;
    bool _ephemeral_mode = true;
};

// The process-wide instance, created on first use.
ProfileManager& profile_manager();

// Read-modify-write of the global settings through the manager's reader, so
// keys written by others are kept. An error when the file was not written.
Result<void> update_global_settings(ProfileManager& manager, const std::function<void(json&)>& change);

// Start-up's own pair. The reader gives an empty map when the file is missing,
// unreadable or malformed; the writer creates the folder first and returns
// the reason of a failed write.
json load_startup_settings(const std::filesystem::path& settings_dir = default_settings_dir());
Result<void> save_startup_settings(const json& settings,
                                   const std::filesystem::path& settings_dir = default_settings_dir());
// Read-modify-write through start-up's pair.
Result<void> update_startup_settings(const std::function<void(json&)>& change,
                                     const std::filesystem::path& settings_dir = default_settings_dir());

}  // namespace tw
