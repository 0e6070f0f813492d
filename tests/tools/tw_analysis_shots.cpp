// Screenshots of the AI Brain and Tools tabs with results, on a lorebook of a
// few hundred realistic entries, in the program's own main window: each
// analysis started from its button and pictured when its worker is done.
// Usage: tw_analysis_shots [FOLDER]   (default: analysis_shots)
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <cstdio>

#include "app/common/action_registry.h"
#include "app/common/async.h"
#include "app/common/result_panel.h"
#include "app/session/app_session.h"
#include "app/shell/tomewright_app.h"
#include "app/startup/startup.h"
#include "app/startup/startup_dialog.h"
#include "app/tabs/advanced_tools/advanced_tools_tab.h"
#include "app/tabs/ai_brain/ai_brain_tab.h"
#include "app/tabs/ai_brain/relationship_view.h"
#include "bench_support.h"
#include "core/config/profile_manager.h"
#include "support/lore_fill.h"
#include "support/temp_home.h"

using namespace tw;
using namespace tw::app;

namespace {

void settle(int ms = 200) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(QWidget* w, const QString& folder, const QString& name) {
    settle();
    QPixmap shot;
    if (QScreen* screen = w->screen(); screen && w->windowHandle()) shot = screen->grabWindow(w->winId());
    if (shot.isNull() || shot.toImage().allGray()) shot = w->grab();
    const QString path = folder + "/" + name + ".png";
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

void show_panel(QWidget* tab, QWidget* panel) {
    if (auto* scroll = tab->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(panel, 0, 0);
    // The panel's top at the top of the view.
    if (auto* scroll = tab->findChild<QScrollArea*>()) {
        const QPoint top = panel->mapTo(scroll->widget(), QPoint(0, 0));
        scroll->verticalScrollBar()->setValue(std::max(0, top.y() - 60));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    test::TempHome home;
    TomewrightApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("analysis_shots");
    QDir().mkpath(folder);
    install_look(app);
    TomewrightApp* window = open_main_window(LaunchResult{}, profile_manager());
    // The tutorial prompt and any other question are closed as they come.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    closer.start(100);
    settle(1000);
    window->resize(1300, 950);
    AppSession& session = window->session();
    const Lorebook book = tw::bench::realistic_lorebook(300, 5);
    test::fill_lore(session.document(), [&](LorebookState& lore) {
        book.for_each([&](Uid, const Entry& e) { add_entry(lore.entries, lore.next_uid, e); });
    });
    bool ok = true;

    window->switch_tab("ai_brain");
    auto* brain = window->findChild<AiBrainTab*>();
    if (!brain) return 1;
    const struct {
        void (AiBrainTab::*run)();
        ResultPanel* AiBrainTab::*panel;
        const char* name;
    } shots[] = {{&AiBrainTab::_ai_brain_stats, &AiBrainTab::_stats_display, "brain_stats"},
                 {&AiBrainTab::_ai_brain_autolink, &AiBrainTab::_autolink_display, "brain_autolink"},
                 {&AiBrainTab::_ai_brain_clusters, &AiBrainTab::_cluster_display, "brain_clusters"},
                 {&AiBrainTab::_ai_brain_relationships, &AiBrainTab::_rel_display, "brain_relationships"}};
    for (const auto& s : shots) {
        (brain->*s.run)();
        QElapsedTimer waited;
        waited.start();
        while (brain->analysis_running() && waited.elapsed() < 60000) settle(50);
        show_panel(brain, brain->*s.panel);
        ok &= save(window, folder, s.name);
    }

    show_panel(brain, brain->_rel_view);
    ok &= save(window, folder, "brain_picture");

    window->commands().action("health_check")->trigger();
    auto* tools = window->findChild<AdvancedToolsTab*>();
    if (!tools) return 1;
    show_panel(tools, tools->health_panel());
    ok &= save(window, folder, "tools_health");
    tools->_find_duplicates();
    settle(1500);
    show_panel(tools, tools->duplicates_panel());
    ok &= save(window, folder, "tools_duplicates");
    window->resize(window->minimumSize());
    ok &= save(window, folder, "tools_min_size");
    window->switch_tab("ai_brain");
    show_panel(brain, brain->_rel_display);
    ok &= save(window, folder, "brain_min_size");
    session.document().set_project_modified(false);
    window->close();
    settle();
    wait_for_workers();
    return ok ? 0 : 1;
}
