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

// The profile a backup was written for, read from the end of the file where
// backup_text puts it: the name, or an empty optional for a backup of no
// profile. Null when the file is not such a backup or cannot be read.
std::optional<std::optional<std::string>> backup_profile(const std::filesystem::path& path);

// Deletes the oldest automatic backups of `profile` beyond the newest
// `keep`: only files named as backup_file_name names them whose profile is
// that one; never any other file. Returns how many were deleted.
std::size_t prune_backups(const std::filesystem::path& backups_dir, const std::optional<std::string>& profile,
                          std::size_t keep);

struct BackupData {
    Lorebook entries;
    Uid next_uid = 0;
};

// Reads a backup (or project) file for restoring: entries and next_uid only,
// with the same rules and failures as a project.
Result<BackupData> load_backup_file(const std::filesystem::path& path);

}  // namespace tw
