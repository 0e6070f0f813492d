#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/lorebook.h"
#include "core/util/fs.h"
#include "core/util/json_io.h"
#include "core/util/result.h"

namespace tw {

// Largest lorebook, project, backup or table file the readers accept: five
// times a 10,000-entry project of 50 MB. Larger files are refused with a
// clear message before anything is read.
inline constexpr std::uintmax_t LOREBOOK_READ_LIMIT = 256ull * 1024 * 1024;

// The whole working state of one lorebook as a project file holds it.
struct ProjectData {
    Lorebook entries;
    Uid next_uid = 0;
    json trash_bin = json::array();     // trash records, oldest first
    std::map<Uid, json> entry_history;  // uid -> list of earlier versions
    std::size_t replaced_bytes = 0;     // invalid UTF-8 bytes of the file read as U+FFFD (not saved)
};

// The project file text: version, entries, next_uid, saved_at, trash_bin,
// entry_history, in the program's own JSON form.
std::string project_text(const ProjectData& project, const std::string& saved_at);

// Writes the project atomically (the old file or the new one survives any
// crash), with saved_at taken from tw::Clock.
Result<void> save_project_file(const std::filesystem::path& path, const ProjectData& project);
// The same under the lock beside the file (unless the caller holds it), and
// refused while the file is no longer as `read` found it; gives the stamp of
// the file as written.
Result<FileStamp> save_project_file(const std::filesystem::path& path, const ProjectData& project,
                                    const FileStamp& read, const FileLock* held = nullptr);

// Reads a project text. Integer uids; next_uid from the file or one more than
// the largest key (never at or below an existing key); trash and histories
// empty when absent. Invalid JSON, a top level that is not an object, an
// `entries` that is not an object, a key that is not a decimal number or an
// entry that is not an object fail the whole read.
Result<ProjectData> parse_project_text(std::string_view text);
// The same reading of a parsed document (replaced_bytes stays 0).
Result<ProjectData> project_from_json(json doc);
Result<ProjectData> load_project_file(const std::filesystem::path& path);

// "12" -> 12; none for anything but a non-empty run of decimal digits (that
// fits).
std::optional<Uid> parse_decimal_uid(std::string_view text);

}  // namespace tw
