// The Editor tab on large lorebooks, measured as the user sees it: from the
// refresh call to the entry list painted at 10,000 and 20,000 entries (with
// the row build and the model reset timed apart), and one key release in the
// search field at 10,000 entries, also to the list painted.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QListView>

#include "app/session/app_session.h"
#include "app/tabs/editor/editor_list_model.h"
#include "app/tabs/editor/editor_tab.h"
#include "core/config/profile_manager.h"
#include "editor_bench_data.h"
#include "support/lore_fill.h"
#include "widgets/filter_search_bar.h"
#include "widgets/flat_entry.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;
using Ms = std::chrono::duration<double, std::milli>;

namespace {

// Notes each paint of the list's viewport.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// Runs the event loop until the list has painted (at most two seconds).
void until_painted(PaintWatch& watch) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!watch.painted && std::chrono::steady_clock::now() < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

struct Figures {
    double best = 0, median = 0;
};

template <typename F>
Figures measure(int runs, F&& fn) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) t.push_back(fn());
    std::sort(t.begin(), t.end());
    return {t.front(), t[t.size() / 2]};
}

struct TabTimes {
    Figures painted;  // refresh call to the list painted
    Figures rows;     // build_editor_rows alone (cache warm, as in a refresh)
    Figures reset;    // handing the rows to the model (one reset)
    Figures key;      // one key release in the search field to the list painted
};

void send_key(QWidget* target, Qt::Key key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

TabTimes time_tab(ProfileManager& profiles, int entries, int runs) {
    TabTimes out;
    AppSession session("ephemeral", std::nullopt, profiles, AppPrompts{});
    test::set_lore(session.document(), bench::make_state(entries, 1));
    EditorTab tab(session, nullptr);
    tab.resize(1100, 720);
    PaintWatch watch;
    tab.list_view()->viewport()->installEventFilter(&watch);
    tab.show();
    until_painted(watch);

    out.painted = measure(runs, [&] {
        watch.painted = false;
        const auto t0 = std::chrono::steady_clock::now();
        tab._refresh_editor();
        until_painted(watch);
        return Ms(std::chrono::steady_clock::now() - t0).count();
    });

    EditorRowCache cache;
    EditorListOptions options;
    build_editor_rows(session.document().entries(), options, &cache);
    out.rows = measure(runs, [&] {
        const auto t0 = std::chrono::steady_clock::now();
        EditorList list = build_editor_rows(session.document().entries(), options, &cache);
        const double ms = Ms(std::chrono::steady_clock::now() - t0).count();
        return ms;
    });
    out.reset = measure(runs, [&] {
        EditorList list = build_editor_rows(session.document().entries(), options, &cache);
        const auto t0 = std::chrono::steady_clock::now();
        tab.list_model()->set_rows(std::move(list.rows));
        return Ms(std::chrono::steady_clock::now() - t0).count();
    });

    // One key: "l" typed into an empty search field (names and contents
    // searched), then the field emptied again outside the timing.
    ui::FlatEntry* field = tab.search_bar()->search_field();
    field->setFocus();
    out.key = measure(runs, [&] {
        field->set_value({});
        tab._refresh_editor();
        watch.painted = false;
        until_painted(watch);
        watch.painted = false;
        const auto t0 = std::chrono::steady_clock::now();
        send_key(field, Qt::Key_L, QStringLiteral("l"));
        until_painted(watch);
        return Ms(std::chrono::steady_clock::now() - t0).count();
    });
    if (field->get_value() != QStringLiteral("l")) std::fprintf(stderr, "the key did not reach the field\n");
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    char home_template[] = "/tmp/tw_bench_editor_XXXXXX";
    const char* home = ::mkdtemp(home_template);
    if (!home) return 1;
    qputenv("HOME", home);
    QApplication app(argc, argv);
    ui::Theme::load(json::object());
    ProfileManager profiles(std::string(home) + "/.tomewright");

    constexpr int RUNS = 9;
    const TabTimes t10 = time_tab(profiles, 10000, RUNS);
    const TabTimes t20 = time_tab(profiles, 20000, RUNS);
    auto line = [](const char* what, const Figures& a, const Figures& b) {
        std::printf("  %-34s 10k %7.2f ms (median %7.2f)   20k %7.2f ms (median %7.2f)   ratio %.2f\n", what,
                    a.best, a.median, b.best, b.median, b.best / a.best);
    };
    std::printf("editor tab: entries of 1-4 KB, list view 1100x720, best of %d runs\n", RUNS);
    line("refresh to list painted", t10.painted, t20.painted);
    line("  of which row build", t10.rows, t20.rows);
    line("  of which model reset", t10.reset, t20.reset);
    line("search key release to painted", t10.key, t20.key);
    std::printf("  goals: refresh and key at 10k <= 100 ms, refresh ratio 20k/10k <= 2.2\n");
    return 0;
}
