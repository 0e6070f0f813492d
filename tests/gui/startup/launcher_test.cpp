// The launcher, its bypass, the tutorial prompt and the crash text.
#include <sys/stat.h>

#include <fstream>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include "app/shell/tomewright_app.h"
#include "app/startup/startup.h"
#include "app/startup/startup_dialog.h"
#include "app/startup/tutorial_prompt.h"
#include "core/config/profile_manager.h"
#include "support/temp_home.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;

namespace {

// Creates the folder first because an output stream does not make missing parents. The file is
// replaced whole, and the temporary stream closes at the end of the statement, so the text is on
// disk when the function returns.
void write_settings(const test::TempHome& home, const std::string& text) {
    std::filesystem::create_directories(home.settings_dir());
    std::ofstream(home.settings_dir() / "settings.json") << text;
}

// Reads the file anew on each call, so a test sees what was really saved and not a cached copy.
// Text that is not valid JSON throws out of the test instead of giving an empty object.
json read_settings(const test::TempHome& home) {
    return json::parse(test::slurp(home.settings_dir() / "settings.json"));
}

// Closes the next modal window that appears (as the close box would) after
// `delay_ms`.
void close_next_modal(bool* seen, int delay_ms = 50) {
    // The timer fires once, inside the nested event loop of the modal window, so it must be armed
    // before the call that opens the window and blocks. If no modal is active at that moment,
    // nothing is closed and `seen` keeps its value. The lambda holds the bare pointer, so the flag
    // must outlive the timer.
    QTimer::singleShot(delay_ms, [seen] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            if (seen) *seen = true;
            w->close();
        }
    });
}

}  // namespace

// Tests that touch settings or profiles build their own TempHome and ProfileManager, so nothing
// saved by one reaches the next. The theme is the state they share.
class LauncherTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this once before the first test, so the theme is loaded before a dialog is
    // built.
    void initTestCase() { ui::Theme::load(json::object()); }

    void remembered_ephemeral_skips_the_launcher() {
        test::TempHome home;
        write_settings(home, R"({"startup_mode": "ephemeral"})");
        ProfileManager pm(home.settings_dir());
        // No timer is armed here: a launcher that opened by mistake would block the test at this
        // call.
        auto r = show_startup_dialog(pm, nullptr);
        QVERIFY(r.has_value());
        QCOMPARE(r->mode, std::string("ephemeral"));
        QVERIFY(!r->profile);
    }

    void remembered_persistent_profile_opens_directly() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        pm.set_ephemeral_mode(false);
        QVERIFY(pm.create_profile("Ana").ok());
        // Written after the ProfileManager was built, so the remembered choice has to be read from
        // disk later than its constructor.
        write_settings(home, R"({"startup_mode": "persistent", "last_profile": "Ana"})");
        auto r = show_startup_dialog(pm, nullptr);
        QVERIFY(r.has_value());
        QCOMPARE(r->mode, std::string("persistent"));
        QCOMPARE(*r->profile, std::string("Ana"));
    }

    void remembered_profile_gone_shows_launcher_and_close_box_ends_without_writing() {
        test::TempHome home;
        write_settings(home, R"({"startup_mode": "persistent", "last_profile": "Gone"})");
        // The raw bytes are kept, not the parsed values, so even a rewrite with the same keys in
        // another layout would be noticed.
        const std::string before = test::slurp(home.settings_dir() / "settings.json");
        ProfileManager pm(home.settings_dir());
        bool shown = false;
        // Still open well after it came to the front (it briefly stays on top).
        close_next_modal(&shown, 400);
        auto r = show_startup_dialog(pm, nullptr);
        // An empty result alone could also come from a start that never opened the window; the
        // flag rules that out.
        QVERIFY(shown);
        QVERIFY(!r.has_value());
        QCOMPARE(test::slurp(home.settings_dir() / "settings.json"), before);
        // The remembered name must not be created as a profile on the way.
        QVERIFY(pm.list_profiles().empty());
    }

    void launcher_window_shape() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        StartupDialog d(pm);
        QCOMPARE(d.windowTitle(), QStringLiteral("Tomewright - Welcome"));
        QCOMPARE(d.size(), QSize(600, 560));
        QCOMPARE(d.mode(), std::string("ephemeral"));
        // A child of a hidden window reports isVisible() as false whatever its own state, so the
        // visibility checks mean something only after show().
        d.show();
        QVERIFY(!d.profile_section()->isVisible());
        QTest::mouseClick(d.mode_radio("persistent"), Qt::LeftButton);
        QCOMPARE(d.mode(), std::string("persistent"));
        QVERIFY(d.profile_section()->isVisible());
        QVERIFY(!d.mode_radio("ephemeral")->isChecked());
        // The point is in the card's own coordinates. A click on the card chooses the mode just as
        // a click on its radio button does.
        QTest::mouseClick(d.findChild<QWidget*>("modeCard_ephemeral"), Qt::LeftButton, {}, QPoint(200, 60));
        QCOMPARE(d.mode(), std::string("ephemeral"));
        QVERIFY(!d.profile_section()->isVisible());
    }

    void create_profile_refuses_bad_names_and_selects_new_one() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        StartupDialog d(pm);
        d.select_mode("persistent");
        // Continue with no profile does nothing.
        d.do_continue();
        QVERIFY(!d.result());
        // Empty and blank names, the two directory names and both path separators; "x\\y" is x,
        // one backslash, y. The profile name becomes part of a file path, so none of these may get
        // through.
        for (const char* bad : {"", "   ", ".", "..", "a/b", "x\\y"}) {
            d.name_field()->setText(QString::fromUtf8(bad));
            d.create_profile();
            // The list has to stay empty over the whole loop, and the refused name is printed if
            // it does not.
            QVERIFY2(pm.list_profiles().empty(), bad);
        }
        // The outer spaces are cut before the name is stored: "  Ana  " becomes the profile "Ana".
        d.name_field()->setText(QStringLiteral("  Ana  "));
        d.create_profile();
        QCOMPARE(pm.list_profiles(), std::vector<std::string>{"Ana"});
        QVERIFY(std::filesystem::exists(pm.profile_path("Ana")));
        QCOMPARE(*d.selected_profile(), std::string("Ana"));
        QVERIFY(d.name_field()->text().isEmpty());
        // List rows carry a two-space indent, so take the name from selected_profile() and not
        // from the row's text.
        QCOMPARE(d.profile_list()->currentItem()->text(), QStringLiteral("  Ana"));
        // The same name again adds nothing.
        d.name_field()->setText(QStringLiteral("Ana"));
        d.create_profile();
        QCOMPARE(d.profile_list()->count(), 1);
        // A second one is selected; the list stays sorted.
        d.name_field()->setText(QStringLiteral("Bo"));
        d.create_profile();
        QCOMPARE(*d.selected_profile(), std::string("Bo"));
        // Row 0 is "Ana", which sorts before "Bo", so moving the row also changes the selected
        // profile.
        d.profile_list()->setCurrentRow(0);
        QCOMPARE(*d.selected_profile(), std::string("Ana"));
    }

    // Return acts as "Continue →"; in the name field with a name typed it
    // creates the profile instead. Continue without a profile shows a hint
    // and keeps the launcher open until a profile exists.
    void return_continues_and_no_profile_shows_hint() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        StartupDialog d(pm);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.select_mode("persistent");
        QVERIFY(!d.no_profile_hint()->isVisible());
        // The persistent mode has no profile yet, so Return must leave the result empty and the
        // window open.
        QTest::keyClick(&d, Qt::Key_Return);
        QVERIFY(!d.result());
        QVERIFY(d.isVisible());
        QVERIFY(d.no_profile_hint()->isVisible());
        QVERIFY(!d.no_profile_hint()->text().isEmpty());

        d.activateWindow();
        d.name_field()->setFocus();
        QTest::keyClicks(d.name_field(), QStringLiteral("Ana"));
        // With a name typed, this Return is used up by creating the profile; the result stays
        // empty although a profile is now selected.
        QTest::keyClick(d.name_field(), Qt::Key_Return);
        QCOMPARE(pm.list_profiles(), std::vector<std::string>{"Ana"});
        QVERIFY(!d.result());
        QVERIFY(!d.no_profile_hint()->isVisible());

        // Creating the profile emptied the field, so the same widget now passes the key on to
        // continue. Key_Enter is the keypad key, which has to act like Key_Return.
        QTest::keyClick(d.name_field(), Qt::Key_Enter);
        QVERIFY(d.result());
        QCOMPARE(d.result()->mode, std::string("persistent"));
        QCOMPARE(*d.result()->profile, std::string("Ana"));
    }

    void return_continues_an_ephemeral_run() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        StartupDialog d(pm);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTest::keyClick(&d, Qt::Key_Return);
        QVERIFY(d.result());
        QCOMPARE(d.result()->mode, std::string("ephemeral"));
        QVERIFY(!d.isVisible());
    }

    void remember_persistent_choice_survives_start() {
        test::TempHome home;
        // "custom_key" is a key the launcher does not use. It must still be there at the end, so
        // saving the choice has to merge into the file and not write a new one.
        write_settings(home, R"({"tutorial_never_show": false, "custom_key": 7})");
        ProfileManager pm(home.settings_dir());
        StartupDialog d(pm);
        d.select_mode("persistent");
        d.name_field()->setText(QStringLiteral("Ana"));
        d.create_profile();
        // Ticked before do_continue(), which writes the choice to the settings as it sets the
        // result.
        d.remember_box()->setChecked(true);
        d.do_continue();
        QVERIFY(d.result());
        QCOMPARE(d.result()->mode, std::string("persistent"));
        QCOMPARE(*d.result()->profile, std::string("Ana"));
        const json s = read_settings(home);
        QCOMPARE(s["startup_mode"], json("persistent"));
        QCOMPARE(s["last_profile"], json("Ana"));
        QCOMPARE(s["custom_key"], json(7));
    }

    // After a persistent run (not remembered) the launcher offers that mode
    // and that profile again; a profile gone since falls back to the first.
    void the_launcher_offers_the_last_persistent_run_again() {
        test::TempHome home;
        // "last_mode" sets what the launcher starts on, while "startup_mode", absent here, is the
        // key that skips the launcher.
        write_settings(home, R"({"last_mode": "persistent", "last_profile": "Bea"})");
        ProfileManager pm(home.settings_dir());
        pm.set_ephemeral_mode(false);
        QVERIFY(pm.create_profile("Ana").ok());
        // "Ana" comes first in the list, so getting "Bea" below shows that "last_profile" was used
        // and not just the first row.
        QVERIFY(pm.create_profile("Bea").ok());
        StartupDialog d(pm);
        QCOMPARE(d.mode(), std::string("persistent"));
        QVERIFY(d.mode_radio("persistent")->isChecked());
        QCOMPARE(d.selected_profile(), std::optional<std::string>("Bea"));
        QCOMPARE(d.profile_list()->currentItem()->text().trimmed(), QStringLiteral("Bea"));

        write_settings(home, R"({"last_mode": "persistent", "last_profile": "Gone"})");
        // The same ProfileManager serves both dialogs; the second one picks up the changed
        // settings file when it is built.
        StartupDialog again(pm);
        QCOMPARE(again.mode(), std::string("persistent"));
        QCOMPARE(again.selected_profile(), std::optional<std::string>("Ana"));
    }

    void malformed_profile_is_reported_by_the_launcher() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        std::filesystem::create_directories(pm.profiles_dir());
        // JSON cut off after the colon, put straight at the profile's path. No profile was created
        // through the manager, so its folder had to be made by hand.
        std::ofstream(pm.profile_path("Bad")) << "{\"name\": ";
        StartupDialog d(pm);
        d.select_mode("persistent");
        // An unreadable profile is still listed and can be selected; the error comes only on
        // continue.
        QCOMPARE(*d.selected_profile(), std::string("Bad"));
        bool shown = false;
        close_next_modal(&shown);
        d.do_continue();
        QVERIFY(shown);
        QVERIFY(!d.result());
        // The broken file is left byte for byte as it was, so its owner can still mend it.
        QCOMPARE(test::slurp(pm.profile_path("Bad")), std::string("{\"name\": "));
    }

    // QtTest pairs this with tutorial_offer_rules by name and runs that test once for each row.
    void tutorial_offer_rules_data() {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("persistent");
        QTest::addColumn<bool>("offered");
        QTest::newRow("fresh") << "{}" << true << true;
        // The "never" key wins even where no profile is given.
        QTest::newRow("never") << R"({"tutorial_never_show": true})" << false << false;
        QTest::newRow("shown for Ana") << R"({"tutorial_shown_Ana": true})" << true << false;
        QTest::newRow("ephemeral key not consulted")
            << R"({"tutorial_shown_ephemeral": true})" << false << true;
    }
    void tutorial_offer_rules() {
        QFETCH(QString, settings);
        QFETCH(bool, persistent);
        QFETCH(bool, offered);
        const json s = json::parse(settings.toStdString());
        // A persistent row passes "Ana", the others no profile. The last row thus calls with false
        // and nullopt, and the offer stands although "tutorial_shown_ephemeral" is true.
        QCOMPARE(should_offer_tutorial(s, persistent,
                                       persistent ? std::optional<std::string>("Ana") : std::nullopt),
                 offered);
    }

    void tutorial_answer_records_profile_and_never() {
        test::TempHome home;
        write_settings(home, R"({"startup_mode": "persistent", "last_profile": "Ana"})");
        ProfileManager pm(home.settings_dir());
        pm.set_ephemeral_mode(false);
        QVERIFY(pm.create_profile("Ana").ok());
        TomewrightApp app("persistent", std::string("Ana"), &pm);
        TutorialPrompt prompt(&app);
        QCOMPARE(prompt.windowTitle(), QStringLiteral("Welcome!"));
        QCOMPARE(prompt.size(), QSize(380, 240));
        prompt.never_box()->setChecked(true);
        // Declining counts as shown too: the answer is false, yet the key for Ana is set.
        prompt.answer(false);
        const json s = read_settings(home);
        QCOMPARE(s["tutorial_shown_Ana"], json(true));
        QCOMPARE(s["tutorial_never_show"], json(true));
        QCOMPARE(s["startup_mode"], json("persistent"));
        // "Bo" has no shown key of his own, so it is the "never" key that stops the offer.
        QVERIFY(!should_offer_tutorial(s, true, std::string("Bo")));
    }

    void crash_text_box_shows_first_2000_characters() {
        const std::string message(5000, 'x');
        const std::string text = build_crash_text("RuntimeError", message, "");
        // rfind with position 0 can match only at the start, so this is a prefix test.
        QVERIFY(text.rfind("Tomewright crashed!\n\nRuntimeError: ", 0) == 0);
        // The full text keeps all 5000 characters; only the text for the box is cut.
        QVERIFY(text.find(message) != std::string::npos);
        const std::string box = crash_box_text(text);
        QCOMPARE(box.size(), size_t(2000));
        QCOMPARE(box, text.substr(0, 2000));
        // Cut by characters, never inside one.
        const std::string wide = crash_box_text(std::string(2500, 'a') + "é");
        // size() counts bytes. The first 2000 characters are all one-byte letters, so bytes and
        // characters agree here; the "é" stands after 2500 of them, beyond the cut.
        QCOMPARE(wide.size(), size_t(2000));
    }
};

QTEST_MAIN(LauncherTest)
#include "launcher_test.moc"
