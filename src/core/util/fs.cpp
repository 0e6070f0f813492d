#include "core/util/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string errno_text(const std::string& what, const fs::path& p) {
    return what + " " + p.string() + ": " + std::strerror(errno);
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

constexpr std::size_t NAME_MAX_BYTES = 255;
// ".tmp-" and the longest pid-counter-random tail, with the leading dot.
constexpr std::size_t TEMPORARY_TAIL_BYTES = 1 + 5 + 10 + 1 + 10 + 1 + 5;

// The part of a file's name its temporaries and its lock carry: the whole
// name when the longest of them still fits the file system's limit, else its
// first bytes (cut before a UTF-8 continuation byte) and "~".
std::string name_stem(const std::string& name) {
    if (name.size() + TEMPORARY_TAIL_BYTES <= NAME_MAX_BYTES) return name;
    std::size_t keep = NAME_MAX_BYTES - TEMPORARY_TAIL_BYTES - 1;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return name.substr(0, keep) + "~";
}

// The file a save of `path` really replaces: links are followed (a relative
// link from its own folder) so the link itself stays a link.
fs::path resolve_links(const fs::path& path) {
    fs::path p = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::error_code ec;
        const fs::path to = fs::read_symlink(p, ec);
        if (ec) return p;
        p = to.is_absolute() ? to : (p.has_parent_path() ? p.parent_path() : fs::path(".")) / to;
    }
    return p;
}

bool is_temporary_name(std::string_view entry, std::string_view prefix) {
    return entry.size() > prefix.size() && entry.compare(0, prefix.size(), prefix) == 0;
}

// Removes the temporary files in `dir` whose names start with `prefix` that
// a killed writer left behind ("." alone: every temporary of the folder). A
// writer holds an exclusive lock on its temporary file for as long as it
// writes, so a file whose lock can be taken belongs to nobody.
void remove_stale_temporaries(const fs::path& dir, const std::string& prefix) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* ent = ::readdir(d)) {
        const std::string_view entry(ent->d_name);
        if (!is_temporary_name(entry, prefix)) continue;
        if (prefix == "." && entry.find(".tmp-") == std::string_view::npos) continue;
        const fs::path p = dir / std::string(entry);
        const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat by_fd {
        }, by_name{};
        if (::fstat(fd, &by_fd) == 0 && S_ISREG(by_fd.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(p.c_str(), &by_name) == 0 && same_file(by_fd, by_name)) {
            ::unlink(p.c_str());
        }
        ::close(fd);
    }
    ::closedir(d);
}

// Creates a fresh temporary file beside the target, locked for the life of
// the descriptor. Returns -1 with errno set on failure.
int create_locked_temporary(const fs::path& dir, const std::string& stem, unsigned mode, fs::path& tmp) {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    for (int attempt = 0; attempt < 8; ++attempt) {
        tmp = dir / ("." + stem + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
                     "-" + std::to_string(rd() % 100000));
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) return -1;
        // Another save's clean-up may have taken the file between open and
        // lock and removed it: then start again under a new name.
        struct stat st {};
        if (::flock(fd, LOCK_EX) != 0) {
            // A file system without locks: save unlocked rather than not at
            // all (its leftovers are then never taken for stale ones).
            if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) return fd;
        } else if (::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            return fd;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

bool locks_unsupported(int e) { return e == ENOLCK || e == EINVAL || e == EOPNOTSUPP; }

}  // namespace

FileStamp file_stamp(const fs::path& path) {
    FileStamp stamp;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::uintmax_t>(st.st_size);
    stamp.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
    if (fd_ < 0) return;
    // Removed while still held: a waiter that then takes the lock of the
    // removed file sees that it is gone and starts again.
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

Result<FileLock> lock_beside(const fs::path& path, std::chrono::milliseconds wait) {
    const fs::path target = resolve_links(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const fs::path lock_path = dir / ("." + name_stem(target.filename().string()) + ".lock");
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return make_error(errno_text("Cannot lock", path));
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat by_fd {
            }, by_name{};
            if (::fstat(fd, &by_fd) == 0 && ::lstat(lock_path.c_str(), &by_name) == 0 &&
                same_file(by_fd, by_name)) {
                FileLock lock;
                lock.fd_ = fd;
                lock.path_ = lock_path;
                return lock;
            }
            ::close(fd);  // removed by the holder that let it go: try the new one
            continue;
        }
        const int e = errno;
        ::close(fd);
        if (locks_unsupported(e)) {
            ::unlink(lock_path.c_str());
            return FileLock{};
        }
        if (e != EWOULDBLOCK && e != EINTR) {
            errno = e;
            return make_error(errno_text("Cannot lock", path));
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return Error{path.string() + " is being saved by another program; try again", LOCKED_ELSEWHERE};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

namespace {

// atomic_write_file, or with `replace` false: the new file appears only
// where nothing is yet (an error with the brief FILE_EXISTS otherwise).
Result<void> write_via_temporary(const fs::path& path, std::string_view data, unsigned mode, bool replace) {
    const fs::path target = resolve_links(path);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!replace && (exists || ::lstat(target.c_str(), &old) == 0))
        return Error{path.string() + " exists already", FILE_EXISTS};
    if (exists && !S_ISREG(old.st_mode))
        return make_error(path.string() +
                          " is not a regular file (a device, pipe, socket or folder); not replaced");
    if (exists && ((old.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0))
        return make_error(path.string() + " is read-only; not replaced");
    // The new file keeps what the old one had: its mode, and its owner and
    // group as far as we may give them.
    if (exists) mode = old.st_mode & 07777;
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string stem = name_stem(target.filename().string());
    remove_stale_temporaries(dir, "." + stem + ".tmp-");
    fs::path tmp;
    const int fd = create_locked_temporary(dir, stem, mode, tmp);
    if (fd < 0) return make_error(errno_text("Cannot write", path));
    if (exists && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Not allowed to give the owner: keep at least the group when we
        // belong to it.
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    ::fchmod(fd, mode);  // the umask may have removed bits we asked for
    if (!write_all(fd, data) || ::fsync(fd) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        ::close(fd);
        errno = e;
        return make_error(errno_text("Cannot write", path));
    }
    // Renamed (or linked) while still locked, so no clean-up can take it before.
    if (!replace) {
        bool linked = ::link(tmp.c_str(), target.c_str()) == 0;
        int e = errno;
        if (!linked && (e == EPERM || e == EOPNOTSUPP || e == EMLINK)) {
            // A file system without hard links: checked just before instead.
            struct stat there {};
            e = ::lstat(target.c_str(), &there) == 0 ? EEXIST : 0;
            linked = e == 0 && ::rename(tmp.c_str(), target.c_str()) == 0;
            if (!linked && e == 0) e = errno;
        }
        ::unlink(tmp.c_str());
        ::close(fd);
        if (!linked) {
            errno = e;
            if (e == EEXIST) return Error{path.string() + " exists already", FILE_EXISTS};
            return make_error(errno_text("Cannot write", path));
        }
    } else if (::rename(tmp.c_str(), target.c_str()) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        ::close(fd);
        errno = e;
        return make_error(errno_text("Cannot replace", path));
    } else {
        ::close(fd);
    }
    // Make the rename itself durable.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

}  // namespace

Result<void> atomic_write_file(const fs::path& path, std::string_view data, unsigned mode) {
    return write_via_temporary(path, data, mode, true);
}

Result<void> atomic_create_file(const fs::path& path, std::string_view data, unsigned mode) {
    return write_via_temporary(path, data, mode, false);
}

Result<FileStamp> write_if_unchanged(const fs::path& path, std::string_view data, const FileStamp& read,
                                     unsigned mode, const FileLock* held) {
    FileLock own;
    if (!held) {
        auto lock = lock_beside(path);
        if (!lock) return lock.error_info();
        own = std::move(*lock);
    }
    if (file_stamp(path) != read) {
        return Error{path.string() + " changed on disk since it was read; not overwritten", CHANGED_ON_DISK};
    }
    auto written = atomic_write_file(path, data, mode);
    if (!written) return written.error_info();
    return file_stamp(path);
}

void remove_stale_temporaries_in(const fs::path& dir) { remove_stale_temporaries(dir, "."); }

Result<std::string> read_file(const fs::path& path, std::uintmax_t limit) {
    // Opened without waiting, so that a pipe with no writer is refused here
    // rather than holding the read for ever; only regular files are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return make_error("Cannot open " + path.string() + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return make_error(errno_text("Cannot read", path));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode)) return make_error(path.string() + " is a folder, not a file");
        return make_error(path.string() + " is not a regular file (a device, pipe or socket); not read");
    }
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    if (size > limit) {
        ::close(fd);
        return make_error(path.filename().string() + " is too large (" +
                          std::to_string(size / (1024 * 1024)) + " MB; the limit is " +
                          std::to_string(limit / (1024 * 1024)) + " MB)");
    }
    std::string data(static_cast<std::size_t>(size), '\0');
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A file cut short while it was read is an error; nothing is made up.
    if (got != data.size()) return make_error("Cannot read " + path.string());
    return data;
}

fs::path home_dir() {
    if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h);
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
    return fs::current_path();
}

}  // namespace tw
