/*
 * Stores profiles and global settings as JSON files and keeps the profile records of this run in
 * memory. Loading fills a record up from the defaults, caches it and makes it current;
 * get_current_profile hands out copies, and a changed copy takes effect only through save_profile.
 * _stamps remembers each file as last read or written, which lets a save notice that the file has
 * changed since. In ephemeral mode, which a new manager starts in, profiles live in the cache
 * alone. The start-up functions at the end use the same settings file but need no manager.
 */
#include "core/config/profile_manager.h"

#include <algorithm>
#include <system_error>

#include "core/util/clock.h"
#include "core/util/fs.h"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr unsigned PRIVATE_FOLDER_MODE = 0700;
constexpr unsigned PROFILE_FILE_MODE = 0600;
constexpr unsigned SETTINGS_FILE_MODE = 0644;
constexpr std::string_view PROFILE_FILE_EXTENSION = ".json";
// Profiles and settings are small; anything far beyond this is not ours.
constexpr std::uintmax_t SETTINGS_READ_LIMIT = 64ull * 1024 * 1024;

// Creates `dir` (and parents) and restricts it to its owner. Failures are
// left to the writes that follow.
void ensure_private_dir(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Replacing the mode also narrows a folder that already existed with wider access.
    fs::permissions(dir, static_cast<fs::perms>(PRIVATE_FOLDER_MODE), fs::perm_options::replace, ec);
}

json default_global_settings() {
    json s = json::object();
    s["last_profile"] = nullptr;
    s["startup_mode"] = "ask";
    s["recent_projects"] = json::array();
    s["window_geometry"] = "1250x900";
    return s;
}

// The settings file parsed as an object, or nothing when it is missing,
// unreadable or malformed.
std::optional<json> read_settings_object(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return std::nullopt;
    auto text = read_file(file, SETTINGS_READ_LIMIT);
    if (!text) return std::nullopt;
    auto parsed = parse_json(*text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return std::move(parsed).value();
}

Result<void> write_settings_file(const fs::path& dir, const json& settings) {
    std::error_code ec;
    // An existing folder keeps its mode; only a missing one is created and restricted.
    if (!fs::is_directory(dir, ec)) ensure_private_dir(dir);
    auto written = atomic_write_file(dir / "settings.json", dump_own_json(settings), SETTINGS_FILE_MODE);
    if (!written) return error_with_context("Cannot write the settings file", written);
    return {};
}

Error invalid_name(const std::string& name) { return make_error("Invalid profile name: '" + name + "'"); }

}  // namespace

fs::path default_settings_dir() { return home_dir() / ".tomewright"; }

bool is_valid_profile_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length 3 makes the NUL part of the searched set; without it the view would end
    // before the NUL and hold just the two separators.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Serves new profiles and is also the template load_profile fills older files from, so a key added
// here reaches existing profiles when they are next loaded.
json make_default_profile() {
    const std::string now = iso_now();
    json p = json::object();
    p["name"] = "Default";
    p["icon"] = "sulfur";
    p["created"] = now;
    p["modified"] = now;
    p["theme"] = {{"color_scheme", "purple"}, {"dark_mode", true}};
    p["keys"] = json::object();
    p["models"] = json::object();
    p["base_urls"] = json::object();
    p["provider"] = "OpenAI";
    p["ai_settings"] = {{"default_voice", "Neutral"}, {"detail_level", 3},    {"perspective", "In-World"},
                        {"context_size", 8192},       {"max_response", 2048}, {"temperature", 1.0}};
    p["crawl_settings"] = {{"depth", 1}, {"max_pages", 100}, {"delay", 1.0}, {"prefer_api", true}};
    p["ui_preferences"] = {{"show_advanced", false},
                           {"show_status_log", true},
                           {"blur_warnings", true},
                           {"hidden_tabs", json::array()}};
    p["entry_health"] = {{"warning_tokens", 500}, {"danger_tokens", 1000}, {"target_tokens", 300}};
    return p;
}

ProfileManager::ProfileManager(std::optional<fs::path> settings_dir)
    : _settings_dir(settings_dir ? *settings_dir : default_settings_dir()),
      _profiles_dir(_settings_dir / "profiles") {
    ensure_private_dir(_settings_dir);
    ensure_private_dir(_profiles_dir);
}

// Joins the name into the path unchecked, so a name from outside has to pass is_valid_profile_name
// first.
fs::path ProfileManager::profile_path(const std::string& name) const {
    return _profiles_dir / (name + std::string(PROFILE_FILE_EXTENSION));
}

std::vector<std::string> ProfileManager::list_profiles() const {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(_profiles_dir, ec);
    if (ec) return names;
    const std::string_view ext = PROFILE_FILE_EXTENSION;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string file = it->path().filename().string();
        // A name must remain once the extension is cut off: "Default.json" has 12 characters and
        // leaves 7, while ".json" alone is skipped. The validity test below then drops "..json",
        // which would leave ".".
        if (file.size() <= ext.size() || file.compare(file.size() - ext.size(), ext.size(), ext) != 0)
            continue;
        std::string name = file.substr(0, file.size() - ext.size());
        if (is_valid_profile_name(name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());  // byte order = code point order in UTF-8
    return names;
}

Result<json> ProfileManager::read_profile_file(const std::string& name) const {
    auto text = read_file(profile_path(name), SETTINGS_READ_LIMIT);
    if (!text) return make_error("Cannot read profile '" + name + "': " + text.error());
    auto parsed = parse_json(*text);
    if (!parsed) return make_error("Profile '" + name + "' is damaged: " + parsed.error());
    if (!parsed->is_object()) return make_error("Profile '" + name + "' is damaged: not a JSON object");
    return std::move(parsed).value();
}

Result<json> ProfileManager::load_profile(const std::string& name) {
    if (!is_valid_profile_name(name)) return invalid_name(name);
    std::error_code ec;
    // The default returned here is neither cached nor made current, so get_current_profile does
    // not see it.
    if (!fs::exists(profile_path(name), ec)) return make_default_profile();

    const FileStamp stamp = file_stamp(profile_path(name));  // before the read: a change meanwhile shows
    auto read = read_profile_file(name);
    if (!read) return read;
    // Recorded only after a successful read, so a damaged file leaves the earlier stamp, the cache
    // and the current profile alone.
    _stamps[name] = stamp;
    json profile = std::move(read).value();
    const json defaults = make_default_profile();
    // Adds what is absent and never replaces a stored value, even one of another kind. A theme
    // holding only dark_mode false gains color_scheme "purple" and keeps false. The merge goes one
    // level deep and stays in memory until the profile is saved.
    for (const auto& [key, def] : defaults.items()) {
        if (!profile.contains(key)) {
            profile[key] = def;
        } else if (def.is_object() && profile[key].is_object()) {
            json& have = profile[key];
            for (const auto& [sub, sub_def] : def.items())
                if (!have.contains(sub)) have[sub] = sub_def;
        }
    }
    _profiles[name] = profile;
    _current_profile = name;
    return profile;
}

Result<void> ProfileManager::save_profile(const std::string& name, const json& profile) {
    if (_ephemeral_mode) return make_error("An ephemeral run saves no profile");
    if (!is_valid_profile_name(name)) return invalid_name(name);
    json record = profile;
    if (!record.is_object()) return make_error("Profile '" + name + "' is not a JSON object");
    record["modified"] = iso_now();
    const fs::path file = profile_path(name);
    // A file this manager has neither read nor written has no stamp yet, so its present state is
    // taken as the base for the comparison.
    const auto known = _stamps.find(name);
    auto written =
        write_if_unchanged(file, dump_own_json(record),
                           known != _stamps.end() ? known->second : file_stamp(file), PROFILE_FILE_MODE);
    if (!written) {
        // The brief is passed on with the longer message, so callers can still tell the kind of
        // failure by it.
        return Error{"Cannot save profile '" + name + "': " + written.error(), written.error_info().brief};
    }
    // Stamp and cache move on together and only after the write. The new stamp is what lets the
    // next save accept the file written here.
    _stamps[name] = *written;
    _profiles[name] = std::move(record);
    return {};
}

Result<json> ProfileManager::create_profile(const std::string& name, const std::string& icon) {
    if (!is_valid_profile_name(name)) return invalid_name(name);
    std::error_code ec;
    if (fs::exists(profile_path(name), ec))
        return make_error("A profile named '" + name + "' already exists");
    json profile = make_default_profile();
    profile["name"] = name;
    profile["icon"] = icon;
    profile["created"] = iso_now();
    if (!_ephemeral_mode) {
        auto written = atomic_write_file(profile_path(name), dump_own_json(profile), PROFILE_FILE_MODE);
        if (!written) return make_error("Cannot create profile '" + name + "': " + written.error());
        // Taken after the write, so the first save_profile compares against the file just created.
        _stamps[name] = file_stamp(profile_path(name));
    }
    _profiles[name] = profile;
    _current_profile = name;
    return profile;
}

Result<void> ProfileManager::delete_profile(const std::string& name) {
    if (!is_valid_profile_name(name)) return invalid_name(name);
    std::error_code ec;
    const fs::path file = profile_path(name);
    // exists also returns false when the check itself fails, so the error code is tested as well;
    // a file that is simply missing leaves it clear and passes.
    if ((fs::exists(file, ec) && !fs::remove(file, ec)) || ec)
        return make_error("Cannot delete profile '" + name + "': " + ec.message());
    _profiles.erase(name);
    // With the stamp gone, a later profile of the same name is not compared with the deleted file.
    _stamps.erase(name);
    return {};
}

Result<json> ProfileManager::duplicate_profile(const std::string& source, const std::string& new_name) {
    if (!is_valid_profile_name(source)) return invalid_name(source);
    if (!is_valid_profile_name(new_name)) return invalid_name(new_name);
    std::error_code ec;
    // The cache is asked too, since a profile created in an ephemeral run has no file.
    if (_profiles.count(new_name) || fs::exists(profile_path(new_name), ec))
        return make_error("A profile named '" + new_name + "' already exists");

    json copy;
    if (auto it = _profiles.find(source); it != _profiles.end()) {
        copy = it->second;
    } else {
        // Loading the source must not change which profile is current.
        const auto current = _current_profile;
        // load_profile would answer a missing file with a fresh default, and the copy would then
        // be of a profile that does not exist.
        if (!fs::exists(profile_path(source), ec)) return make_error("No profile named '" + source + "'");
        auto loaded = load_profile(source);
        // Restored before the result is looked at, so success and failure both leave the current
        // profile unchanged. The source itself stays cached.
        _current_profile = current;
        if (!loaded) return loaded;
        copy = std::move(loaded).value();
    }
    const std::string now = iso_now();
    copy["name"] = new_name;
    copy["created"] = now;
    copy["modified"] = now;
    if (!_ephemeral_mode) {
        auto written = atomic_write_file(profile_path(new_name), dump_own_json(copy), PROFILE_FILE_MODE);
        if (!written) return error_with_context("Cannot create profile '" + new_name + "'", written);
    }
    return copy;
}

bool ProfileManager::claim_profile(const std::string& name) {
    if (_ephemeral_mode || !is_valid_profile_name(name)) return true;
    // The earlier claim is dropped before the new attempt, so a failed attempt leaves the manager
    // with no claim at all.
    _claimed = FileLock{};
    std::error_code ec;
    fs::create_directories(_profiles_dir, ec);
    // A wait of zero gives an answer at once instead of holding up the caller while another
    // program has the profile open.
    auto lock = lock_beside(_profiles_dir / (name + ".in-use"), std::chrono::milliseconds(0));
    if (lock) {
        _claimed = std::move(*lock);
        return true;
    }
    // Only a lock another program holds says so; a folder where no lock can
    // be made says nothing.
    return lock.error_info().brief != LOCKED_ELSEWHERE;
}

json ProfileManager::get_current_profile() const {
    if (_current_profile) {
        if (auto it = _profiles.find(*_current_profile); it != _profiles.end()) return it->second;
    }
    return make_default_profile();
}

json ProfileManager::load_global_settings() const {
    // The file's object is returned whole, without filling in missing defaults as load_profile
    // does, so readers must expect absent keys.
    if (auto s = read_settings_object(settings_file())) return std::move(*s);
    return default_global_settings();
}

Result<void> ProfileManager::save_global_settings(const json& settings) const {
    return write_settings_file(_settings_dir, settings);
}

ProfileManager& profile_manager() {
    // Constructed on the first call, which also creates the folders under the home folder. Profile
    // saves are refused until set_ephemeral_mode(false) is called.
    static ProfileManager instance;
    return instance;
}

Result<void> update_global_settings(ProfileManager& manager, const std::function<void(json&)>& change) {
    json settings = manager.load_global_settings();
    change(settings);
    return manager.save_global_settings(settings);
}

json load_startup_settings(const fs::path& settings_dir) {
    // The fallback is an empty object and not the global defaults, so an update of a missing file
    // writes only the keys that `change` sets.
    if (auto s = read_settings_object(settings_dir / "settings.json")) return std::move(*s);
    return json::object();
}

Result<void> save_startup_settings(const json& settings, const fs::path& settings_dir) {
    return write_settings_file(settings_dir, settings);
}

Result<void> update_startup_settings(const std::function<void(json&)>& change, const fs::path& settings_dir) {
    json settings = load_startup_settings(settings_dir);
    change(settings);
    return save_startup_settings(settings, settings_dir);
}

}  // namespace tw
