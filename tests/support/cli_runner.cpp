/*
 * Runs the CLI binary as a child process and collects its exit status and output. The three
 * standard streams go through files in the working directory, not pipes, so large output cannot
 * block the child. Those file names are fixed, so runs sharing a directory must not overlap.
 */
#include "support/cli_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tw::test {

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

fs::path cli_path() { return fs::path(TW_TEST_BIN_DIR) / "src" / "cli" / "tomewright-cli"; }

CliRun run_cli(const std::vector<std::string>& args, const fs::path& dir, const std::string& input,
               const fs::path& home) {
    const fs::path in_path = dir / ".cli_in";
    const fs::path out_path = dir / ".cli_out";
    const fs::path err_path = dir / ".cli_err";
    // The temporary stream closes at the end of this statement, flushing the input before the
    // fork.
    std::ofstream(in_path, std::ios::binary) << input;

    const std::string program = cli_path().string();
    // Holds borrowed pointers into program and args; execv needs the closing null.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    CliRun r;
    const pid_t pid = ::fork();
    if (pid < 0) return r;
    if (pid == 0) {
        // Opened before chdir, so a relative dir still resolves against the parent's working
        // directory.
        const int in = ::open(in_path.c_str(), O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Setup failures exit with 127, as a failed execv does; _exit skips the atexit handlers
        // and stdio buffers inherited from the parent.
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(dir.c_str()) != 0) {
            ::_exit(127);
        }
        if (!home.empty()) ::setenv("HOME", home.c_str(), 1);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0) {
        if (errno != EINTR) return r;
    }
    // Exit code 3 gives 3; death by signal gives -1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_all(out_path);
    r.err = read_all(err_path);
    std::error_code ec;
    for (const auto& p : {in_path, out_path, err_path}) fs::remove(p, ec);
    return r;
}

}  // namespace tw::test
