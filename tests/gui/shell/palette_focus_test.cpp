// The command palette and focus mode as a user meets them: Ctrl+K, typing,
// the arrows, Enter, Escape, clicks, every kind of command, F11 and Escape.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/common/action_registry.h"
#include "app/common/app_prompts.h"
#include "app/session/app_session.h"
#include "app/settings_panel/settings_panel.h"
#include "app/shell/command_palette.h"
#include "app/shell/tomewright_app.h"
#include "core/config/profile_manager.h"
#include "core/model/lorebook.h"
#include "support/temp_home.h"
#include "widgets/tab_row.h"
#include "widgets/theme.h"
#include "widgets/tutorial_overlay.h"

using namespace tw;
using namespace tw::app;

namespace {

struct Prompts {
    QStringList asked;
    QString save_path;
    AppPrompts make() {
        AppPrompts p;
        p.ask = [this](QWidget*, const QString& title, const QString&, QMessageBox::StandardButtons,
                       QMessageBox::Icon) {
            asked << title;
            return QMessageBox::No;
        };
        p.tell = [this](QWidget*, const QString& title, const QString&, QMessageBox::Icon) {
            asked << title;
        };
        p.save_path = [this](QWidget*, const QString&, const QString&, const QString&) { return save_path; };
        p.open_path = [](QWidget*, const QString&, const QString&) { return QString(); };
        return p;
    }
};

// A shown main window of an ephemeral run in a temporary home.
struct Fixture {
    test::TempHome home;
    ProfileManager pm{home.settings_dir()};
    Prompts prompts;
    TomewrightApp app{"ephemeral", std::nullopt, &pm, prompts.make()};
    Fixture() {
        app.show();
        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
    }
    CommandPalette* palette() { return app.command_palette(); }
    // Runs the window's command `id` as the palette does: its action.
    void run(const char* id) {
        QAction* action = app.commands().action(id);
        QVERIFY2(action, id);
        action->trigger();
    }
    // Ctrl+K as the user presses it, on whatever holds the focus.
    void ctrl_k() {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &app;
        QTest::keyClick(target, Qt::Key_K, Qt::ControlModifier);
    }
    void key(Qt::Key k) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &app;
        QTest::keyClick(target, k);
    }
};

// Turns literals into the type that shown_labels() is compared with, since QCOMPARE wants both
// sides alike.
std::vector<std::string> labels(std::initializer_list<const char*> list) {
    return {list.begin(), list.end()};
}

}  // namespace

class PaletteFocusTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test function, so the theme is loaded before any
    // widget is built.
    void initTestCase() { ui::Theme::load(json::object()); }

    void ctrl_k_opens_and_closes_over_the_window() {
        Fixture f;
        f.ctrl_k();
        CommandPalette* p = f.palette();
        QVERIFY(p);
        QVERIFY(p->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(p->search_field()));
        // 520 by 440, centred, 80 pixels below the window's top edge.
        const QRect panel(p->panel()->mapTo(&f.app, QPoint(0, 0)), p->panel()->size());
        QCOMPARE(panel.size(), QSize(520, 440));
        QCOMPARE(panel.top(), 80);
        QVERIFY(qAbs(panel.center().x() - f.app.width() / 2) <= 1);
        // Every row is there at first, the first command highlighted.
        QCOMPARE(p->shown_labels().size(), f.app.commands().palette_entries().size());
        QCOMPARE(p->highlighted_label(), std::string("🔍  Go to Discover"));

        f.ctrl_k();  // the second press, from the search field, closes it
        QVERIFY(!f.palette());
        QTRY_VERIFY(f.app.findChildren<CommandPalette*>().isEmpty());
        f.ctrl_k();
        QVERIFY(f.palette());
        f.key(Qt::Key_Escape);
        QVERIFY(!f.palette());
        QCOMPARE(f.app.current_tab(), std::string("discover"));  // nothing ran
    }

    // Text fields take Ctrl+K for themselves ("delete to the end of the
    // line"); in this window it opens the palette and leaves the text alone.
    void ctrl_k_from_a_text_field() {
        Fixture f;
        f.app.switch_tab("notes");
        auto* field = f.app.tab_page("notes")->findChild<QLineEdit*>("noteTitle");
        QVERIFY(field);
        field->setFocus();
        field->setText("keep this");
        // The cursor stands inside the text on purpose. A field that took the key would be left
        // with "ke"; with the cursor at the end there would be nothing to delete and the check
        // below would prove nothing.
        field->setCursorPosition(2);
        QTest::qWait(150);  // the window binds its text fields 100 ms after start
        f.ctrl_k();
        QVERIFY(f.palette());
        QCOMPARE(field->text(), QStringLiteral("keep this"));
    }

    void typing_filters_and_keys_move_and_run() {
        Fixture f;
        f.ctrl_k();
        CommandPalette* p = f.palette();
        // None of the command labels expected below contains "ctrl", so the filter has to match
        // more than the label. The "|" rows stay under every filter tried here, even one that
        // matches no command.
        QTest::keyClicks(p->search_field(), "ctrl");
        QCOMPARE(p->shown_labels(), labels({"|", "💾  Save Project", "📂  Open Project", "📤  Export Lorebook",
                                            "↩️  Undo", "↪️  Redo", "|", "|"}));
        // The highlight skips the "|" in the first row and lands on the first command.
        QCOMPARE(p->highlighted_label(), std::string("💾  Save Project"));
        f.key(Qt::Key_Down);
        f.key(Qt::Key_Down);
        QCOMPARE(p->highlighted_label(), std::string("📤  Export Lorebook"));
        f.key(Qt::Key_Up);
        QCOMPARE(p->highlighted_label(), std::string("📂  Open Project"));
        // Only three commands follow Open Project, so the last three of the six presses must
        // neither wrap round nor move onto the trailing "|" rows.
        for (int i = 0; i < 6; ++i) f.key(Qt::Key_Down);  // stops at the last shown
        QCOMPARE(p->highlighted_label(), std::string("↪️  Redo"));

        p->search_field()->clear();
        QTest::keyClicks(p->search_field(), "zzz");
        QCOMPARE(p->shown_labels(), labels({"|", "|", "|"}));
        QCOMPARE(p->highlighted_label(), std::string());
        f.key(Qt::Key_Return);  // nothing to run: the palette stays
        // Comparing the pointer shows that it is still the same palette, not one closed and opened
        // again.
        QCOMPARE(f.palette(), p);

        p->search_field()->clear();
        QTest::keyClicks(p->search_field(), "Restore");
        QCOMPARE(p->shown_labels(), labels({"|", "|", "|", "♻️  Open Trash Bin", "📜  Entry History"}));
        p->search_field()->clear();
        QTest::keyClicks(p->search_field(), "NOTES");
        f.key(Qt::Key_Return);
        QVERIFY(!f.palette());
        // The command runs once the palette is gone.
        QCOMPARE(f.app.current_tab(), std::string("discover"));
        QTRY_COMPARE(f.app.current_tab(), std::string("notes"));
    }

    void click_runs_the_row_and_the_backdrop_closes() {
        Fixture f;
        f.ctrl_k();
        CommandPalette* p = f.palette();
        QTest::keyClicks(p->search_field(), "brain");
        QListView* list = p->command_list();
        // The index is a row of the list's model. A missing or hidden row has no valid rectangle,
        // so the check below makes sure that the click lands on a row that is laid out.
        const QRect row = list->visualRect(list->model()->index(7, 0));
        QVERIFY(row.isValid());
        QTest::mouseMove(list->viewport(), row.center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        QVERIFY(!f.palette());
        QTRY_COMPARE(f.app.current_tab(), std::string("ai_brain"));

        f.ctrl_k();
        p = f.palette();
        // Near the bottom left corner, beside the centred panel, so the click reaches the
        // palette's backdrop.
        QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(5, f.app.height() - 5));
        QVERIFY(!f.palette());
        QCOMPARE(f.app.current_tab(), std::string("ai_brain"));
    }

    // Each kind of command does what its label says, through the session, the
    // shell or the tab that owns the action.
    void commands_run_their_actions() {
        Fixture f;
        AppSession& s = f.app.session();
        QTemporaryDir dir;
        f.prompts.save_path = dir.filePath("saved.twproj");

        f.run("tab:view_export");
        QCOMPARE(f.app.current_tab(), std::string("view_export"));

        f.run("new_entry");
        QCOMPARE(f.app.current_tab(), std::string("editor"));
        QCOMPARE(s.document().entries().size(), size_t(1));
        f.run("undo");
        QCOMPARE(s.document().entries().size(), size_t(0));
        f.run("redo");
        QCOMPARE(s.document().entries().size(), size_t(1));

        f.run("save_project");
        QVERIFY(QFile::exists(f.prompts.save_path));

        auto* safe_box = f.app.findChild<QCheckBox*>("safeModeBox");
        f.run("toggle_safe_mode");
        QVERIFY(safe_box->isChecked());
        QVERIFY(s._safe_mode);
        // Safe mode refuses the batch summarization before it asks anything.
        f.run("summarize_all");
        QVERIFY(s.status_var().contains(QStringLiteral("blocked")));
        f.run("toggle_safe_mode");
        QVERIFY(!safe_box->isChecked());
        QVERIFY(!s._safe_mode);

        f.app.switch_tab("notes");
        f.run("health_check");
        QCOMPARE(f.app.current_tab(), std::string("advanced_tools"));
        bool reported = false;
        for (QLabel* label : f.app.tab_page("advanced_tools")->findChildren<QLabel*>())
            reported = reported || label->text().contains(QStringLiteral("Image support"));
        QVERIFY(reported);

        const int windows_before = QApplication::topLevelWidgets().size();
        f.run("trash_bin");
        QTRY_VERIFY(QApplication::topLevelWidgets().size() > windows_before);

        f.run("toggle_focus_mode");
        QVERIFY(f.app.focus_mode());
        f.run("toggle_focus_mode");
        QVERIFY(!f.app.focus_mode());

        f.run("tutorial");
        QVERIFY(f.app.tutorial() && f.app.tutorial()->card());
        f.app.tutorial()->finish();
    }

    void focus_mode_in_and_out() {
        Fixture f;
        f.app.switch_tab("editor");
        // Both pointers are used again after leaving: focus mode hides these widgets and shows
        // them again rather than building new ones.
        auto* panel = f.app.findChild<SettingsPanel*>();
        auto* bar = f.app.findChild<QWidget*>("tabBar");
        const QString status = f.app.session().status_var();

        // Escape outside focus mode does nothing.
        f.key(Qt::Key_Escape);
        QVERIFY(!f.app.focus_mode());
        QCOMPARE(f.app.session().status_var(), status);
        QVERIFY(panel->isVisible() && bar->isVisible());

        f.key(Qt::Key_F11);
        QVERIFY(f.app.focus_mode());
        QVERIFY(!panel->isVisible());
        QVERIFY(!bar->isVisible());
        QWidget* focus_bar = f.app.focus_bar();
        QVERIFY(focus_bar && focus_bar->isVisible());
        QCOMPARE(focus_bar->height(), 28);
        QCOMPARE(f.app.session().status_var(), QStringLiteral("🖥️ Focus Mode - F11 or Esc to exit"));
        // The bar sits above the tab, which gets the room of the panel and bar.
        QWidget* page = f.app.tab_page("editor");
        QVERIFY(page->isVisible());
        QVERIFY(focus_bar->mapTo(&f.app, QPoint(0, 0)).y() < page->mapTo(&f.app, QPoint(0, 0)).y());
        QVERIFY(page->width() > f.app.width() - 40);

        // The seven shortcuts, in order, switch tabs.
        const char* ids[] = {"discover", "editor", "presets", "treatise", "notes", "view_export", "ai_brain"};
        // The id is passed as the message, so a failure names the shortcut that is absent.
        for (const char* id : ids)
            QVERIFY2(focus_bar->findChild<QLabel*>(QStringLiteral("focus_%1").arg(id)), id);
        QTest::mouseClick(focus_bar->findChild<QLabel*>("focus_notes"), Qt::LeftButton);
        QTRY_COMPARE(f.app.current_tab(), std::string("notes"));
        QVERIFY(f.app.focus_mode());

        // Escape in the palette closes the palette only.
        f.ctrl_k();
        f.key(Qt::Key_Escape);
        QVERIFY(!f.palette());
        QVERIFY(f.app.focus_mode());

        // Puts the focus on the window itself, so that the next Escape is not sent to a widget
        // left over from the palette.
        f.app.setFocus();
        f.key(Qt::Key_Escape);
        QVERIFY(!f.app.focus_mode());
        QVERIFY(!f.app.focus_bar());
        QVERIFY(panel->isVisible() && bar->isVisible());
        QCOMPARE(f.app.current_tab(), std::string("notes"));
        // The tab was changed while the tab bar was hidden, so the bar has to show the new
        // selection when it comes back.
        QVERIFY(f.app.findChild<ui::TabButton*>("tab_notes")->is_selected());

        // F11 toggles; the bar's exit leaves too.
        f.key(Qt::Key_F11);
        QVERIFY(f.app.focus_mode());
        f.key(Qt::Key_F11);
        QVERIFY(!f.app.focus_mode());
        f.key(Qt::Key_F11);
        QTest::mouseClick(f.app.focus_bar()->findChild<QLabel*>("focusExit"), Qt::LeftButton);
        QTRY_VERIFY(!f.app.focus_mode());
        // Focus mode was entered three times in this test; no bar may linger from any of them. The
        // last one goes through the event loop, hence the polling.
        QTRY_VERIFY(f.app.findChildren<QWidget*>("focusBar").isEmpty());
    }
};

// Supplies main() with a QApplication. The .moc include below is needed because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_MAIN(PaletteFocusTest)
#include "palette_focus_test.moc"
