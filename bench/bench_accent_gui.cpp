// An accent change on the full main window with every tab built, offscreen:
// the time from picking a shade to the window repainted (goal: at most
// 150 ms), with an empty lorebook and with 10,000 entries in the editor.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include <QApplication>

#include "app/common/async.h"
#include "app/session/app_session.h"
#include "app/shell/tomewright_app.h"
#include "bench_gui_support.h"
#include "bench_support.h"
#include "core/config/profile_manager.h"
#include "support/lore_fill.h"

namespace fs = std::filesystem;
using namespace tw;
using tw::bench::best_ms;

namespace {

double measure(const fs::path& home, int entries) {
    ProfileManager pm((home / ".tomewright").string());
    app::TomewrightApp window("ephemeral", std::nullopt, &pm, app::AppPrompts::interactive());
    test::set_entries(window.session().document(), bench::realistic_lorebook(entries, 7));
    window.resize(1250, 900);
    window.show();
    window.build_all_tabs();
    window.switch_tab("user");
    window.repaint();
    QApplication::processEvents();
    const char* shades[] = {"#4caf50", "#2196f3", "#e91e63", "#ff9800", "#a78bfa"};
    int next = 0;
    const double ms = best_ms(5, [&] {
        window.session().looks()._select_shade(QString::fromLatin1(shades[next++ % 5]), QStringLiteral("Bench"));
        window.repaint();
    });
    window.session().document().set_project_modified(false);
    window.close();
    app::wait_for_workers();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::GuiBench gui(argc, argv);
    const fs::path& home = gui.home();
    const double empty = measure(home, 0);
    const double full = measure(home, 10000);
    std::printf(
        "Accent change, all tabs built, offscreen, pick to repainted window (goal: at most 150 ms)\n");
    std::printf("  empty lorebook: %7.1f ms   10,000 entries: %7.1f ms\n", empty, full);
    return 0;
}
