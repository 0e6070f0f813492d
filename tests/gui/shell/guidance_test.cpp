// The guided tour in the main window (its starts, the tabs it visits, its
// cards at the smallest window size), the author's note and the disclaimer
// once per profile, and the Rules tab's acknowledgement.
#include <memory>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QtTest>

#include "app/common/action_registry.h"
#include "app/common/app_prompts.h"
#include "app/session/app_session.h"
#include "app/session/settings_object.h"
#include "app/shell/first_run_notices.h"
#include "app/shell/tomewright_app.h"
#include "app/shell/tutorial_steps.h"
#include "app/startup/tutorial_prompt.h"
#include "app/tabs/rules/rules_tab.h"
#include "core/config/profile_manager.h"
#include "gui/quiet_prompts.h"
#include "support/temp_home.h"
#include "widgets/flat_button.h"
#include "widgets/theme.h"
#include "widgets/tutorial_overlay.h"

using namespace tw;
using namespace tw::app;

namespace {

// A null widget is recorded as a failure, but QVERIFY returns from this helper alone; the calling
// test carries on with its next line.
void click(QWidget* w) {
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Looks the card up afresh at each call, as the tour may have changed since the last one. The
// result is null when no tour runs, when it has no card, or when the card holds no child of that
// type and name; click() then reports the null.
template <class W = QWidget>
W* in_card(TomewrightApp& app, const char* name) {
    ui::TutorialOverlay* tour = app.tutorial();
    return tour && tour->card() ? tour->card()->findChild<W*>(QString::fromLatin1(name)) : nullptr;
}

// Without a title label the result is an empty string, so a comparison with a step's title fails
// instead of reading through a null pointer.
QString card_title(TomewrightApp& app) {
    auto* l = in_card<QLabel>(app, "tutorialTitle");
    return l ? l->text() : QString();
}

// Starts a tour from the palette and skips it at the mode choice; however a
// tour ends, the author's note (or the disclaimer) follows.
void skip_a_tour(TomewrightApp& app) {
    app.commands().action("tutorial")->trigger();
    // No wait is needed here: trigger() runs its handlers directly, and the card is expected to be
    // up when it returns.
    click(in_card(app, "skipTutorial"));
}

// A persistent profile in a temporary home.
struct Persistent {
    // Must stay above `pm`: members are built in the order of declaration and `pm` takes its
    // directory from `home`. Destruction runs the other way, so the directory outlives the
    // manager.
    test::TempHome home;
    ProfileManager pm{home.settings_dir()};
    Persistent() {
        pm.set_ephemeral_mode(false);
        for (const char* name : {"Ana", "Bo"}) {
            if (!pm.create_profile(name).ok()) qFatal("cannot create a profile");
        }
    }
    // The main window of a persistent run under `profile`, loaded first as
    // start-up does.
    std::unique_ptr<TomewrightApp> open(const char* profile) {
        // Uses qFatal because QVERIFY leaves with a bare return, which does not compile in a
        // function that returns a value.
        if (!pm.load_profile(profile).ok()) qFatal("cannot load a profile");
        return std::make_unique<TomewrightApp>("persistent", std::string(profile), &pm, quiet_prompts());
    }
    // The flag as written in the profile's file (the file, not the cache).
    json profile_value(const char* profile, const char* key) {
        // With exceptions switched off, a file that does not parse gives a discarded value, which
        // is not an object. A broken file and a missing key therefore both come back as a null
        // value.
        const json p = json::parse(test::slurp(pm.profile_path(profile)), nullptr, false);
        return p.is_object() && p.contains(key) ? p[key] : json();
    }
    // Holds for a stored boolean true and nothing else. A missing key and a stored false look the
    // same here, so a test that must tell them apart calls profile_value().
    bool profile_flag(const char* profile, const char* key) { return profile_value(profile, key) == true; }
};

}  // namespace

// Drives real main windows with simulated clicks and keys. Tests that need one window use an
// ephemeral run; those that check what outlasts a window use Persistent and open the same profile
// again.
class GuidanceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::Theme::load(json::object()); }

    void every_start_opens_the_mode_choice_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("start-up prompt OK") << "prompt";
        QTest::newRow("palette command") << "palette";
        QTest::newRow("User tab button") << "user";
    }
    void every_start_opens_the_mode_choice() {
        QFETCH(QString, how);
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        TomewrightApp app("ephemeral", std::nullopt, &pm, quiet_prompts());
        app.show();
        if (how == "prompt") {
            // The prompt is local to this branch and is destroyed at its end, so the checks below
            // also show that the tour lives on without the prompt that started it.
            TutorialPrompt prompt(&app);
            prompt.show();
            click(prompt.findChild<QWidget*>("tutorialOk"));
            QVERIFY(!prompt.isVisible());
        } else if (how == "palette") {
            app.commands().action("tutorial")->trigger();
        } else {
            // The tab has to be shown first, because its page is built on first showing and the
            // button is looked up inside that page.
            app.switch_tab("user");
            click(app.tab_page("user")->findChild<QWidget*>("launchTutorialButton"));
        }
        QVERIFY(app.tutorial());
        // This panel belongs to the mode choice, so finding it shows that the tour waits there and
        // has not gone straight to a first step.
        QVERIFY(in_card(app, "quickTourPanel"));
        // A second start while the tour runs keeps the one tour.
        ui::TutorialOverlay* first = app.tutorial();
        app.commands().action("tutorial")->trigger();
        QCOMPARE(app.tutorial(), first);
        // The key goes to the main window here, while start_up_notices_wait_for_a_running_tour()
        // sends it to the card; the tour has to end either way.
        QTest::keyClick(&app, Qt::Key_Escape);
        QVERIFY(!app.tutorial());
    }

    void the_prompts_no_thanks_starts_nothing() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        TomewrightApp app("ephemeral", std::nullopt, &pm, quiet_prompts());
        app.show();
        TutorialPrompt prompt(&app);
        prompt.show();
        click(prompt.findChild<QWidget*>("tutorialNo"));
        QVERIFY(!app.tutorial());
    }

    void each_tour_visits_its_tabs_in_order_and_ends_with_the_note_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("tabs");  // the tab shown under each card
        QTest::newRow("quick") << "quick" << QStringList(8, QStringLiteral("discover"));
        // Entry i is the tab expected under card i, counted from 0. Cards 0 to 5 of the 22 lie
        // over "discover" and 6 to 9 over "editor"; a repeated name means the tour moves to its
        // next card without changing tab. A step added to the tour needs an entry at the same
        // place here.
        QTest::newRow("advanced") << "advanced"
                                  << QStringList{"discover",    "discover", "discover",       "discover",
                                                 "discover",    "discover", "editor",         "editor",
                                                 "editor",      "editor",   "import",         "treatise",
                                                 "treatise",    "presets",  "notes",          "view_export",
                                                 "view_export", "ai_brain", "advanced_tools", "user",
                                                 "user",        "user"};
    }
    void each_tour_visits_its_tabs_in_order_and_ends_with_the_note() {
        QFETCH(QString, mode);
        QFETCH(QStringList, tabs);
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        TomewrightApp app("ephemeral", std::nullopt, &pm, quiet_prompts());
        app.show();
        // The smallest window: no card may reach past its edges.
        app.resize(app.minimumSize());
        QCoreApplication::processEvents();
        app.commands().action("tutorial")->trigger();
        click(in_card(app, mode == "quick" ? "quickTourPanel" : "inDepthPanel"));
        const auto steps = mode == "quick" ? quick_tutorial_steps() : advanced_tutorial_steps();
        // Stops the test when the lengths differ, so the loop below can use one index for both
        // lists.
        QCOMPARE(static_cast<int>(steps.size()), tabs.size());
        for (int i = 0; i < tabs.size(); ++i) {
            QCOMPARE(card_title(app), steps[static_cast<size_t>(i)].title);
            // The test never switches tabs itself in this loop, so the tab found here is the one
            // the tour chose.
            QCOMPARE(QString::fromStdString(app.current_tab()), tabs[i]);
            const QRect card = app.tutorial()->card()->geometry();
            QVERIFY2(app.frameGeometry().contains(card), qPrintable(steps[static_cast<size_t>(i)].title));
            // The last card is left by its own button after the loop. For the quick tour's 8
            // cards, Next is clicked 7 times, the last time at i = 6.
            if (i + 1 < tabs.size()) click(in_card(app, "tutorialNext"));
        }
        // The note must not come up while the last card is still open; the click on Done below is
        // what brings it.
        QVERIFY(!app.notice_window());
        click(in_card(app, "tutorialDone"));
        QVERIFY(!app.tutorial());
        // However the tour ends, the author's note follows.
        QVERIFY(qobject_cast<DevNoteDialog*>(app.notice_window()));
        QVERIFY(app.notice_window()->isVisible());
    }

    void skipping_at_the_mode_choice_still_leads_to_the_disclaimer() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        TomewrightApp app("ephemeral", std::nullopt, &pm, quiet_prompts());
        // Marks the note as seen before the tour starts, so that the disclaimer is the next notice
        // due when the tour ends.
        app.session().settings().set_dev_note_seen(true);
        app.show();
        app.commands().action("tutorial")->trigger();
        click(in_card(app, "skipTutorial"));
        QVERIFY(qobject_cast<DisclaimerDialog*>(app.notice_window()));
    }

    void notices_need_their_buttons_and_are_shown_once_per_profile() {
        Persistent p;
        {
            auto app_window = p.open("Ana");
            TomewrightApp& app = *app_window;
            app.show();
            skip_a_tour(app);
            // A QPointer turns null if the dialog is deleted, so the pointer can still be tested
            // after a click that may destroy it.
            QPointer<DevNoteDialog> note = qobject_cast<DevNoteDialog*>(app.notice_window());
            QVERIFY(note);
            // Neither the close box nor Escape closes a notice.
            QVERIFY(!note->close());
            QTest::keyClick(note, Qt::Key_Escape);
            QVERIFY(note->isVisible());
            click(note->findChild<QWidget*>("devNoteButton"));
            // Read from the file straight after the click, so the flag has to be written at once
            // and not when the window goes away.
            QVERIFY(p.profile_flag("Ana", "dev_note_seen"));
            // Answering the note opens the disclaimer within the same click, and notice_window()
            // now gives the new dialog.
            QPointer<DisclaimerDialog> disclaimer = qobject_cast<DisclaimerDialog*>(app.notice_window());
            QVERIFY(disclaimer && disclaimer->isVisible());
            QVERIFY(!disclaimer->close());
            // Fetched once for both clicks, which works because the first click must leave the
            // dialog open.
            auto* begin = disclaimer->findChild<QWidget*>("disclaimerButton");
            click(begin);  // unticked: nothing happens
            QVERIFY(disclaimer->isVisible());
            QVERIFY(!p.profile_flag("Ana", "disclaimer_acked"));
            disclaimer->agree_box()->setChecked(true);
            click(begin);
            // Accepts both ways of closing: the dialog may be deleted, which makes the QPointer
            // null, or merely hidden.
            QVERIFY(!disclaimer || !disclaimer->isVisible());
            QVERIFY(p.profile_flag("Ana", "disclaimer_acked"));
        }
        {
            // The same profile again: nothing; the other profile: the note.
            auto again_window = p.open("Ana");
            TomewrightApp& again = *again_window;
            again.show();
            skip_a_tour(again);
            QVERIFY(!again.notice_window());
            // Loads "Bo" into the same manager while the window for "Ana" is still alive; both
            // windows last until the end of this block.
            auto other_window = p.open("Bo");
            TomewrightApp& other = *other_window;
            other.show();
            skip_a_tour(other);
            QVERIFY(qobject_cast<DevNoteDialog*>(other.notice_window()));
        }
    }

    void a_seen_note_leaves_the_disclaimer_alone_at_the_next_start() {
        Persistent p;
        {
            auto app_window = p.open("Ana");
            TomewrightApp& app = *app_window;
            app.show();
            skip_a_tour(app);
            QVERIFY(app.notice_window());
            // The click stores that the note was seen and brings up the disclaimer, which is left
            // unanswered when the window is destroyed at the end of this block.
            click(app.notice_window()->findChild<QWidget*>("devNoteButton"));
            // The program closes before the disclaimer is acknowledged.
        }
        auto app_window = p.open("Ana");
        TomewrightApp& app = *app_window;
        app.show();
        // No tour runs in this second window, so the notice has to come from the start-up path. It
        // appears after a delay; the check below polls and goes on as soon as a notice is there,
        // with 5 seconds as the limit.
        app.arm_first_run_notices();
        QTRY_VERIFY_WITH_TIMEOUT(app.notice_window(), 5000);
        QVERIFY(qobject_cast<DisclaimerDialog*>(app.notice_window()));
    }

    void start_up_notices_wait_for_a_running_tour() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        TomewrightApp app("ephemeral", std::nullopt, &pm, quiet_prompts());
        app.show();
        app.arm_first_run_notices();
        // Started directly after the notices were armed, with no event loop in between, so the
        // tour is already running when their time comes.
        app.commands().action("tutorial")->trigger();
        click(in_card(app, "quickTourPanel"));
        // Lets the event loop run long enough for an armed notice to show itself if it did not
        // wait for the tour.
        QTest::qWait(1200);
        QVERIFY(!app.notice_window());
        QTest::keyClick(app.tutorial()->card(), Qt::Key_Escape);
        // Checked without a wait: the note has to open as part of ending the tour, not through the
        // armed start-up showing.
        QVERIFY(qobject_cast<DevNoteDialog*>(app.notice_window()));
        // The waiting start-up showing does not open a second note.
        QTest::qWait(700);
        // Searches the window's children at every depth and includes hidden dialogs, so a second
        // note would be counted even if it were not visible.
        QCOMPARE(app.findChildren<DevNoteDialog*>().size(), 1);
    }

    void rules_tick_is_stored_and_only_a_tick_reports() {
        Persistent p;
        {
            auto app_window = p.open("Ana");
            TomewrightApp& app = *app_window;
            // The page is built by this switch, though the window itself is never shown in this
            // test.
            app.switch_tab("rules");
            auto* rules = qobject_cast<RulesTab*>(app.tab_page("rules"));
            QVERIFY(rules);
            QVERIFY(!rules->ack_box()->isChecked());
            QCOMPARE(rules->findChildren<QLabel*>("rulesSectionTitle").size(), 11);
            // setChecked() emits the box's toggled signal as a user's tick would, so storing and
            // reporting run without a mouse click.
            rules->ack_box()->setChecked(true);
            QVERIFY(p.profile_flag("Ana", "rules_acked"));
            QCOMPARE(app.session().status_var(),
                     QStringLiteral("✅ Rules acknowledged - happy tomewrighting!"));
            // A marker text: if unticking reported anything, it would replace "before" and the
            // comparison below would fail.
            app.session().set_status(QStringLiteral("before"));
            rules->ack_box()->setChecked(false);
            // Needs a stored false. If the key were removed instead, profile_value() would give
            // null, which is not equal to false.
            QVERIFY(p.profile_value("Ana", "rules_acked") == false);
            QCOMPARE(app.session().status_var(), QStringLiteral("before"));
            // Ticked once more so that the profile holds true when this window goes; the reopened
            // window below must start from that value.
            rules->ack_box()->setChecked(true);
        }
        auto app_window = p.open("Ana");
        TomewrightApp& app = *app_window;
        app.switch_tab("rules");
        // Nothing has touched the box in this window, so its tick can come only from the stored
        // profile.
        QVERIFY(qobject_cast<RulesTab*>(app.tab_page("rules"))->ack_box()->isChecked());
    }
};

QTEST_MAIN(GuidanceTest)
#include "guidance_test.moc"
