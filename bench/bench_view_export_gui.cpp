// The View & Export tab at 10,000 and 20,000 entries, offscreen: the time
// from the tab being shown, a change to the lorebook or a search keystroke to
// the table rebuilt and painted with its rows, and the longest the
// user-interface thread was busy in one go meanwhile (goal: the table at
// most 100 ms after the tab shows, no stall over 50 ms; 20k/10k ratio at
// most 2.2).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>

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
using SteadyClock = std::chrono::steady_clock;

namespace {

const char* const WORDS[] = {"ancient", "dragon", "keep",   "river",  "oath",  "silver", "tower",
                             "storm",   "harbor", "ranger", "crown",  "ember", "veil",   "lantern",
                             "north",   "tide",   "glass",  "shadow", "café",  "Mara’s"};
constexpr int WORD_COUNT = sizeof WORDS / sizeof WORDS[0];

void fill(app::AppSession& session, int n) {
    std::mt19937 rng(3);
    LorebookState s = session.document().lore();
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
    session.document().replace(std::move(s), std::nullopt);
}

double ms_since(SteadyClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

// Processor time of the calling thread: what the user-interface thread
// itself spent, whatever else the machine's cores were doing meanwhile.
double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// From `trigger` to the table's rows reset and painted: the whole wait and
// the longest stretch the user-interface thread was busy (the trigger with
// the turn of the event loop that paints what it changed, or one later turn
// with the paint that follows), in
// that thread's processor time, so that other work on a shared machine does
// not count as a stall.
struct Timing {
    double total = 0, stall = 0;
};

Timing until_painted(const std::function<void()>& trigger, const std::function<bool()>& done) {
    Timing t;
    const auto t0 = SteadyClock::now();
    const double cpu0 = thread_cpu_ms();
    trigger();
    QApplication::processEvents();
    t.stall = thread_cpu_ms() - cpu0;
    while (!done()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double turn = thread_cpu_ms();
        QApplication::processEvents();
        // The rows came in this turn: the paint it asked for follows.
        if (done()) QApplication::processEvents();
        t.stall = std::max(t.stall, thread_cpu_ms() - turn);
    }
    t.total = ms_since(t0);
    return t;
}

// Until the table's rows are reset after `trigger`.
Timing until_reset(QAbstractItemModel& model, const std::function<void()>& trigger) {
    int resets = 0;
    const auto connection = QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    const Timing t = until_painted(trigger, [&] { return resets > 0; });
    QObject::disconnect(connection);
    return t;
}

// The best of `runs` by total time, and the worst stall of all of them.
Timing best_of(int runs, const std::function<Timing()>& fn) {
    Timing best{1e18, 0};
    for (int i = 0; i < runs; ++i) {
        const Timing t = fn();
        best.total = std::min(best.total, t.total);
        best.stall = std::max(best.stall, t.stall);
    }
    return best;
}

struct Figures {
    Timing first_show, rebuild, search;
};

Figures measure(const fs::path& home, int n) {
    ProfileManager pm((home / ".tomewright").string());
    app::TomewrightApp window("ephemeral", std::nullopt, &pm, app::AppPrompts::interactive());
    fill(window.session(), n);
    window.show();
    window.repaint();
    QApplication::processEvents();
    Figures f;
    // The tab is built when it is first shown.
    app::ViewExportTab* tab = nullptr;
    f.first_show = until_painted([&] { window.switch_tab("view_export"); },
                                 [&] {
                                     tab = qobject_cast<app::ViewExportTab*>(window.tab_page("view_export"));
                                     return tab && tab->table_view()->model()->rowCount() > 0;
                                 });
    QAbstractItemModel& model = *tab->table_view()->model();
    // An edit elsewhere: one entry changes, every view hears of it.
    f.rebuild = best_of(5, [&] {
        return until_reset(model, [&] {
            window.session().document().change(QStringLiteral("Bench edit"), [](LorebookState& lore) {
                Entry* e = lore.entries.edit(0);
                (*e)["content"] = (*e)["content"].get<std::string>() + " more";
            });
        });
    });
    f.search = best_of(5, [&] {
        const Timing t = until_reset(model, [&] {
            tab->search_field()->set_value("harbor tower");
            tab->_refresh_view_export();
        });
        until_reset(model, [&] {
            tab->search_field()->set_value("");
            tab->_refresh_view_export();
        });
        return t;
    });
    // The edits made the project modified: close without the question.
    window.session().document().set_project_modified(false);
    window.close();
    app::wait_for_workers();
    QApplication::processEvents();
    return f;
}

void print(const char* what, const Timing& a, const Timing& b) {
    std::printf("  %-22s 10,000: %6.1f ms (stall %5.1f)  20,000: %6.1f ms (stall %5.1f)  ratio %.2f\n", what,
                a.total, a.stall, b.total, b.stall, b.total / a.total);
}

}  // namespace

int main(int argc, char** argv) {
    const bench::GuiBench gui(argc, argv);
    const fs::path& home = gui.home();
    const Figures f10 = measure(home, 10000);
    const Figures f20 = measure(home, 20000);
    std::printf(
        "View & Export tab, offscreen, to the table painted with rows; stall = longest busy stretch of the\n"
        "user-interface thread (goal: first show at most 100 ms, no stall over 50 ms, ratio at most 2.2)\n");
    print("first show of the tab", f10.first_show, f20.first_show);
    print("rebuild after a change", f10.rebuild, f20.rebuild);
    print("search keystroke", f10.search, f20.search);
    return 0;
}
