#include "core/formats/backups.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "core/formats/json_text.h"
#include "core/formats/project_file.h"
#include "core/util/fs.h"
#include "core/util/utf8.h"

namespace tw {

namespace fs = std::filesystem;

std::string backup_file_name(Clock::time_point t) {
    const std::tm tm = Clock::local(t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "backup_%04d%02d%02d_%02d%02d%02d.json", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string backup_text(const Lorebook& entries, Uid next_uid, const std::optional<std::string>& profile,
                        const std::string& saved_at) {
    // Same layout as a project up to saved_at, then the profile.
    ProjectData shell;
    shell.entries = entries;  // shares storage, no deep copy
    shell.next_uid = next_uid;
    std::string text = project_text(shell, saved_at);
    const std::size_t cut = text.rfind(",\n  \"trash_bin\"");
    text.resize(cut);
    text += ",\n  \"profile\": ";
    if (profile) formats::append_json_string(text, *profile, true);
    else text += "null";
    text += "\n}";
    return text;
}

Result<fs::path> save_backup(const fs::path& backups_dir, const Lorebook& entries, Uid next_uid,
                             const std::optional<std::string>& profile) {
    std::error_code ec;
    fs::create_directories(backups_dir, ec);
    if (ec) return make_error("Cannot create " + backups_dir.string() + ": " + ec.message());
    // Each backup has a name of its own, so the temporary files of killed
    // backups are never those of the next one: the whole folder is cleaned.
    remove_stale_temporaries_in(backups_dir);
    const auto now = Clock::now();
    const fs::path path = backups_dir / backup_file_name(now);
    auto written = atomic_write_file(path, backup_text(entries, next_uid, profile, iso_time(now)));
    if (!written) return make_error(written.error());
    return path;
}

std::vector<std::string> list_backups(const fs::path& backups_dir, std::size_t limit) {
    std::vector<std::string> names;
    std::error_code ec;
    if (!fs::is_directory(backups_dir, ec)) return names;
    for (fs::directory_iterator it(backups_dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (ends_with(name, ".json") && it->is_regular_file(ec)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), std::greater<>());
    if (names.size() > limit) names.resize(limit);
    return names;
}

namespace {

// "backup_YYYYMMDD_HHMMSS.json"
bool is_backup_name(const std::string& name) {
    if (name.size() != 27 || name.rfind("backup_", 0) != 0 || !ends_with(name, ".json") || name[15] != '_')
        return false;
    for (std::size_t i = 7; i < 22; ++i)
        if (i != 15 && (name[i] < '0' || name[i] > '9')) return false;
    return true;
}

}  // namespace

std::optional<std::optional<std::string>> backup_profile(const fs::path& path) {
    // The profile is the last member: the tail of the file is enough.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    const std::streamoff tail = std::min<std::streamoff>(size, 8192);
    in.seekg(size - tail);
    std::string text(static_cast<std::size_t>(tail), '\0');
    in.read(text.data(), tail);
    static constexpr std::string_view KEY = "\n  \"profile\": ";
    const std::size_t at = text.rfind(KEY);
    const std::size_t end = text.rfind("\n}");
    if (at == std::string::npos || end == std::string::npos || end < at) return std::nullopt;
    auto value = parse_json(text.substr(at + KEY.size(), end - at - KEY.size()));
    if (!value) return std::nullopt;
    if (value->is_null()) return std::optional<std::string>{};
    if (!value->is_string()) return std::nullopt;
    return std::optional<std::string>{value->get<std::string>()};
}

std::size_t prune_backups(const fs::path& backups_dir, const std::optional<std::string>& profile,
                          std::size_t keep) {
    std::vector<std::string> mine;
    std::error_code ec;
    for (fs::directory_iterator it(backups_dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        if (!is_backup_name(name) || !it->is_regular_file(kind)) continue;
        const auto owner = backup_profile(it->path());
        if (owner && *owner == profile) mine.push_back(name);
    }
    std::sort(mine.begin(), mine.end(), std::greater<>());  // newest first: the names sort by time
    std::size_t removed = 0;
    for (std::size_t i = keep; i < mine.size(); ++i) {
        std::error_code rm;
        if (fs::remove(backups_dir / mine[i], rm)) ++removed;
    }
    return removed;
}

Result<BackupData> load_backup_file(const fs::path& path) {
    auto text = read_file(path, LOREBOOK_READ_LIMIT);
    if (!text) return make_error(text.error());
    auto doc = parse_json(*text);
    if (!doc) return make_error(doc.error());
    // Restoring replaces the whole lorebook, so a JSON object without an
    // entries member (some other file) must not empty it.
    const bool has_entries = doc->contains("entries");
    auto project = project_from_json(std::move(*doc));
    if (!project) return make_error(project.error());
    if (!has_entries) return make_error("Not a backup file: it has no \"entries\"");
    return BackupData{std::move(project->entries), project->next_uid};
}

}  // namespace tw
