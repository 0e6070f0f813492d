// Start-up time: process start to the main window shown (launcher bypassed
// with a remembered ephemeral choice), against a bare Qt window.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

double run_ms(const std::string& exe, const fs::path& home) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("TW_EXIT_WHEN_SHOWN", "1", 1);
        std::freopen("/dev/null", "w", stderr);
        ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto t1 = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s exited abnormally (status %d)\n", exe.c_str(), status);
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/tw-bench-home-XXXXXX";
    const fs::path home = ::mkdtemp(tmpl);
    fs::create_directories(home / ".tomewright");
    std::ofstream(home / ".tomewright" / "settings.json") << "{\"startup_mode\": \"ephemeral\"}";

    constexpr int kRuns = 9;
    std::vector<double> app, bare;
    run_ms(TW_APP_EXE, home);  // warm the file cache
    run_ms(TW_BARE_EXE, home);
    for (int i = 0; i < kRuns; ++i) {
        app.push_back(run_ms(TW_APP_EXE, home));
        bare.push_back(run_ms(TW_BARE_EXE, home));
    }
    fs::remove_all(home);
    const double a = median(app), b = median(bare);
    std::printf("start-up: process start to main window shown (offscreen, %d runs each, medians)\n", kRuns);
    std::printf("  tomewright (ephemeral bypass): %8.1f ms\n", a);
    std::printf("  bare Qt window:                %8.1f ms\n", b);
    std::printf("  ratio:                         %8.3f  (goal <= 1.5)\n", a / b);
    return 0;
}
