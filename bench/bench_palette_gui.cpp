// The command palette on a main window holding 10,000 entries, offscreen:
// Ctrl+K to the palette painted, and the first keystroke to the filtered
// list painted (goal: at most 30 ms each). Beside them, one keystroke in a
// 10,000-character note of a persistent run, profile write included.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

#include "app/common/action_registry.h"
#include "app/common/async.h"
#include "app/session/app_session.h"
#include "app/session/settings_object.h"
#include "app/shell/command_palette.h"
#include "app/shell/tomewright_app.h"
#include "app/tabs/notes/notes_tab.h"
#include "bench_gui_support.h"
#include "bench_support.h"
#include "core/config/notes.h"
#include "core/config/profile_manager.h"
#include "support/lore_fill.h"

namespace fs = std::filesystem;
using namespace tw;
using tw::bench::best_ms;

namespace {

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct Figures {
    double first_open = 0, open = 0, first_key = 0, note_key = 0;
};

void measure_palette(const fs::path& home, Figures& f) {
    ProfileManager pm((home / ".tomewright").string());
    app::TomewrightApp window("ephemeral", std::nullopt, &pm, app::AppPrompts::interactive());
    Lorebook book = bench::realistic_lorebook(10000, 7);
    test::set_entries(window.session().document(), std::move(book));
    window.show();
    window.activateWindow();
    window.repaint();
    QApplication::processEvents();

    auto open = [&] {
        window.commands().action("command_palette")->trigger();
        window.repaint();
    };
    // Closing, outside the timed part: the window repaints where the panel
    // was, and the closed panel is deleted as the event loop would do it.
    auto close = [&] {
        if (window.command_palette()) window.command_palette()->close_palette();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    auto t0 = std::chrono::steady_clock::now();
    open();
    f.first_open = ms_since(t0);
    close();
    double best_open = 1e9;
    for (int i = 0; i < 10; ++i) {
        t0 = std::chrono::steady_clock::now();
        open();
        best_open = std::min(best_open, ms_since(t0));
        QApplication::processEvents();
        close();
    }
    f.open = best_open;
    double best_key = 1e9;
    for (int i = 0; i < 10; ++i) {
        open();
        QApplication::processEvents();
        QLineEdit* search = window.command_palette()->search_field();
        t0 = std::chrono::steady_clock::now();
        QTest::keyClick(search, Qt::Key_E);
        window.repaint();
        best_key = std::min(best_key, ms_since(t0));
        close();
    }
    f.first_key = best_key;
    window.close();
    app::wait_for_workers();
}

void measure_note_key(const fs::path& home, Figures& f) {
    ProfileManager pm((home / ".tomewright").string());
    pm.set_ephemeral_mode(false);
    if (!pm.create_profile("Bench").ok() || !pm.load_profile("Bench").ok()) return;
    app::TomewrightApp window("persistent", std::string("Bench"), &pm, app::AppPrompts::interactive());
    std::string body;
    while (body.size() < 10000) body += "The river keep stood against the storm. ";
    std::vector<Note> notes(20, Note{"Plans", body, "Blue", "2026-12-15T08:30:00"});
    window.session().settings().set_notes(notes);
    window.show();
    window.switch_tab("notes");
    auto* tab = qobject_cast<app::NotesTab*>(window.tab_page("notes"));
    tab->note_list()->setCurrentRow(0);
    tab->body_box()->setFocus();
    QApplication::processEvents();
    f.note_key = best_ms(10, [&] {
        QTest::keyClick(tab->body_box(), Qt::Key_A);
        window.repaint();
    });
    window.close();
}

}  // namespace

int main(int argc, char** argv) {
    const bench::GuiBench gui(argc, argv);
    const fs::path& home = gui.home();
    Figures f;
    measure_palette(home, f);
    measure_note_key(home, f);
    std::printf("Command palette, offscreen, 10,000 entries (goal: at most 30 ms each)\n");
    std::printf("  Ctrl+K to painted palette   first: %6.1f ms  best of 10: %6.1f ms\n", f.first_open,
                f.open);
    std::printf("  first keystroke filtered    best of 10: %6.1f ms\n", f.first_key);
    std::printf("Notes, persistent run: a keystroke in a 10,000-character note of 20, profile written\n");
    std::printf("  best of 10: %6.1f ms\n", f.note_key);
    return 0;
}
