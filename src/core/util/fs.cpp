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
#include <fstream>
#include <random>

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

// Removes the temporary files of `name` in `dir` that a killed writer left
// behind. A writer holds an exclusive lock on its temporary file for as long
// as it writes, so a file whose lock can be taken belongs to nobody.
void remove_stale_temporaries(const fs::path& dir, const std::string& name) {
    const std::string prefix = "." + name + ".tmp-";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* ent = ::readdir(d)) {
        const std::string_view entry(ent->d_name);
        if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) continue;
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
int create_locked_temporary(const fs::path& dir, const fs::path& path, unsigned mode, fs::path& tmp) {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    for (int attempt = 0; attempt < 8; ++attempt) {
        tmp = dir / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                     std::to_string(counter++) + "-" + std::to_string(rd() % 100000));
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

}  // namespace

Result<void> atomic_write_file(const fs::path& path, std::string_view data, unsigned mode) {
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    remove_stale_temporaries(dir, path.filename().string());
    fs::path tmp;
    const int fd = create_locked_temporary(dir, path, mode, tmp);
    if (fd < 0) return make_error(errno_text("Cannot create", tmp));
    ::fchmod(fd, mode);  // the umask may have removed bits we asked for
    if (!write_all(fd, data) || ::fsync(fd) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        ::close(fd);
        errno = e;
        return make_error(errno_text("Cannot write", path));
    }
    // Renamed while still locked, so no clean-up can take it before.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        ::close(fd);
        errno = e;
        return make_error(errno_text("Cannot replace", path));
    }
    ::close(fd);
    // Make the rename itself durable.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

Result<std::string> read_file(const fs::path& path, std::uintmax_t limit) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return make_error(path.string() + " is a folder, not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) return make_error("Cannot open " + path.string() + ": " + std::strerror(errno));
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::uintmax_t>(in.tellg());
    if (size > limit) {
        return make_error(path.filename().string() + " is too large (" +
                          std::to_string(size / (1024 * 1024)) + " MB; the limit is " +
                          std::to_string(limit / (1024 * 1024)) + " MB)");
    }
    in.seekg(0, std::ios::beg);
    std::string data(static_cast<std::size_t>(size), '\0');
    if (size > 0 && !in.read(data.data(), static_cast<std::streamsize>(size))) {
        return make_error("Cannot read " + path.string());
    }
    return data;
}

fs::path home_dir() {
    if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h);
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
    return fs::current_path();
}

}  // namespace tw
