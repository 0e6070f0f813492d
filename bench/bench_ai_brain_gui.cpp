// The AI Brain's local analyses as the user sees them: from the click to the
// result panel filled and painted, on 10,000 and 20,000 realistic entries
// (goal: at most 1 s at 10,000 and a 20,000/10,000 ratio of at most 2.5),
// with the longest the user-interface thread went without serving its event
// loop meanwhile.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include <time.h>

#include <QElapsedTimer>
#include <QTimer>

#include "app/session/app_session.h"
#include "app/tabs/ai_brain/ai_brain_tab.h"
#include "bench_gui_support.h"
#include "bench_support.h"
#include "core/config/profile_manager.h"
#include "support/lore_fill.h"

using namespace tw;
using namespace tw::app;
using Ms = std::chrono::duration<double, std::milli>;

namespace {

// The longest gap between ticks of a 2 ms timer.
class StallWatch {
public:
    StallWatch() {
        _timer.setInterval(2);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            const qint64 cpu = thread_cpu_ns();
            _longest = std::max(_longest, now - _last);
            _longest_cpu = std::max(_longest_cpu, cpu - _last_cpu);
            _last = now;
            _last_cpu = cpu;
        });
    }
    void start() {
        _longest = _longest_cpu = 0;
        _clock.start();
        _last = 0;
        _last_cpu = thread_cpu_ns();
        _timer.start();
    }
    double stop_ms() {
        _timer.stop();
        return static_cast<double>(std::max(_longest, _clock.nsecsElapsed() - _last)) / 1e6;
    }

    // The longest the thread itself was busy between two ticks: the stall
    // without the time other programs had the processor.
    double longest_cpu_ms() const { return static_cast<double>(_longest_cpu) / 1e6; }

private:
    static qint64 thread_cpu_ns() {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0, _longest = 0, _last_cpu = 0, _longest_cpu = 0;
};

struct Figures {
    double total = 1e9, stall = 1e9, busy = 1e9;
};

Figures time_click(AiBrainTab& tab, const std::function<void()>& click, int runs) {
    Figures best;
    for (int i = 0; i < runs; ++i) {
        StallWatch stalls;
        const auto t0 = std::chrono::steady_clock::now();
        stalls.start();
        click();
        // Sleeps until the next event, as the program's event loop does (a
        // time limit would make this a busy loop taking a core from the
        // worker).
        while (tab.analysis_running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();  // the filled panel laid out and painted
        best.total = std::min(best.total, Ms(std::chrono::steady_clock::now() - t0).count());
        best.stall = std::min(best.stall, stalls.stop_ms());
        best.busy = std::min(best.busy, stalls.longest_cpu_ms());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    bench::GuiBench gui(argc, argv);
    // An argument keeps only the analyses whose name holds it.
    const std::string only = argc > 1 ? argv[1] : "";
    {
        ProfileManager profiles(gui.home() / ".tomewright");
        AppSession session("ephemeral", std::nullopt, profiles, AppPrompts{});
        AiBrainTab tab(session, nullptr);
        tab.resize(1100, 800);
        tab.show();
        QCoreApplication::processEvents();
        const struct {
            const char* name;
            std::function<void()> click;
        } analyses[] = {
            {"stats", [&] { tab._ai_brain_stats(); }},
            {"cross-reference scan", [&] { tab._ai_brain_autolink(); }},
            {"keyword clusters", [&] { tab._ai_brain_clusters(); }},
            {"relationship map", [&] { tab._ai_brain_relationships(); }},
        };
        const Lorebook b10 = bench::realistic_lorebook(10000, 11);
        const Lorebook b20 = bench::realistic_lorebook(20000, 11);
        std::printf(
            "AI Brain, click to the panel filled (goal: at most 1000 ms at 10,000, ratio at most 2.5)\n");
        std::printf("  %-22s %10s %10s %7s   %s\n", "", "10,000", "20,000", "ratio",
                    "longest UI stall (of it busy)");
        for (const auto& a : analyses) {
            if (std::string(a.name).find(only) == std::string::npos) continue;
            test::set_entries(session.document(), b10);
            const Figures f10 = time_click(tab, a.click, 3);
            test::set_entries(session.document(), b20);
            const Figures f20 = time_click(tab, a.click, 3);
            std::printf("  %-22s %7.1f ms %7.1f ms %7.2f   %.1f (%.1f) / %.1f (%.1f) ms\n", a.name, f10.total,
                        f20.total, f20.total / f10.total, f10.stall, f10.busy, f20.stall, f20.busy);
        }
    }
    return 0;
}
