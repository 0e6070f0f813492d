#include "core/documents/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace tw {

namespace {

using Steady = std::chrono::steady_clock;

int status_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    posix_spawn_file_actions_t actions;
};

class SpawnAttr {
public:
    SpawnAttr() { posix_spawnattr_init(&attr); }
    ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
    posix_spawnattr_t attr;
};

}  // namespace

std::vector<std::string> child_environment(const char* const* env) {
    static constexpr std::string_view KEPT[] = {"PATH",   "HOME", "USER", "LOGNAME",
                                                "TMPDIR", "TZ",   "LANG", "LANGUAGE"};
    std::vector<std::string> out;
    for (; env && *env; ++env) {
        const std::string_view var(*env);
        const std::size_t eq = var.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view name = var.substr(0, eq);
        bool keep = name.substr(0, 3) == "LC_";
        for (std::string_view k : KEPT) keep = keep || name == k;
        if (keep) out.emplace_back(var);
    }
    return out;
}

Result<ProcessOutput> run_process(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                                  std::size_t max_output) {
    if (argv.empty()) return make_error("No program given");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return make_error(std::string("Cannot create a pipe: ") + std::strerror(errno));
    }
    FileActions fa;
    posix_spawn_file_actions_adddup2(&fa.actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&fa.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    SpawnAttr sa;
    posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&sa.attr, 0);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // Keys given to this program in its environment stay with it.
    const std::vector<std::string> env = child_environment(environ);
    std::vector<char*> envp;
    for (const auto& v : env) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0].c_str(), &fa.actions, &sa.attr, args.data(), envp.data());
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return make_error("Cannot start " + argv[0] + ": " + std::strerror(rc));
    }

    ProcessOutput result;
    const auto deadline = Steady::now() + timeout;
    auto remaining_ms = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
        return left.count() > 0 ? static_cast<int>(std::min<long long>(left.count(), 1000)) : 0;
    };
    bool stop = false;
    char buf[65536];
    while (!stop) {
        if (Steady::now() >= deadline) {
            result.timed_out = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int pr = ::poll(&p, 1, remaining_ms());
        if (pr < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (pr == 0) continue;
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            break;
        }
        if (n == 0) break;  // the child closed its output
        if (result.out.size() + static_cast<std::size_t>(n) > max_output) {
            result.output_limited = true;
            stop = true;
        } else {
            result.out.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fds[0]);

    int status = 0;
    if (!result.timed_out && !result.output_limited) {
        // Output is done; give the child the rest of the time to exit.
        while (true) {
            const pid_t w = ::waitpid(pid, &status, WNOHANG);
            if (w == pid) {
                result.exit_status = status_code(status);
                return result;
            }
            if (w < 0 && errno != EINTR) return result;
            if (Steady::now() >= deadline) {
                result.timed_out = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_status = -1;
    return result;
}

std::optional<std::filesystem::path> find_program_on_path(std::string_view name) {
    const char* env = std::getenv("PATH");
    if (!env) return std::nullopt;
    std::string_view path(env);
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t colon = path.find(':', pos);
        if (colon == std::string_view::npos) colon = path.size();
        const std::string_view dir = path.substr(pos, colon - pos);
        pos = colon + 1;
        if (dir.empty()) continue;
        const std::filesystem::path candidate = std::filesystem::path(dir) / name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace tw
