// The main window as a user meets it: title, size, tabs, safe mode, exit
// check, shortcuts, entry count, undo, sounds and activity, profile switch.
#include <filesystem>
#include <fstream>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include "app/common/action_registry.h"
#include "app/common/app_prompts.h"
#include "app/session/app_session.h"
#include "app/shell/tab_registry.h"
#include "app/shell/tomewright_app.h"
#include "app/startup/startup.h"
#include "app/tabs/user/user_tab.h"
#include "core/config/activity.h"
#include "core/config/profile_manager.h"
#include "core/formats/backups.h"
#include "core/helpers/logs.h"
#include "core/model/lorebook.h"
#include "core/util/clock.h"
#include "gui/user_input.h"
#include "shell_run.h"
#include "support/temp_home.h"
#include "widgets/status_log_panel.h"
#include "widgets/tab_row.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;

namespace {

using ScriptedPrompts = test::ShellPrompts;
using test::ShellRun;

// Each entry goes in through its own change() call on the session's document, the same way an edit
// would, so the entry count, the modified mark and undo all react to it. With n = 0 nothing is
// called and the document stays as it was, which the "modified but empty" exit row relies on.
void add_entries(TomewrightApp& app, int n) {
    AppSession& s = app.session();
    for (int i = 0; i < n; ++i)
        s.document().change(QStringLiteral("test edit"), [&](LorebookState& lore) {
            // The uid counter is part of LorebookState, so undoing the change takes it back along
            // with the entry: after one add and one undo it is 0 again, not 1.
            add_entry(lore.entries, lore.next_uid, make_default_entry());
        });
}

// The User tab, built by showing it as a click on its button would.
UserTab* user_tab(TomewrightApp& app) {
    // The switch has to come first: pages are built on first show, so in a fresh window findChild
    // would give null. As a side effect the User tab becomes the current one. Later calls find the
    // same widget again.
    app.switch_tab("user");
    return app.findChild<UserTab*>();
}

// Buttons are found by object name, "tab_" plus the registry id, so "ai_brain" looks for
// "tab_ai_brain". An id without a button gives null, and the callers here use the result
// unchecked.
ui::TabButton* tab_button(TomewrightApp& app, const char* id) {
    return app.findChild<ui::TabButton*>(QStringLiteral("tab_%1").arg(id));
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in "_data" supplies the rows for the
// slot of the same name. Tests that need a window make their own ShellRun, so profiles, scripted
// answers and windows are set up afresh; the theme, the status log and the clock override are
// shared by the whole process.
class AppShellTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test, so the theme is loaded before a widget asks for it. An
    // empty object means no overrides are given, and the colour check further down compares
    // against the theme's own constant.
    void initTestCase() { ui::Theme::load(json::object()); }

    // An empty profile column means the window is opened without a profile name, which is the
    // ephemeral case.
    void title_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("title");
        QTest::newRow("ephemeral") << "ephemeral"
                                   << "" << QStringLiteral("Tomewright v1 🌙");
        QTest::newRow("persistent Ana") << "persistent"
                                        << "Ana" << QStringLiteral("Tomewright v1 💾 - Ana");
    }
    void title() {
        QFETCH(QString, mode);
        QFETCH(QString, profile);
        QFETCH(QString, title);
        ShellRun run;
        // Stays nullopt unless the row names a profile, so the window is told "no profile" rather
        // than given an empty name.
        std::optional<std::string> name;
        if (!profile.isEmpty()) {
            // Ephemeral mode is switched off on the profile manager before a profile is created;
            // the other tests that create one keep the same order.
            run.pm.set_ephemeral_mode(false);
            QVERIFY(run.pm.create_profile(profile.toStdString()).ok());
            name = profile.toStdString();
        }
        TomewrightApp& app = run.open(mode.toStdString(), name);
        QCOMPARE(app.windowTitle(), title);
    }

    void window_keeps_minimum_size() {
        ShellRun run;
        TomewrightApp& app = run.open("ephemeral", std::nullopt);
        app.show();
        // The start size is checked before the resize below, which asks for less than the minimum.
        // Qt bounds a resize by the minimum size, so 500 x 400 must end at 1000 x 700 or more.
        QCOMPARE(app.size(), QSize(1250, 900));
        app.resize(500, 400);
        QVERIFY(app.width() >= 1000 && app.height() >= 700);
        QCOMPARE(app.minimumSize(), QSize(1000, 700));
    }

    // The icon is left out of the start-up; it is set once the window has
    // been painted.
    void window_icon_is_set_after_the_first_paint() {
        ShellRun run;
        TomewrightApp& app = run.open("ephemeral", std::nullopt);
        // Qt sets this attribute when setWindowIcon is called on the widget itself. Testing
        // windowIcon() here instead could be misled by an icon inherited from the application.
        QVERIFY(!app.testAttribute(Qt::WA_SetWindowIcon));
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        // Polled, because the icon arrives from the event loop some time after the window is
        // exposed.
        QTRY_VERIFY(app.testAttribute(Qt::WA_SetWindowIcon));
        // A null icon has no sizes, so this tells a loaded picture from an empty QIcon that was
        // merely set.
        QVERIFY(!app.windowIcon().availableSizes().isEmpty());
    }

    void tabs_in_order_and_switching_shows_one_frame() {
        ShellRun run;
        TomewrightApp& app = run.open("ephemeral", std::nullopt);
        app.show();
        // Must equal the number of labels below, since the loop walks the registry and the label
        // list side by side with one index.
        QCOMPARE(app.findChildren<ui::TabButton*>().size(), 11);
        const QStringList labels = {"🔍 Discover", "✏ Editor", "📦 Presets", "📥 Import",
                                    "📜 Treatise", "📝 Notes",  "📤 Export",  "🧠 AI Brain",
                                    "🔧 Tools",    "👤 User",   "⚖ Rules"};
        int i = 0;
        // Looks up each button by its registry id and compares its text with the label at the same
        // place, so both a changed order and a changed text show up here.
        for (const auto& t : tab_registry()) QCOMPARE(tab_button(app, t.id)->text(), labels[i++]);
        QCOMPARE(app.current_tab(), std::string("discover"));
        QVERIFY(app.tab_page("discover")->isVisible());
        // Only the first tab is built at start; the others on first show.
        for (const auto& t : tab_registry())
            QCOMPARE(app.tab_page(t.id) != nullptr, std::string(t.id) == "discover");

        // A real mouse click rather than switch_tab, so the link from the button to the switch is
        // tested too.
        QTest::mouseClick(tab_button(app, "ai_brain"), Qt::LeftButton);
        QCOMPARE(app.current_tab(), std::string("ai_brain"));
        // Pages that have not been built are null and skipped. Of the built ones, Discover must
        // now be hidden and AI Brain visible.
        for (const auto& t : tab_registry()) {
            if (QWidget* page = app.tab_page(t.id))
                QCOMPARE(page->isVisible(), std::string(t.id) == "ai_brain");
        }
        QVERIFY(app.tab_page("ai_brain") != nullptr);
        auto* button = tab_button(app, "ai_brain");
        QVERIFY(button->is_selected());
        // The fill is compared as well as the flag, because a button could be marked selected and
        // still be painted in its old colour.
        QCOMPARE(button->current_fill(), ui::Theme::ACCENT_DIM);
        QVERIFY(!tab_button(app, "discover")->is_selected());
        // Shown again, a tab keeps the content it was built with.
        QWidget* discover = app.tab_page("discover");
        app.switch_tab("discover");
        // The same pointer as before the switch: the page was hidden and shown, not built again,
        // so what the user typed there would survive.
        QCOMPARE(app.tab_page("discover"), discover);

        // An unknown id is not ignored: the current page is hidden and no other takes its place,
        // so no built page may be visible afterwards.
        app.switch_tab("no_such_tab");
        for (const auto& t : tab_registry()) {
            if (QWidget* page = app.tab_page(t.id)) QVERIFY(!page->isVisible());
        }
    }

    void tab_bar_is_one_row_data() {
        // The two widths are the start size and the smallest allowed one; the second is where the
        // row is tightest.
        QTest::addColumn<QSize>("size");
        QTest::newRow("default 1250 px") << QSize(1250, 900);
        QTest::newRow("minimum 1000 px") << QSize(1000, 700);
    }

    // All eleven buttons on one row inside the tab bar, none cut: each is at
    // least as wide as its label.
    void tab_bar_is_one_row() {
        QFETCH(QSize, size);
        ShellRun run;
        TomewrightApp& app = run.open("ephemeral", std::nullopt);
        app.show();
        app.resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        // The resize is laid out through events. Without handling them first, the positions read
        // below could belong to the old size.
        QApplication::processEvents();
        // Makes sure the window really got the size asked for, as the button checks would
        // otherwise speak about some other width.
        QCOMPARE(app.size(), size);
        // The first free x after the previous button. QRect::right() is the last pixel inside,
        // hence the + 1 below: a button at x = 0 and 90 px wide has right() = 89, so the next may
        // start at 90 but not at 89.
        int right = 0;
        for (const auto& t : tab_registry()) {
            ui::TabButton* b = tab_button(app, t.id);
            QVERIFY2(b->y() == 0, t.id);
            QVERIFY2(b->x() >= right, t.id);
            // The button works out the width its label needs in its current font, so the check
            // follows the font in use instead of a fixed pixel count.
            QVERIFY2(b->width() >= b->width_for(b->font(), 0), t.id);
            right = b->geometry().right() + 1;
        }
        auto* bar = app.findChild<QWidget*>("tabBar");
        // After the loop this is the end of the last button; if it lies within the bar, the whole
        // row fits.
        QVERIFY(right <= bar->width());
        // A bar with a second row of buttons would be taller than two button heights once spacing
        // is counted, so this limits the bar itself, not just the buttons' positions.
        QVERIFY(bar->height() <= 2 * tab_button(app, "discover")->height());
    }

    // "v1.0" stands on the baseline of the title beside it.
    void version_sits_on_the_title_baseline() {
        ShellRun run;
        TomewrightApp& app = run.open("ephemeral", std::nullopt);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        // The baseline of text starting at the top of the label's contents is that top plus the
        // font's ascent. It is mapped to window coordinates because the labels may have different
        // fonts, heights and parents: a top at 10 with ascent 20 and a top at 18 with ascent 12
        // both give 30.
        auto baseline = [&app](const char* name) {
            auto* label = app.findChild<QLabel*>(name);
            return label
                ->mapTo(&app, QPoint(0, label->contentsRect().top() + QFontMetrics(label->font()).ascent()))
                .y();
        };
        QCOMPARE(baseline("appVersion"), baseline("appTitle"));
    }

    void user_tab_labels_get_the_height_of_their_wrapped_text_data() {
        QTest::addColumn<QString>("mode");
        // The label column holds the object name of the QLabel to look up. The mode line appears
        // twice, since its text differs between an ephemeral run and one with a long profile name.
        QTest::addColumn<QString>("label");
        QTest::newRow("ephemeral note") << "ephemeral"
                                        << "ephemeralNote";
        QTest::newRow("ephemeral mode line") << "ephemeral"
                                             << "modeLine";
        QTest::newRow("long profile name") << "persistent"
                                           << "modeLine";
    }

    // A wrapped label is as tall as its text at the width it got, and does
    // not overlap the line above it.
    void user_tab_labels_get_the_height_of_their_wrapped_text() {
        QFETCH(QString, mode);
        QFETCH(QString, label);
        ShellRun run;
        std::optional<std::string> name;
        if (mode == "persistent") {
            // A name this long makes the mode line need more than one line at the minimum width,
            // the case in which a height taken from a single line would be too small.
            name = "Chronicles-of-the-Sunken-Archive-Vol-III";  // 40 characters
            run.pm.set_ephemeral_mode(false);
            QVERIFY(run.pm.create_profile(*name).ok());
            QVERIFY(run.pm.load_profile(*name).ok());
        }
        TomewrightApp& app = run.open(mode.toStdString(), name);
        app.show();
        // The narrowest allowed window makes the labels wrap the most. It is set before the tab is
        // built, so the tab gets its first layout at that width.
        app.resize(app.minimumSize());
        UserTab* tab = user_tab(app);
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        // Handles the pending layout events, so the width and height compared below belong to the
        // same, final layout.
        QApplication::processEvents();
        auto* shown = tab->findChild<QLabel*>(label);
        QVERIFY(shown);
        QVERIFY(shown->isVisible());
        // heightForWidth gives the height the text needs at exactly the width the label now has.
        // On failure the message prints the actual height, the needed height and the width.
        QVERIFY2(shown->height() >= shown->heightForWidth(shown->width()),
                 qPrintable(QString("%1 px tall, needs %2 at %3 px")
                                .arg(shown->height())
                                .arg(shown->heightForWidth(shown->width()))
                                .arg(shown->width())));
        // Only the note has a line above it to check. Both edges are mapped to the tab, as the
        // labels may sit in different parents: the bottom of the mode line must not be below the
        // top of the note.
        if (label == "ephemeralNote") {
            auto* above = tab->findChild<QLabel*>("modeLine");
            QVERIFY(above->mapTo(tab, QPoint(0, above->height())).y() <= shown->mapTo(tab, QPoint(0, 0)).y());
        }
    }

    void dialog_start_folder_data() {
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("use_last");
        QTest::newRow("first dialog of the run") << QString() << false;
        // EXISTING is a marker, not a path; the test replaces it with a temporary folder whose
        // name is known only at run time.
        QTest::newRow("last folder still there") << QStringLiteral("EXISTING") << true;
        QTest::newRow("last folder removed") << QStringLiteral("/no/such/folder/anywhere") << false;
    }

    // File dialogs open in the last folder used, else the home folder, never
    // the working folder.
    void dialog_start_folder() {
        QFETCH(QString, last);
        QFETCH(bool, use_last);
        // Has to live until after the comparison, because its destructor deletes the folder and
        // the "still there" row would turn into the "removed" one.
        QTemporaryDir existing;
        if (last == "EXISTING") last = existing.path();
        // The home folder is passed in, so the expected result does not depend on who runs the
        // test. It is returned for an empty last folder and for one that no longer exists.
        const QString home = QStringLiteral("/home/someone");
        QCOMPARE(tw::app::dialog_start_folder(last, home), use_last ? last : home);
    }

    void safe_mode_blocks_guarded_actions_only_while_on() {
        ShellRun run;
        TomewrightApp& app = run.open("ephemeral", std::nullopt);
        app.show();
        app.switch_tab("discover");
        QWidget* discover = app.tab_page("discover");
        // Off: Discover goes on to read its address (empty here).
        QVERIFY(test::click(*discover, "discoverButton"));
        // This message comes from behind the safe mode guard, so it proves the action was let
        // through. With an empty address it ends there, before anything goes to the network.
        QCOMPARE(app.session().status_var(), QStringLiteral("⚠ Enter a URL"));
        auto* box = app.findChild<QCheckBox*>(QStringLiteral("safeModeBox"));
        auto* label = app.findChild<QLabel*>(QStringLiteral("safeModeLabel"));
        QTest::mouseClick(box, Qt::LeftButton);
        // The box, the label and the guarded actions all follow this one session flag, which is
        // why it is checked beside what the user sees.
        QVERIFY(app.session()._safe_mode);
        QCOMPARE(label->text(), QStringLiteral("NO NETWORK"));
        QCOMPARE(app.session().status_var(),
                 QStringLiteral("🛡️ Safe Mode ON - network/AI calls disabled. Local editing only."));
        QCOMPARE(QString::fromStdString(STATUS_LOG().records().back().message),
                 QStringLiteral("Safe Mode enabled"));
        // The same click as before, now with another message: the guard answers first and the
        // missing address is not reached.
        QVERIFY(test::click(*discover, "discoverButton"));
        QCOMPARE(app.session().status_var(), QStringLiteral("🛡️ Discover blocked - Safe Mode is ON"));
        // True means blocked. Called without a name, the check also writes the message with "This
        // action" in place of the action's name.
        QVERIFY(app.session()._check_safe_mode());
        QCOMPARE(app.session().status_var(), QStringLiteral("🛡️ This action blocked - Safe Mode is ON"));

        // The palette's command turns it off; the box follows.
        app.commands().action("toggle_safe_mode")->trigger();
        QVERIFY(!app.session()._safe_mode);
        QVERIFY(!box->isChecked());
        QVERIFY(label->text().isEmpty());
        QCOMPARE(app.session().status_var(), QStringLiteral("🛡️ Safe Mode OFF - all features enabled"));
        // Crawl goes on to look for ticked pages.
        QVERIFY(test::click(*discover, "discoverCrawlButton"));
        QCOMPARE(app.session().status_var(), QStringLiteral("⚠ No pages selected"));
    }

    void exit_check_data() {
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("closes");
        // The rows that expect no question still answer Cancel. If the window did ask, it would
        // stay open, so a needless question fails on the closing check as well.
        QTest::newRow("nothing unsaved") << 2 << false << int(QMessageBox::Cancel) << false << true;
        QTest::newRow("modified but empty") << 0 << true << int(QMessageBox::Cancel) << false << true;
        QTest::newRow("cancel stays") << 2 << true << int(QMessageBox::Cancel) << true << false;
        QTest::newRow("no closes") << 2 << true << int(QMessageBox::No) << true << true;
        // No save path is scripted in this test, so the save that follows a Yes is cancelled. The
        // window must then stay open, or the two entries would be lost.
        QTest::newRow("yes but save cancelled stays") << 2 << true << int(QMessageBox::Yes) << true << false;
    }
    void exit_check() {
        QFETCH(int, entries);
        QFETCH(bool, modified);
        QFETCH(int, answer);
        QFETCH(bool, asks);
        QFETCH(bool, closes);
        ShellRun run;
        run.sp.answer = static_cast<QMessageBox::StandardButton>(answer);
        TomewrightApp& app = run.open("ephemeral", std::nullopt);
        app.show();
        add_entries(app, entries);
        // Must come after add_entries, because adding entries marks the project as modified. The
        // "nothing unsaved" row needs two entries with that mark cleared.
        app.session().document().set_project_modified(modified);
        // QWidget::close() returns false when the close event is refused, which makes the result
        // usable as the outcome of the exit check.
        const bool closed = app.close();
        QCOMPARE(closed, closes);
        QCOMPARE(!run.sp.asked.isEmpty(), asks);
        if (asks) QCOMPARE(run.sp.asked.front(), QStringLiteral("Unsaved Changes"));
        // A closed window is only hidden; the object lives on in the run and can still be asked
        // about its state.
        QCOMPARE(app.isVisible(), !closes);
    }

    void exit_yes_saves_project_then_closes_and_backup_writes_file() {
        ShellRun run;
        run.sp.answer = QMessageBox::Yes;
        // Given without an extension; the file checked below is "world.twproj", so saving adds the
        // suffix.
        run.sp.save_path = QString::fromStdString((run.home.path() / "world").string());
        // The Tools tab's "💾 Save Backup" is there in persistent runs.
        run.pm.set_ephemeral_mode(false);
        QVERIFY(run.pm.create_profile("Ana").ok());
        TomewrightApp& app = run.open("persistent", std::string("Ana"));
        app.show();
        add_entries(app, 2);
        app.switch_tab("advanced_tools");
        QVERIFY(test::click(*app.tab_page("advanced_tools"), "saveBackupButton"));
        QVERIFY(app.session().status_var().startsWith(QStringLiteral("💾 Backup saved: backup_")));
        QVERIFY(!std::filesystem::is_empty(run.pm.backups_dir()));
        // The leading asterisk is still there: a backup does not count as saving the project, so
        // closing has to ask.
        QCOMPARE(app.windowTitle(), QStringLiteral("*Untitled — Tomewright v1 💾 - Ana"));
        // One call takes the whole path: the question is answered Yes, the save dialog is asked
        // once, the file is written, and only then does the window close.
        QVERIFY(app.close());
        QCOMPARE(run.sp.save_asks, 1);
        QVERIFY(std::filesystem::exists(run.home.path() / "world.twproj"));
        QVERIFY(!app.session().document().project_modified());
        QCOMPARE(app.session().status_var(), QStringLiteral("💾 Saved: world.twproj"));
        // The title names the project, and marks it again once it changes.
        QCOMPARE(app.windowTitle(), QStringLiteral("world.twproj — Tomewright v1 💾 - Ana"));
        // The window object is still usable after closing, so one more entry is enough to see the
        // asterisk return, now before the project's name.
        add_entries(app, 1);
        QCOMPARE(app.windowTitle(), QStringLiteral("*world.twproj — Tomewright v1 💾 - Ana"));
    }

    // The start-up clean-up of a key stored under two providers' names is
    // said on the status bar (it ran before the bar existed).
    void the_start_up_clean_up_is_said() {
        ShellRun run;
        run.pm.set_ephemeral_mode(false);
        json profile = *run.pm.create_profile("Ana");
        profile["provider"] = "DeepSeek";
        // The same key stands under two providers while DeepSeek is the chosen one, so one of the
        // two entries is surplus and the message counts 1.
        profile["keys"] = json::parse(R"({"openai": "sk-same", "deepseek": "sk-same"})");
        // Saved before the window is opened, since the clean-up works on the stored profile during
        // start-up.
        QVERIFY(run.pm.save_profile("Ana", profile).ok());
        TomewrightApp& app = run.open("persistent", std::string("Ana"));
        QVERIFY2(app.session().status_var().startsWith(
                     QStringLiteral("🧹 Cleaned 1 contaminated provider entries")),
                 qPrintable(app.session().status_var()));
    }

    // A project file given on the command line (a file manager's "Open
    // with") opens in the window, as Ctrl+O would.
    void a_project_named_on_the_command_line_opens() {
        // Neither the program name nor the "--reverse" option is taken for a file; the path after
        // them is. With the program name alone there is no project, and the result is nullopt.
        QCOMPARE(project_argument({"tomewright", "--reverse", "/tmp/w.twproj"}),
                 std::optional<QString>("/tmp/w.twproj"));
        QCOMPARE(project_argument({"tomewright"}), std::nullopt);
        ShellRun run;
        run.sp.answer = QMessageBox::Yes;
        run.sp.save_path = QString::fromStdString((run.home.path() / "world").string());
        {
            // The first window only serves to write a project file, through the same save on exit
            // that a user would get. The scope ends its reference before run.open is called again
            // for the second window.
            TomewrightApp& first = run.open("ephemeral", std::nullopt);
            add_entries(first, 3);
            QVERIFY(first.close());  // saves, as asked
        }
        const QString path = QString::fromStdString((run.home.path() / "world.twproj").string());
        QVERIFY(QFileInfo::exists(path));
        TomewrightApp& app = run.open("ephemeral", std::nullopt);
        open_project_argument(&app, path);
        // Polled, because the project may be loaded from the event loop after
        // open_project_argument has returned.
        QTRY_COMPARE(app.session().document().entries().size(), std::size_t{3});
        QCOMPARE(app.session().status_var(), QStringLiteral("Opened: world.twproj"));
        // No asterisk: loading three entries from a file does not mark the project as modified.
        QCOMPARE(app.windowTitle(), QStringLiteral("world.twproj — Tomewright v1 🌙"));
    }

    // Backups beyond the profile's "backups_kept" go, oldest first.
    void backups_keep_the_newest_the_profile_asks_for() {
        ShellRun run;
        run.pm.set_ephemeral_mode(false);
        QVERIFY(run.pm.create_profile("Ana").ok());
        json profile = *run.pm.load_profile("Ana");
        // Set in the stored profile before the window opens, so the limit is already in force for
        // the first backup.
        profile["backups_kept"] = 2;
        QVERIFY(run.pm.save_profile("Ana", profile).ok());
        TomewrightApp& app = run.open("persistent", std::string("Ana"));
        add_entries(app, 1);
        // Noon UTC, not midnight, so the local date is the same day in nearly every time zone and
        // the dates in the file names stay predictable.
        auto day = std::chrono::system_clock::from_time_t(1767268800);  // 2026-01-01
        for (int i = 0; i < 4; ++i) {
            // Each backup is made a day after the last, on 1, 2, 3 and 4 January, so the four
            // names differ and sort by age. The time is captured by value because the clock calls
            // the function later. With a limit of 2, those of the 3rd and 4th remain.
            Clock::set_override([t = day + std::chrono::hours(24 * i)] { return t; });
            app.session().backups()._save_backup();
        }
        // The override is global to the process. It is removed before the first check, as a
        // failing QCOMPARE returns at once and would leave later tests with a frozen clock.
        Clock::clear_override();
        const auto kept = list_backups(run.pm.backups_dir(), 100);
        QCOMPARE(kept.size(), std::size_t{2});
        // The list comes newest first, and the date in the name makes plain string order the same
        // as time order.
        QVERIFY(kept.front() > kept.back());
        QVERIFY(QString::fromStdString(kept.back()).startsWith(QStringLiteral("backup_2026010")));
        // Leaves no unsaved changes, the state in which the exit check has nothing to ask.
        app.session().document().set_project_modified(false);
    }

    void auto_backup_skips_an_empty_lorebook_and_keeps_running() {
        ShellRun run;
        run.pm.set_ephemeral_mode(false);
        QVERIFY(run.pm.create_profile("Ana").ok());
        TomewrightApp& app = run.open("persistent", std::string("Ana"));
        QTimer* timer = arm_auto_backup(&app, 20);
        // Long enough for a 20 ms timer to fire several times. The folder may then be missing or
        // empty; both mean that no backup was written.
        QTest::qWait(80);
        QVERIFY(!std::filesystem::exists(run.pm.backups_dir()) ||
                std::filesystem::is_empty(run.pm.backups_dir()));
        // Skipping an empty lorebook must not stop the timer, or entries added later would never
        // be backed up.
        QVERIFY(timer->isActive());
        add_entries(app, 1);
        // A job's progress on the status bar stays; the backup tells the log.
        app.session().set_status(QStringLiteral("⏳ Crawling 3/40..."));
        QTRY_VERIFY(std::filesystem::exists(run.pm.backups_dir()) &&
                    !std::filesystem::is_empty(run.pm.backups_dir()));
        QVERIFY(timer->isActive());
        QCOMPARE(app.session().status_var(), QStringLiteral("⏳ Crawling 3/40..."));
        // rfind with position 0 can match only at the very start, so this is a "starts with"
        // check; the rest of the message holds the path, which differs between runs.
        QVERIFY(STATUS_LOG().records().back().message.rfind("Backup saved to ", 0) == 0);
        app.session().document().set_project_modified(false);
    }

    void ctrl_a_selects_whole_field_text() {
        ShellRun run;
        TomewrightApp& app = run.open("ephemeral", std::nullopt);
        // The field belongs to the Discover page, which deletes it, and is visible because that
        // tab is the one shown at start.
        auto* field = new QLineEdit(app.tab_page("discover"));
        field->setText(QStringLiteral("some words here"));
        app.show();
        app.bind_select_all_in_text_fields();
        field->setFocus();
        // The cursor stands inside the text with nothing selected, so the full selection checked
        // below can only come from the key press.
        field->setCursorPosition(3);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(field->selectedText(), QStringLiteral("some words here"));
        QCOMPARE(field->text(), QStringLiteral("some words here"));
    }

    void entry_count_and_undo_redo() {
        ShellRun run;
        TomewrightApp& app = run.open("ephemeral", std::nullopt);
        app.show();
        app.activateWindow();
        // Qt delivers shortcuts only in the active window, so the key presses below would do
        // nothing if sent too early.
        QVERIFY(QTest::qWaitForWindowActive(&app));
        QCOMPARE(app.session().entry_count_var(), QStringLiteral("0 entries"));
        add_entries(app, 1);
        QCOMPARE(app.session().entry_count_var(), QStringLiteral("1 entries"));
        QVERIFY(app.session().document().project_modified());

        QTest::keyClick(&app, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(app.session().document().entries().size(), size_t(0));
        // Undo restores the uid counter too. Redo then brings it to 1 again, so undoing and
        // redoing does not use up numbers.
        QCOMPARE(app.session().document().next_uid(), Uid(0));
        QCOMPARE(app.session().entry_count_var(), QStringLiteral("0 entries"));
        QCOMPARE(QString::fromStdString(STATUS_LOG().records().back().message), QStringLiteral("Undo"));
        QTest::keyClick(&app, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(app.session().document().entries().size(), size_t(1));
        QCOMPARE(app.session().document().next_uid(), Uid(1));
        // Nothing left to redo: silently nothing.
        const auto before = STATUS_LOG().records().size();
        // With the redo stack empty, the call must not add a "Redo" line to the log, which is why
        // the number of records is compared rather than the last message.
        app.session().document().redo();
        QCOMPARE(STATUS_LOG().records().size(), before);
    }

    // The status bar is one line: a text of several lines shows its first
    // and the whole text is the bar's tooltip; nothing is cut by its sender.
    void status_bar_shows_one_whole_line_and_the_rest_as_tooltip() {
        ShellRun run;
        TomewrightApp& app = run.open();
        auto* bar = app.findChild<QLabel*>(QStringLiteral("statusBar"));
        QVERIFY(bar);
        const QString error =
            QStringLiteral("❌ Could not reach 127.0.0.1:18499: connection refused\n{\"error\": \"gone\"}");
        app.session().set_status(error);
        // The line break and all after it give way to " …", while the first line is kept in full.
        // The tooltip holds the text exactly as it was sent, line break included.
        QCOMPARE(bar->text(), QStringLiteral("❌ Could not reach 127.0.0.1:18499: connection refused …"));
        QCOMPARE(bar->toolTip(), error);
        app.session().set_status(QStringLiteral("✅ Done"));
        // A text of one line gets no ellipsis, and the new text fully replaces the old one.
        QCOMPARE(bar->text(), QStringLiteral("✅ Done"));
    }

    void greeting_has_word_of_the_day() {
        ShellRun run;
        TomewrightApp& app = run.open("ephemeral", std::nullopt);
        app.show();
        // The greeting comes shortly after the window opens.
        QTRY_VERIFY(app.session().status_var().contains(QStringLiteral("Word of the Day")));
        const QString s = app.session().status_var();
        // Splitting at the separator must give exactly two parts, the greeting and "word -
        // definition", which are then looked up in their own lists.
        const auto parts = s.split(QStringLiteral("  ✦  Word of the Day: "));
        QCOMPARE(parts.size(), 2);
        QVERIFY(TomewrightApp::greetings().contains(parts[0]));
        bool known = false;
        // The word is not fixed, so any pair from the list is accepted, but word and definition
        // have to belong together.
        for (const auto& [word, def] : TomewrightApp::words_of_the_day())
            known = known || parts[1] == word + QStringLiteral(" - ") + def;
        QVERIFY(known);
        QCOMPARE(TomewrightApp::words_of_the_day().size(), size_t(20));
    }

    void sounds_follow_the_user_tab_box() {
        ShellRun run;
        TomewrightApp& app = run.open("ephemeral", std::nullopt);
        // Sound is off at first, so the request is dropped and the counter stays at 0.
        app.session()._play_sound("complete");
        QCOMPARE(app.session().sounds_played(), 0);
        // Ticking the box plays a sound by itself, which takes the counter from 0 to 1 and lets
        // the user hear that it works.
        user_tab(app)->sound_box()->setChecked(true);
        QCOMPARE(app.session().sounds_played(), 1);
        QCOMPARE(app.session().status_var(), QStringLiteral("🔊 Sound effects enabled"));
        QCOMPARE(app.session().settings_values().sound_enabled, std::optional<bool>(true));
        user_tab(app)->sound_box()->setChecked(false);
        // Switching off is silent: the counter stays at 1.
        QCOMPARE(app.session().sounds_played(), 1);
        QCOMPARE(app.session().status_var(), QStringLiteral("🔇 Sound effects disabled"));
        user_tab(app)->volume_slider()->setValue(70);
        QCOMPARE(app.session().settings_values().sound_volume, std::optional<int>(70));
    }

    void activity_display_persistent_only_and_reset() {
        ShellRun run;
        run.pm.set_ephemeral_mode(false);
        QVERIFY(run.pm.create_profile("Ana").ok());
        {
            // Built directly instead of through run.open, and destroyed at the end of the scope
            // before the persistent window exists. The profile manager already holds a profile
            // here, so the missing display is due to the window's mode alone.
            TomewrightApp eph("ephemeral", std::nullopt, &run.pm, run.sp.make());
            QVERIFY(user_tab(eph)->activity_display() == nullptr);
            eph.session()._log_activity("entry");
            // Logging activity in an ephemeral run is accepted but leaves no statistics behind.
            QVERIFY(eph.session().settings_values().session_stats.is_null());
        }
        TomewrightApp& app = run.open("persistent", std::string("Ana"));
        QVERIFY(user_tab(app)->activity_display() != nullptr);
        app.session()._log_activity("entry");
        app.session()._log_activity("crawl");
        QVERIFY(test::click(*user_tab(app), "refreshStatsButton"));
        QCOMPARE(app.session().status_var(), QStringLiteral("📊 Stats refreshed"));
        // The streak counts days, not activities: an entry and a crawl on the same day make 1.
        QCOMPARE(app.session()._calculate_streak(), 1);
        // The texts are joined so that one search covers every label and a failure can print them
        // all.
        const QString all = user_tab(app)->activity_texts().join('\n');
        QVERIFY2(all.contains(QStringLiteral("1 entries  |  1 crawls  |  0 AI calls")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("⭐ Current Streak: 1 day")), qPrintable(all));

        // The answer is changed while the window is open; the prompts read it when they ask, so
        // the same button can be tried with No and then with Yes.
        run.sp.answer = QMessageBox::No;
        QVERIFY(test::click(*user_tab(app), "resetStatsButton"));
        // After No the streak is still 1, so the statistics were not touched before the question
        // was answered.
        QCOMPARE(app.session()._calculate_streak(), 1);
        run.sp.answer = QMessageBox::Yes;
        QVERIFY(test::click(*user_tab(app), "resetStatsButton"));
        QCOMPARE(app.session()._calculate_streak(), 0);
        QCOMPARE(app.session().status_var(), QStringLiteral("📊 Stats reset"));
        QVERIFY(
            user_tab(app)->activity_texts().join('\n').contains(QStringLiteral("💤 Current Streak: 0 days")));
    }

    void status_log_panel_toggles() {
        ShellRun run;
        TomewrightApp& app = run.open("ephemeral", std::nullopt);
        app.show();
        QVERIFY(app.findChild<ui::StatusLogPanel*>("statusLogPanel")->isVisible());
        // The box works at once: the panel hides and shows on the toggle itself, with no restart
        // or save in between.
        user_tab(app)->status_log_box()->setChecked(false);
        QVERIFY(!app.findChild<ui::StatusLogPanel*>("statusLogPanel")->isVisible());
        user_tab(app)->status_log_box()->setChecked(true);
        QVERIFY(app.findChild<ui::StatusLogPanel*>("statusLogPanel")->isVisible());
    }

    void profile_switch_reloads_config_in_place() {
        ShellRun run;
        run.pm.set_ephemeral_mode(false);
        QVERIFY(run.pm.create_profile("A").ok());
        auto b = run.pm.create_profile("B");
        QVERIFY(b.ok());
        // A copy of the created profile, changed and saved under B. The note serves as a mark by
        // which B's settings can be told from A's after the switch.
        json bp = *b;
        bp["notes"] = json::array({json::object({{"text", "from B"}})});
        QVERIFY(run.pm.save_profile("B", bp));
        // Makes A the loaded profile again after work on B, so the window starts from A and the
        // switch has something to change.
        QVERIFY(run.pm.load_profile("A").ok());

        TomewrightApp& app = run.open("persistent", std::string("A"));
        add_entries(app, 2);
        // Also builds the User tab before the switch, so there is a live page whose pointer can be
        // compared afterwards.
        QWidget* user_before = user_tab(app);
        QVERIFY(app.session().switch_to_profile("B"));
        QCOMPARE(app.windowTitle(),
                 QStringLiteral("*Untitled — Tomewright v1 💾 - B"));  // two entries unsaved
        QCOMPARE(app.session().status_var(), QStringLiteral("✅ Switched to profile: B"));
        QCOMPARE(app.session().settings_values().notes[0]["text"], json("from B"));
        QCOMPARE(app.session().document().entries().size(), size_t(2));           // the lorebook is untouched
        QCOMPARE(static_cast<QWidget*>(app.findChild<UserTab*>()), user_before);  // nothing rebuilt

        // A profile file that cannot be parsed stops the switch; B stays current.
        { std::ofstream(run.pm.profile_path("Broken")) << "{ not json"; }
        // Receives the reason for the refusal; the successful switch above leaves this argument
        // out.
        QString error;
        QVERIFY(!app.session().switch_to_profile("Broken", &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(*app.session().profile_name, std::string("B"));
        // The unreadable file keeps its content, so a failed switch does not replace it with
        // defaults and the user can still repair it.
        QCOMPARE(test::slurp(run.pm.profile_path("Broken")), std::string("{ not json"));
    }
};

// Supplies main(), which creates the application object and runs the slots. The .moc include must
// stay below the class: Q_OBJECT is used in a .cpp file, so the generated code needs the full
// class definition in this same unit.
QTEST_MAIN(AppShellTest)
#include "app_shell_test.moc"
