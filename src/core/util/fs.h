#pragma once

#include <chrono>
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
// leaves either the old file or the new one. A link is written through: the
// file it leads to is replaced and the link stays. A target that is not a
// regular file (a device, pipe, socket) or is read-only is refused. A new
// file gets `mode` before any byte is written (0600 for files that hold
// secrets); a replaced one keeps its mode, and its owner and group where
// allowed. The writer holds a lock on its temporary file; temporary files of
// the same target that nobody holds (left by a killed save) are removed
// first. Errors name `path`, never the temporary file.
Result<void> atomic_write_file(const std::filesystem::path& path, std::string_view data,
                               unsigned mode = 0644);

// What a reader saw of a file (through any links): a later save compares it
// with the file on disk to notice a change made meanwhile by someone else.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uintmax_t size = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp file_stamp(const std::filesystem::path& path);

// The `brief` of the error of a save refused because the file changed on disk.
inline constexpr const char* CHANGED_ON_DISK = "changed on disk";
// The `brief` of the error of a lock another program holds.
inline constexpr const char* LOCKED_ELSEWHERE = "locked by another program";

// An advisory lock beside a file (".name.lock" in the folder of the file a
// link leads to), held for the life of the object; the lock file goes with it.
class FileLock {
public:
    FileLock() = default;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();
    bool held() const { return fd_ >= 0; }

private:
    friend Result<FileLock> lock_beside(const std::filesystem::path&, std::chrono::milliseconds);
    void release();
    int fd_ = -1;
    std::filesystem::path path_;
};

// Takes the lock beside `path`, waiting up to `wait` while another program
// holds it. A folder without locks gives a lock that holds nothing.
Result<FileLock> lock_beside(const std::filesystem::path& path,
                             std::chrono::milliseconds wait = std::chrono::seconds(30));

// atomic_write_file under the lock beside the file (unless the caller holds
// it already: `held`), and only while the file is still as `read` found it;
// otherwise nothing is written and the error's brief is CHANGED_ON_DISK.
// On success, the stamp of the file as written.
Result<FileStamp> write_if_unchanged(const std::filesystem::path& path, std::string_view data,
                                     const FileStamp& read, unsigned mode = 0644,
                                     const FileLock* held = nullptr);

// Removes every temporary file of `dir` that a killed save left behind.
void remove_stale_temporaries_in(const std::filesystem::path& dir);

// atomic_write_file for a file that must not exist yet: written whole or
// not at all, and an error with the brief FILE_EXISTS when something is
// there already (another writer may have come first).
inline constexpr const char* FILE_EXISTS = "exists";
Result<void> atomic_create_file(const std::filesystem::path& path, std::string_view data,
                                unsigned mode = 0644);

// Reads a whole file; refuses files larger than `limit` bytes with a clear error.
Result<std::string> read_file(const std::filesystem::path& path, std::uintmax_t limit = DEFAULT_READ_LIMIT);

// The user's home folder: $HOME, else the password database entry.
std::filesystem::path home_dir();

}  // namespace tw
