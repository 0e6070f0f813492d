// The View & Export tab at 10,000 and 20,000 entries, offscreen: the time
// from a change to the lorebook to the table rebuilt and painted, the first
// show of the tab, and one search keystroke (goal for a rebuild: at most
// 100 ms, 20k/10k ratio at most 2.2).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <QApplication>

#include "app/common/async.h"
#include "app/session/app_session.h"
#include "app/shell/tomewright_app.h"
#include "app/tabs/view_export/view_export_tab.h"
#include "bench_gui_support.h"
#include "bench_support.h"
#include "core/config/profile_manager.h"
#include "widgets/flat_entry.h"

namespace fs = std::filesystem;
using namespace tw;
using tw::bench::best_ms;

namespace {

const char* const WORDS[] = {"ancient", "dragon", "keep",   "river",  "oath",  "silver", "tower",
                             "storm",   "harbor", "ranger", "crown",  "ember", "veil",   "lantern",
                             "north",   "tide",   "glass",  "shadow", "café",  "Mara’s"};
constexpr int WORD_COUNT = sizeof WORDS / sizeof WORDS[0];

void fill(app::AppSession& s, int n) {
    std::mt19937 rng(3);
    for (int i = 0; i < n; ++i) {
        Entry e = make_default_entry();
        e["comment"] = std::string(WORDS[rng() % WORD_COUNT]) + " " + WORDS[rng() % WORD_COUNT];
        std::string content;
        const std::size_t size = 1024 + rng() % 3072;
        while (content.size() < size) content += std::string(WORDS[rng() % WORD_COUNT]) + " ";
        e["content"] = content;
        e["_trigger_pct"] = static_cast<int>(rng() % 101);
        add_entry(s.entries, s.next_uid, e);
    }
}

struct Figures {
    double first_show = 0, rebuild = 0, search = 0;
};

Figures measure(const fs::path& home, int n) {
    ProfileManager pm((home / ".tomewright").string());
    app::TomewrightApp window("ephemeral", std::nullopt, &pm, app::AppPrompts::interactive());
    fill(window.session(), n);
    window.show();
    window.repaint();
    QApplication::processEvents();
    Figures f;
    auto t0 = std::chrono::steady_clock::now();
    window.switch_tab("view_export");
    window.repaint();
    f.first_show = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    auto* tab = qobject_cast<app::ViewExportTab*>(window.tab_page("view_export"));
    // An edit elsewhere: one entry changes, every view hears of it.
    f.rebuild = best_ms(5, [&] {
        Entry* e = window.session().entries.edit(0);
        (*e)["content"] = (*e)["content"].get<std::string>() + " more";
        window.session()._refresh_editor();
        window.repaint();
    });
    f.search = best_ms(5, [&] {
        tab->search_field()->set_value("harbor tower");
        tab->_refresh_view_export();
        window.repaint();
        tab->search_field()->set_value("");
    });
    window.close();
    app::wait_for_workers();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::GuiBench gui(argc, argv);
    const fs::path& home = gui.home();
    const Figures f10 = measure(home, 10000);
    const Figures f20 = measure(home, 20000);
    std::printf(
        "View & Export tab, offscreen, change to painted table (goal: at most 100 ms, ratio at most 2.2)\n");
    std::printf("  rebuild after a change  10,000: %7.1f ms  20,000: %7.1f ms  ratio %.2f\n", f10.rebuild,
                f20.rebuild, f20.rebuild / f10.rebuild);
    std::printf("  search keystroke        10,000: %7.1f ms  20,000: %7.1f ms  ratio %.2f\n", f10.search,
                f20.search, f20.search / f10.search);
    std::printf("  first show of the tab   10,000: %7.1f ms  20,000: %7.1f ms\n", f10.first_show,
                f20.first_show);
    return 0;
}
