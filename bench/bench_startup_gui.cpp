// Start-up time: process start to the main window's first paint (launcher
// bypassed with a remembered ephemeral choice), against a bare Qt window run
// side by side; then the time each tab takes to be built and painted the
// first time it is shown.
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

#include <QApplication>
#include <QWidget>

#include "app/shell/tab_registry.h"
#include "app/shell/tomewright_app.h"
#include "core/config/profile_manager.h"
#include "widgets/theme.h"

namespace fs = std::filesystem;

namespace {

double run_ms(const std::string& exe, const fs::path& home, const char* platform) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", platform, 1);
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

// Milliseconds from switching to each tab to its first paint, for one
// fresh window per round; the medians per tab.
std::vector<std::pair<std::string, double>> first_show_ms(const fs::path& home, int rounds) {
    using tw::app::TomewrightApp;
    std::vector<std::vector<double>> times(tw::app::tab_registry().size());
    for (int r = 0; r < rounds; ++r) {
        tw::ProfileManager pm((home / ".tomewright").string());
        tw::app::AppPrompts quiet = tw::app::AppPrompts::interactive();
        TomewrightApp window("ephemeral", std::nullopt, &pm, quiet);
        window.show();
        window.repaint();
        QApplication::processEvents();
        std::size_t i = 0;
        for (const auto& tab : tw::app::tab_registry()) {
            const auto t0 = std::chrono::steady_clock::now();
            window.switch_tab(tab.id);
            window.repaint();  // lays out and paints the new tab now
            const auto t1 = std::chrono::steady_clock::now();
            times[i++].push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        window.close();
    }
    std::vector<std::pair<std::string, double>> out;
    std::size_t i = 0;
    for (const auto& tab : tw::app::tab_registry()) out.emplace_back(tab.id, median(times[i++]));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/tw-bench-home-XXXXXX";
    const fs::path home = ::mkdtemp(tmpl);
    fs::create_directories(home / ".tomewright");
    std::ofstream(home / ".tomewright" / "settings.json") << "{\"startup_mode\": \"ephemeral\"}";

    constexpr int RUNS = 9;
    // Offscreen always; on an X server too when one is given (DISPLAY), which
    // is how a user starts the program. bench.sh starts a private Xvfb.
    std::vector<const char*> platforms = {"offscreen"};
    if (const char* display = std::getenv("DISPLAY"); display && *display) platforms.push_back("xcb");
    for (const char* platform : platforms) {
        std::vector<double> app, bare, text;
        run_ms(TW_APP_EXE, home, platform);  // warm the file cache
        run_ms(TW_BARE_EXE, home, platform);
        run_ms(TW_TEXT_EXE, home, platform);
        for (int i = 0; i < RUNS; ++i) {
            app.push_back(run_ms(TW_APP_EXE, home, platform));
            bare.push_back(run_ms(TW_BARE_EXE, home, platform));
            text.push_back(run_ms(TW_TEXT_EXE, home, platform));
        }
        const double a = median(app), b = median(bare), t = median(text);
        std::printf("start-up: process start to first paint (%s, %d runs each side by side, medians)\n",
                    platform, RUNS);
        std::printf("  tomewright (ephemeral bypass, %zu tabs registered): %8.1f ms\n",
                    tw::app::tab_registry().size(), a);
        std::printf("  bare Qt window:                                   %8.1f ms\n", b);
        std::printf("  ratio:                                            %8.3f  (goal <= 1.5)\n", a / b);
        // What the text alone costs: the bare window drawing a line in each
        // font and symbol fallback the first screen uses.
        std::printf("  bare window with the first screen's fonts:        %8.1f ms (ratio %.3f)\n", t, t / b);
    }

    // In this process only now: the runs above fork, which must happen
    // before any Qt object exists.
    ::setenv("HOME", home.c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qt(argc, argv);
    tw::ui::Theme::load(tw::json::object());
    std::printf("first show of each tab: switch to first paint (%d fresh windows, medians; goal <= 100 ms)\n",
                RUNS);
    bool within = true;
    for (const auto& [id, ms] : first_show_ms(home, RUNS)) {
        std::printf("  %-16s %8.2f ms%s\n", id.c_str(), ms, id == "discover" ? "  (built at start)" : "");
        within = within && ms <= 100.0;
    }
    std::printf("  all within goal: %s\n", within ? "yes" : "no");
    fs::remove_all(home);
    return 0;
}
