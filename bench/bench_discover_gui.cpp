// The Discover tab on a local wiki: discovery of a 5,000-page category
// (listed 500 at a time) to the filled list, one search key release over it,
// and a crawl of 200 pages with a 0.05 s delay and 4 workers through the
// tab's own code path. Also the longest the window went without handling
// events during each.

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QSpinBox>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/common/async.h"
#include "app/session/app_session.h"
#include "app/tabs/discover/discover_tab.h"
#include "app/tabs/discover/page_list_model.h"
#include "core/config/profile_manager.h"
#include "core/crawler/http_access.h"
#include "core/util/json_io.h"
#include "support/http_test_server.h"
#include "widgets/filter_search_bar.h"
#include "widgets/flat_entry.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;

namespace {

// Largest gap between ticks of a 5 ms timer while `busy` holds.
struct StallMeter {
    // Counts whole milliseconds from start(); last holds the reading at the previous tick, so a
    // gap is a plain subtraction.
    QElapsedTimer clock;
    qint64 last = 0, worst = 0;
    QTimer timer;
    StallMeter() {
        timer.setInterval(5);
        // A tick is delivered only when the event loop runs, so a handler that blocks the thread
        // shows up as one long gap. Ticks at 5, 10 and 130 ms leave worst at 120. An idle loop
        // still reads about 5 ms, the timer's own interval, and not zero. The lambda holds this,
        // so the meter has to stay where it was built.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
    }
    // Clears the figures of the previous use, since main runs the same meter first for the
    // discovery and then for the crawl.
    void start() {
        clock.start();
        last = 0;
        worst = 0;
        timer.start();
    }
    qint64 stop() {
        timer.stop();
        return worst;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::Theme::load(json::object());
    // The process id keeps the folders of two runs at the same time apart.
    const auto home =
        std::filesystem::temp_directory_path() / ("tw_bench_discover_" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ProfileManager pm(home / ".tomewright");
    AppSession session("ephemeral", std::nullopt, pm, AppPrompts{});
    // The wiki's politeness pause between listing requests (1 s each) is
    // left out: the figure is the program's own time.
    crawler::set_pause_hook([](double) {});

    const int MEMBERS = 5000, PAGE = 500;
    // The handler reads MEMBERS and PAGE by reference, so both are declared before the server and
    // outlive it.
    test::HttpTestServer server([&](const test::RecordedRequest& r) {
        if (r.query_value("list") == "categorymembers") {
            const int total = r.query_value("cmtitle") == "Category:Small" ? 200 : MEMBERS;
            const std::string token = r.query_value("cmcontinue");
            // The continuation token is simply the index of the next member. With no token the
            // answer covers 0 to 499 and hands out "500"; the tenth request starts at 4500,
            // reaches 5000 and hands out none. The small category fits in one answer.
            const int from = token.empty() ? 0 : std::stoi(token);
            const int to = std::min(total, from + PAGE);
            json members = json::array();
            for (int i = from; i < to; ++i) {
                char title[48];
                // Padding to five digits makes the titles equally long, and exactly ten of them,
                // 00120 to 00129, continue "Page " with 0012.
                std::snprintf(title, sizeof title, "Page %05d of the long list", i + 1);
                members.push_back(json{{"pageid", i + 1}, {"ns", 0}, {"title", title}});
            }
            json answer = {{"query", {{"categorymembers", members}}}};
            // A listing answer without "continue" tells a MediaWiki client that the list is
            // complete.
            if (to < total) answer["continue"] = {{"cmcontinue", std::to_string(to)}};
            return test::TestResponse{200, {{"Content-Type", "application/json"}}, answer.dump()};
        }
        // Every request that is not a category listing is answered as a page text, with the asked
        // title echoed back and 600 filler characters.
        const std::string title = r.query_value("titles");
        json page = {
            {"pageid", 1}, {"title", title}, {"extract", "Text of " + title + ". " + std::string(600, 'x')}};
        return test::TestResponse{
            200, {{"Content-Type", "application/json"}}, json{{"query", {{"pages", {{"1", page}}}}}}.dump()};
    });

    DiscoverTab tab(session, nullptr);
    tab.resize(1100, 700);
    tab.show();
    StallMeter meter;

    // Discovery to the filled list.
    tab.max_pages_spin()->setValue(MEMBERS);
    tab.address_field()->set_value(QString::fromStdString(server.base_url() + "/wiki/Category:Big"));
    QElapsedTimer t;
    meter.start();
    t.start();
    tab.discover_pages();
    while (tab.busy()) app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    // One more pass after the work ends, so that events still queued count in the time and a due
    // tick can reach the meter before it stops.
    app.processEvents();
    const double discover_ms = t.nsecsElapsed() / 1e6;
    const qint64 discover_stall = meter.stop();
    std::printf(
        "discovery of %zu pages (%d listing answers of %d): %.0f ms to the filled list; longest "
        "UI stall %lld ms\n",
        tab.discovered_pages().size(), MEMBERS / PAGE, PAGE, discover_ms,
        static_cast<long long>(discover_stall));

    // One search key release over the 5,000 rows (worst of several keys).
    ui::FlatEntry* search = tab.search_bar()->search_field();
    search->setFocus();
    double worst_key = 0;
    for (const char c : std::string("page 0012")) {
        // The press is sent before the clock starts; only the release and the events it leaves
        // behind are timed.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(search, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(QChar(c)));
        QElapsedTimer k;
        k.start();
        QApplication::sendEvent(search, &release);
        app.processEvents();
        worst_key = std::max(worst_key, k.nsecsElapsed() / 1e6);
    }
    std::printf(
        "search key release over %zu pages: worst %.2f ms (goal <= 50 ms); %d rows shown at the end\n",
        tab.discovered_pages().size(), worst_key, tab.page_model()->rowCount());

    // The crawl of 200 pages, 0.05 s apart, 4 workers.
    search->set_value(QString());
    // The field was emptied from code with no key release sent, so the list is refreshed
    // explicitly.
    tab._refresh_page_list();
    // This second discovery only supplies the 200 pages for the crawl and is in neither figure.
    tab.address_field()->set_value(QString::fromStdString(server.base_url() + "/wiki/Category:Small"));
    tab.discover_pages();
    while (tab.busy()) app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    session._crawl_reminder_off = true;
    // Set before crawl_selected(), as the floor below is computed from this same delay.
    tab.delay_override = 0.05;
    tab.parallel_box()->setChecked(true);
    tab.workers_spin()->setValue(4);
    meter.start();
    t.restart();
    tab.crawl_selected();
    while (tab.busy()) app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double wall = t.nsecsElapsed() / 1e9;
    const qint64 crawl_stall = meter.stop();
    // 200 pages spaced 0.05 s apart take 10 s however many workers there are, so the goal of 1.1
    // allows 11 s.
    const double floor = 200 * 0.05;
    std::printf(
        "crawl of %zu pages, delay 0.05 s, 4 workers: %.2f s wall; wall / (200 x 0.05 s) = %.3f (goal <= "
        "1.1); "
        "longest UI stall %lld ms; %s\n",
        session.document().entries().size(), wall, wall / floor, static_cast<long long>(crawl_stall),
        session.status_var().toStdString().c_str());
    // Waits while the server, the tab and the session still exist, and before the folder is
    // deleted.
    wait_for_workers();
    // With an error code passed in, a failed removal is ignored instead of throwing after the
    // figures are printed.
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
