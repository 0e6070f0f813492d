#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/util/result.h"

namespace tw {

// Largest file the readers accept unless they ask for another limit.
inline constexpr std::uintmax_t DEFAULT_READ_LIMIT = 512ull * 1024 * 1024;

// Writes `data` to `path` atomically: a temporary file in the same folder is
// written, flushed to disk and renamed over the target. A crash at any moment
// leaves either the old file or the new one. `mode` is applied to the new file
// before any byte is written (0600 for files that hold secrets). The writer
// holds a lock on its temporary file; temporary files of the same target
// that nobody holds (left by a killed save) are removed first.
Result<void> atomic_write_file(const std::filesystem::path& path, std::string_view data,
                               unsigned mode = 0644);

// Reads a whole file; refuses files larger than `limit` bytes with a clear error.
Result<std::string> read_file(const std::filesystem::path& path, std::uintmax_t limit = DEFAULT_READ_LIMIT);

// The user's home folder: $HOME, else the password database entry.
std::filesystem::path home_dir();

}  // namespace tw
