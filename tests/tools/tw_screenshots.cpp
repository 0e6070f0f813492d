// Writes PNG screenshots of the launcher, the main window and every tab,
// built exactly as the program builds them: the same application object, the
// look installed before the launcher by the program's own start-up function,
// the main window opened by the program's own start-up function. Under a real
// X server (scripts/screenshots.sh starts Xvfb) the pictures are what the
// screen shows; under the offscreen platform they are the widgets' renderings.
// Usage: tw_screenshots [FOLDER]   (default: screenshots)
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "app/session/app_session.h"
#include "app/shell/tab_registry.h"
#include "app/shell/tomewright_app.h"
#include "app/startup/startup.h"
#include "app/startup/startup_dialog.h"
#include "app/tabs/user/user_tab.h"
#include "core/config/profile_manager.h"
#include "core/helpers/logs.h"
#include "core/model/lorebook.h"
#include "support/lore_fill.h"
#include "support/temp_home.h"

#include <cstdio>

using namespace tw;
using namespace tw::app;

namespace {

void settle() {
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
}

// The window as the screen shows it where the platform can tell, else the
// widget drawn into a picture.
bool save(QWidget* w, const QString& folder, const QString& name) {
    settle();
    QPixmap shot;
    if (QScreen* screen = w->screen(); screen && w->windowHandle() && w->isWindow())
        shot = screen->grabWindow(w->winId());
    if (shot.isNull() || shot.toImage().allGray()) shot = w->grab();
    const QString path = folder + "/" + name + ".png";
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // A fresh home before anything reads one: nothing reaches the user's settings.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    test::TempHome home;
    TomewrightApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);

    install_look(app);
    ProfileManager& profiles = profile_manager();
    bool ok = true;
    {
        StartupDialog launcher(profiles);
        launcher.show();
        ok &= save(&launcher, folder, "launcher");
        launcher.select_mode("persistent");
        launcher.do_continue();  // no profile yet: the hint
        ok &= save(&launcher, folder, "launcher_no_profile");
        profiles.set_ephemeral_mode(false);
        for (const char* n : {"Ana", "Worldbuilder", "campaign-2"}) ok &= profiles.create_profile(n).ok();
    }
    {
        StartupDialog launcher(profiles);
        launcher.select_mode("persistent");
        launcher.show();
        ok &= save(&launcher, folder, "launcher_persistent");
    }

    TomewrightApp* window = open_main_window(LaunchResult{"persistent", std::string("Ana")}, profiles);
    // The tutorial prompt comes up half a second after the window, in a loop
    // of its own: it is pictured and closed from a timer inside that loop.
    bool prompt_done = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* prompt = QApplication::activeModalWidget(); prompt && !prompt_done) {
            prompt_done = true;
            ok &= save(prompt, folder, "tutorial_prompt");
            prompt->close();
        }
    });
    poll.start(50);
    QElapsedTimer waited;
    waited.start();
    while (!prompt_done && waited.elapsed() < 3000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    poll.stop();
    AppSession& session = window->session();
    // Three entries as a project just opened holds them (no undo step).
    test::fill_lore(session.document(), [](LorebookState& lore) {
        for (int i = 0; i < 3; ++i) add_entry(lore.entries, lore.next_uid, make_default_entry());
    });
    session._log_activity("entry");
    session._log_activity("crawl");
    STATUS_LOG().info("📚 Screenshot run started");
    STATUS_LOG().success("✅ Crawled 12 pages");
    STATUS_LOG().error("❌ API Error: HTTP 401");
    window->_show_welcome();
    ok &= save(window, folder, "main_window");
    for (const auto& t : tab_registry()) {
        window->switch_tab(t.id);
        if (std::string(t.id) == "user") window->findChild<UserTab*>()->_refresh_activity_stats();
        ok &= save(window, folder, QStringLiteral("tab_%1").arg(t.id));
    }
    window->switch_tab("discover");
    window->resize(window->minimumSize());
    ok &= save(window, folder, "main_window_min");
    window->findChild<QCheckBox*>(QStringLiteral("safeModeBox"))->setChecked(true);
    ok &= save(window, folder, "safe_mode");
    session.document().set_project_modified(false);
    window->close();
    settle();
    return ok ? 0 : 1;
}
