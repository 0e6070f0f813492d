#include "core/util/fs.h"

#include <fcntl.h>
#include <pwd.h>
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

}  // namespace

Result<void> atomic_write_file(const fs::path& path, std::string_view data, unsigned mode) {
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    const std::string tmp_name = "." + path.filename().string() + ".tmp-" +
                                 std::to_string(::getpid()) + "-" +
                                 std::to_string(counter++) + "-" + std::to_string(rd() % 100000);
    const fs::path tmp = dir / tmp_name;

    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return make_error(errno_text("Cannot create", tmp));
    ::fchmod(fd, mode);  // the umask may have removed bits we asked for
    bool ok = write_all(fd, data) && ::fsync(fd) == 0;
    const int saved_errno = errno;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(tmp.c_str());
        errno = saved_errno;
        return make_error(errno_text("Cannot write", path));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        errno = e;
        return make_error(errno_text("Cannot replace", path));
    }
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
