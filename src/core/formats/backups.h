#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/model/lorebook.h"
#include "core/util/clock.h"
#include "core/util/result.h"

namespace tw {

// "backup_YYYYMMDD_HHMMSS.json" for local time `t`.
std::string backup_file_name(Clock::time_point t);

// The backup text: version, entries, next_uid, saved_at, profile (null when
// the run has none). No trash, no histories.
std::string backup_text(const Lorebook& entries, Uid next_uid, const std::optional<std::string>& profile,
                        const std::string& saved_at);

// Writes a backup named after tw::Clock's now into `backups_dir` (created
// when missing), atomically; a second backup in the same second replaces the
// first. Returns the full path written.
Result<std::filesystem::path> save_backup(const std::filesystem::path& backups_dir, const Lorebook& entries,
                                          Uid next_uid, const std::optional<std::string>& profile);

// Names of the files ending in ".json" in `backups_dir`, newest first (by
// name), at most `limit`. Empty when the folder is missing.
std::vector<std::string> list_backups(const std::filesystem::path& backups_dir, std::size_t limit = 20);

struct BackupData {
    Lorebook entries;
    Uid next_uid = 0;
};

// Reads a backup (or project) file for restoring: entries and next_uid only,
// with the same rules and failures as a project.
Result<BackupData> load_backup_file(const std::filesystem::path& path);

}  // namespace tw
