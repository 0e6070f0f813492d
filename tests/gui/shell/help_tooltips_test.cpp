// The Help Center (Help button, F1, pages, footer) and the tooltips of the
// main window: every control the tables name carries its text whatever the
// order in which the tabs are opened, and the User tab's "Show tooltips:"
// choice governs every tip at once.
#include <QAction>
#include <QEnterEvent>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "app/common/action_registry.h"
#include "app/common/tooltips.h"
#include "app/session/app_session.h"
#include "app/shell/help_center.h"
#include "app/shell/tab_registry.h"
#include "app/shell/tomewright_app.h"
#include "core/config/profile_manager.h"
#include "gui/quiet_prompts.h"
#include "support/temp_home.h"
#include "widgets/flat_button.h"
#include "widgets/kit_functions.h"
#include "widgets/tab_row.h"
#include "widgets/theme.h"
#include "widgets/tooltip.h"

using namespace tw;
using namespace tw::app;

namespace {

// Builds the string from the view's pointer and length, because a string_view need not end in a
// null byte. The bytes are read as UTF-8, which keeps the emoji in labels and tips intact.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The controls under `root` that show exactly `text`.
QList<QWidget*> showing(QWidget* root, const QString& text) {
    // Searches all descendants, hidden ones included, but not `root` itself. The match is on the
    // whole text, so "🔍 Discover" does not find "🔍 Discover Wiki Pages". With no match the list is
    // empty, and value(0) on it gives a null pointer.
    QList<QWidget*> found;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (shown_label(w) == text) found << w;
    }
    return found;
}

// Delivers the enter event straight to the widget and returns once it is handled, so the result
// does not depend on where the real mouse pointer is.
void hover(QWidget* w) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &enter);
}

// The counterpart of hover(). A test that hovers the same control twice sends this in between, so
// that the second enter begins a new visit.
void unhover(QWidget* w) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
}

// A main window with its own home directory and profile manager. The member order matters: members
// are destroyed in reverse, so the window goes before the manager it holds a pointer to, and the
// manager before the directory it was given.
struct Run {
    test::TempHome home;
    ProfileManager pm{home.settings_dir()};
    std::unique_ptr<TomewrightApp> app;
    explicit Run(bool persistent = false, const std::string& profile_name = "Ana") {
        std::optional<std::string> profile;
        if (persistent) {
            // The manager leaves ephemeral mode and the profile is created before the window is
            // built, since the window is handed the profile's name. A failure ends the program
            // through qFatal, because QVERIFY would merely return from this constructor and let
            // the test go on without a window.
            pm.set_ephemeral_mode(false);
            if (!pm.create_profile(profile_name).ok()) qFatal("no profile");
            profile = profile_name;
        }
        app = std::make_unique<TomewrightApp>(persistent ? "persistent" : "ephemeral", profile, &pm,
                                              quiet_prompts());
        app->show();
    }
    ~Run() {
        // The modified mark is cleared before closing, so that edits made by a test do not count
        // as unsaved work when the window closes.
        app->session().document().set_project_modified(false);
        app->close();
    }
};

}  // namespace

// The tests that need a main window each build their own Run, so pages and profiles do not carry
// over. The tooltip mode and hide delay are reached through free functions rather than through a
// window, so a test that changes the delay has to put it back.
class HelpTooltipsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test. The theme is loaded from an empty JSON object
    // before widgets are built and before theme colours are compared.
    void initTestCase() { ui::Theme::load(json::object()); }

    // --- tooltips ----------------------------------------------------------------

    void every_listed_control_has_its_tooltip_data() {
        // Qt Test pairs this function with the one of the same name without "_data" and runs that
        // once for each row. The column names and types have to match the QFETCH lines there. The
        // first row's empty profile is not used, because Run reads the name just for a persistent
        // run.
        QTest::addColumn<bool>("persistent");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<QString>("profile");
        // The profile name carries a mode's text when it reads that mode's
        // name: "Ephemeral" in an ephemeral run, or a profile so named.
        QTest::newRow("ephemeral, tabs opened in bar order") << false << false << QString();
        QTest::newRow("persistent, tabs opened in reverse order") << true << true << QStringLiteral("Ana");
        QTest::newRow("persistent, a profile named Persistent")
            << true << false << QStringLiteral("Persistent");
    }
    void every_listed_control_has_its_tooltip() {
        QFETCH(bool, persistent);
        QFETCH(bool, reverse);
        QFETCH(QString, profile);
        Run run(persistent, profile.toStdString());
        TomewrightApp& app = *run.app;
        // Collects pointers to the registry's entries so that the order can be reversed without
        // copying or changing the registry. Opening the tabs in both orders shows that a tip does
        // not depend on which page came first.
        std::vector<const TabEntry*> order;
        for (const TabEntry& t : tab_registry()) order.push_back(&t);
        if (reverse) std::reverse(order.begin(), order.end());
        for (const TabEntry* t : order) app.switch_tab(t->id);

        QWidget* panel = app.findChild<QWidget*>(QStringLiteral("settingsPanel"));
        QWidget* content = app.findChild<QWidget*>(QStringLiteral("tabContent"));
        // Problems are gathered here and checked once at the end, so one run lists all the
        // controls that fail instead of stopping at the first.
        QStringList missing;
        for (const TooltipRule& rule : tooltip_rules()) {
            QStringList names;
            for (std::string_view name : rule.object_names) names << q(name);
            // Used in messages: a rule without object names is identified by its tab instead.
            const QString what = names.isEmpty() ? q(rule.tab_id) : names.join(QStringLiteral(", "));
            const QString text = q(rule.text);
            // Starts empty for each rule. The check after the switch wants at least as many
            // controls as the rule has names, and at least one when it has none: three names with
            // two controls found are reported, and so is a nameless rule that finds nothing.
            std::vector<QWidget*> found;
            QString where;
            switch (rule.area) {
                case TooltipArea::SettingsPanel:
                    where = QStringLiteral("settings panel");
                    found = find_rule_controls(panel, rule);
                    break;
                case TooltipArea::Tab:
                    where = QStringLiteral("tab ") + q(rule.tab_id);
                    found = find_rule_controls(app.tab_page(std::string(rule.tab_id)), rule);
                    break;
                case TooltipArea::Window:
                    where = QStringLiteral("window");
                    found = find_rule_controls(&app, rule, content);
                    break;
                case TooltipArea::TabButton:
                    where = QStringLiteral("tab bar");
                    // A tab's button is found by the object name "tab_" plus the tab's id. If
                    // there is none, `found` stays empty and the check below reports it.
                    if (auto* b = app.findChild<ui::TabButton*>(QStringLiteral("tab_") + q(rule.tab_id)))
                        found.push_back(b);
                    break;
            }
            // Every name finds its control, in every kind of run.
            if (found.empty() || found.size() < size_t(std::max(names.size(), qsizetype(1))))
                missing << where + ": no control \"" + what + "\"";
            // A control found by name may still be outside the rule, depending on the text it
            // shows. Both directions are tested: where the rule applies the tip must equal its
            // text, and where it does not the tip must differ, though it may hold some other text.
            for (QWidget* w : found) {
                // The bytes need a named variable, because the string_view passed to
                // tooltip_applies() points into them and would dangle if they were a temporary.
                const QByteArray shown = shown_label(w).toUtf8();
                const bool applies =
                    tooltip_applies(rule, std::string_view(shown.constData(), size_t(shown.size())));
                if (applies && ui::tooltip_text(w) != text)
                    missing << where + ": " + w->objectName() + " \"" + shown_label(w) + "\" lacks its text";
                if (!applies && ui::tooltip_text(w) == text)
                    missing << where + ": " + w->objectName() + " \"" + shown_label(w) + "\" has the text";
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
    }

    // The names sit on the controls whose texts the tooltips explain.
    void named_controls_show_what_their_tips_explain() {
        Run run;
        TomewrightApp& app = *run.app;
        // Builds the pages without opening them one by one, so that the searches by name below
        // also reach controls on tabs not yet visited.
        app.build_all_tabs();
        // Pairs an object name with the full text its control shows. "Locations && Settings" keeps
        // the doubled ampersand by which Qt draws a single one, so the comparison is with the text
        // as stored, not as painted.
        const std::pair<const char*, const char*> shown[] = {
            {"detailLabel", "Detail Level"},
            {"inWorldRadio", "In-World"},
            {"metaRadio", "Meta/Refs"},
            {"advancedBox", "⚙️ Advanced"},
            {"temperatureLabel", "Temperature:"},
            {"maxTokensLabel", "Max tokens:"},
            {"timeoutLabel", "Timeout:"},
            {"callCapLabel", "Call cap:"},
            {"discoverHeading", "🔍 Discover Wiki Pages"},
            {"discoverButton", "🔍 Discover"},
            {"discoverDepthLabel", "Depth:"},
            {"discoverMaxPagesLabel", "Max pages:"},
            {"discoverDelayLabel", "Delay (s):"},
            {"discoverParallel", "⚡ Parallel"},
            {"discoverCrawlButton", "🚀 Crawl Selected → Editor"},
            {"discoverCostButton", "💰 Est. Cost"},
            {"discoverOpenInBrowser", "🌐 Open in Browser"},
            {"discoverDeletePages", "🗑 Delete"},
            {"discoverRetryFailed", "🔁 Retry failed pages (0)"},
            {"editorSummarizeAll", "✨ AI Summarize All"},
            {"editorSummarize", "✨ AI Summarize"},
            {"editorBatchDelete", "🗑 Delete"},
            {"editorSave", "💾 Save Entry"},
            {"editorHistory", "📜 History"},
            {"editorRefine", "🔄 Refine"},
            {"editorTrash", "♻️ Trash"},
            {"editorAskAi", "🔎 Ask AI"},
            {"editorCustomPrompt", "Use custom prompt"},
            {"treatiseItem_character_profile", "Character Profiles"},
            {"treatiseItem_relationships", "Relationships"},
            {"treatiseItem_locations", "Locations && Settings"},
            {"exportFormatLabel", "Format:"},
            {"exportSchemaLabel", "Schema:"},
            {"findDuplicatesButton", "🔍 Find Duplicates"},
            {"projectChestGroup", "📦 Project Chest"},
            {"screenReaderLabel", "Screen Reader Voice:"},
            {"avatarProfileName", "Ephemeral"},
            {"helpButton", "Help"},
        };
        for (const auto& [name, text] : shown) {
            // Asks for all matches instead of the first, so a name used twice fails just as a
            // missing one does. The size check must precede named[0], which needs a list that is
            // not empty.
            const QList<QWidget*> named = app.findChildren<QWidget*>(QString::fromUtf8(name));
            QVERIFY2(named.size() == 1, name);
            QCOMPARE(shown_label(named[0]), QString::fromUtf8(text));
        }
    }

    void rows_that_pick_some_controls_only() {
        Run run;
        TomewrightApp& app = *run.app;
        app.build_all_tabs();
        auto tip = [](QWidget* w) { return ui::tooltip_text(w); };

        // The Discover heading and its button share the Discover text.
        QWidget* discover = app.tab_page("discover");
        // The heading's text begins with the button's whole text, and the exact match in showing()
        // is what keeps the two lists at one control each.
        const QList<QWidget*> heading = showing(discover, QStringLiteral("🔍 Discover Wiki Pages"));
        const QList<QWidget*> button = showing(discover, QStringLiteral("🔍 Discover"));
        QCOMPARE(heading.size(), 1);
        QCOMPARE(button.size(), 1);
        QVERIFY(tip(heading[0]).startsWith(QStringLiteral("Scan the URL for wiki pages.\n")));
        QCOMPARE(tip(heading[0]), tip(button[0]));

        // In the editor only the batch bar's Delete carries the trash text.
        const QList<QWidget*> deletes = showing(app.tab_page("editor"), QStringLiteral("🗑 Delete"));
        QCOMPARE(deletes.size(), 2);
        // Counts the Delete buttons that carry the trash text. Of the two, one must raise it to 1
        // and the other must have no tip at all, so a text set on both gives 2 and fails.
        int with_text = 0;
        for (QWidget* d : deletes) {
            if (tip(d).startsWith(QStringLiteral("Move selected entry to trash."))) {
                ++with_text;
                QVERIFY(!d->isVisible());  // the batch bar shows only for several entries
            } else {
                QVERIFY2(tip(d).isEmpty(), qPrintable(tip(d)));
            }
        }
        QCOMPARE(with_text, 1);

        // The batch and the single summarize buttons get their own texts.
        QWidget* editor = app.tab_page("editor");
        // "✨ AI Summarize" is the start of "✨ AI Summarize All", so a rule that matched by prefix
        // could give both buttons one text. The different openings tested here rule that out.
        QVERIFY(tip(showing(editor, QStringLiteral("✨ AI Summarize All")).value(0))
                    .startsWith("Batch-summarize"));
        QVERIFY(tip(showing(editor, QStringLiteral("✨ AI Summarize")).value(0)).startsWith("AI-condense"));

        // In an ephemeral run the profile name "Ephemeral" has the mode text;
        // the mode line, which contains "Mode", has none.
        QWidget* user = app.tab_page("user");
        auto* name = user->findChild<QLabel*>(QStringLiteral("avatarProfileName"));
        auto* mode_line = user->findChild<QLabel*>(QStringLiteral("modeLine"));
        QCOMPARE(name->text(), QStringLiteral("Ephemeral"));
        QVERIFY(tip(name).startsWith(QStringLiteral("Nothing is saved when you close.")));
        QVERIFY(mode_line->text().startsWith(QStringLiteral("Current Mode:")));
        QVERIFY(tip(mode_line).isEmpty());
    }

    void show_tooltips_choice_applies_to_every_tip() {
        Run run;
        TomewrightApp& app = *run.app;
        // The choice is made with radio buttons on the User tab, so that tab is opened before they
        // are looked up and clicked.
        app.switch_tab("user");
        QWidget* user = app.tab_page("user");
        auto radio = [&](const char* mode) {
            return user->findChild<QRadioButton*>(QStringLiteral("tooltips_") + mode);
        };
        QVERIFY(radio("hover")->isChecked());
        auto* help = app.findChild<QWidget*>(QStringLiteral("helpButton"));
        // Kept so that the delay can be restored near the end, after being cut to 1 to make the
        // tip expire quickly.
        const int delay = ui::tooltip_hide_delay();

        hover(help);
        // Checked with no wait: the tip is expected as soon as the enter event has been handled.
        QVERIFY(ui::current_tooltip(help));
        // "Never" takes down the tip shown and shows no other.
        QTest::mouseClick(radio("never"), Qt::LeftButton);
        QVERIFY(!ui::current_tooltip(help));
        // The pointer leaves and enters again, so that the next check covers a fresh hover and not
        // just the removal of the earlier tip.
        unhover(help);
        hover(help);
        QVERIFY(!ui::current_tooltip(help));
        unhover(help);

        // "On Hover" hides a tip after the delay; "Always" keeps it up.
        ui::set_tooltip_hide_delay(1);
        QTest::mouseClick(radio("hover"), Qt::LeftButton);
        hover(help);
        QVERIFY(ui::current_tooltip(help));
        // Polls while running the event loop, which a timed hide needs in order to happen. A plain
        // QVERIFY here would look too early.
        QTRY_VERIFY(!ui::current_tooltip(help));
        unhover(help);
        QTest::mouseClick(radio("always"), Qt::LeftButton);
        hover(help);
        // Waits well past the delay of 1 while events are processed. A tip still up afterwards
        // shows that the delay is not applied under "Always".
        QTest::qWait(20);
        QVERIFY(ui::current_tooltip(help));
        unhover(help);
        // "Always" lasts for the length of the hover: leaving the control still takes the tip
        // down.
        QVERIFY(!ui::current_tooltip(help));
        ui::set_tooltip_hide_delay(delay);

        // A new window starts again at "On Hover".
        QTest::mouseClick(radio("never"), Qt::LeftButton);
        // The first window is still open with "Never" chosen. Building the second one resets the
        // mode, which is read without naming a window.
        Run second;
        QCOMPARE(ui::tooltip_mode(), ui::TooltipMode::OnHover);
    }

    // --- help center -------------------------------------------------------------

    void help_button_and_f1_open_one_help_center() {
        Run run;
        TomewrightApp& app = *run.app;
        // A key shortcut fires in the active window, so the main window is activated and waited
        // for before F1 is sent.
        auto press_f1 = [&app] {
            app.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&app));
            QTest::keyClick(&app, Qt::Key_F1);
        };
        QVERIFY(!app.help_window());  // nothing built at start-up

        press_f1();
        HelpCenter* help = app.help_window();
        QVERIFY(help);
        QVERIFY(help->isVisible());
        QVERIFY(help->isModal());
        QCOMPARE(help->windowTitle(), QStringLiteral("Help Center - Tomewright v1.0"));
        QCOMPARE(help->minimumSize(), QSize(750, 550));
        QCOMPARE(help->current_page(), 0);
        // Pressed again, the button and F1 bring back the same window.
        QTest::mouseClick(app.findChild<QWidget*>(QStringLiteral("helpButton")), Qt::LeftButton);
        // Sent to the Help Center itself, which is modal and in front by now. The next line goes
        // through the registered action, with neither key nor mouse involved.
        QTest::keyClick(help, Qt::Key_F1);
        app.commands().action("help")->trigger();
        QCOMPARE(app.help_window(), help);
        // Comparing pointers shows that the known window is unchanged; counting the children also
        // rules out a second one left behind it.
        QCOMPARE(app.findChildren<HelpCenter*>().size(), 1);
        // The window, opened after start-up, gets no tooltip from the tables.
        QVERIFY(ui::tooltip_text(showing(help, QStringLiteral("📚 Help Center")).value(0)).isEmpty());

        // Moves off page 0 before closing. Otherwise the last check could not tell a fresh start
        // from a remembered page.
        help->show_page(3);
        QTest::mouseClick(help->close_button(), Qt::LeftButton);
        // Waits because the window may need a turn of the event loop to go away after the click.
        QTRY_VERIFY(!app.help_window());
        press_f1();
        QVERIFY(app.help_window());
        QCOMPARE(app.help_window()->current_page(), 0);  // opens on Quick Start again
    }

    void pages_switch_and_keep_their_scroll() {
        // Runs without a main window. Both callbacks are empty, which is enough here because no
        // button that would use them is clicked.
        HelpCenter help(nullptr, {}, {});
        help.show();
        const QSize size = help.size();
        // The label of the current page is recognised by this accent colour in its style sheet.
        const QString lit = ui::Theme::hex(ui::Theme::ACCENT_DIM);
        QVERIFY(help.page_label(0)->styleSheet().contains(lit));
        QVERIFY(help.page_built(0));
        // Pages are built when first needed: page 0 at the start, page 2 not until it is opened.
        QVERIFY(!help.page_built(2));

        const char* headings[] = {"Welcome to Tomewright!", "Complete Feature List", "In-Depth Tutorials",
                                  "Tips & Tricks", "Keyboard Shortcuts"};
        // Goes from the last page down to 0, so that the first click really changes the page;
        // starting at 0 would click the one already shown. `headings` is indexed by page and needs
        // an entry for each.
        for (int i = HelpCenter::PAGE_COUNT - 1; i >= 0; --i) {
            QTest::mouseClick(help.page_label(i), Qt::LeftButton);
            QCOMPARE(help.current_page(), i);
            QVERIFY(help.page_area(i)->isVisible());
            // Checks all the labels after a click, so that one left lit from the previous page is
            // caught as well.
            for (int j = 0; j < HelpCenter::PAGE_COUNT; ++j) {
                QCOMPARE(help.page_label(j)->styleSheet().contains(lit), i == j);
            }
            QCOMPARE(showing(help.page_area(i)->widget(), QString::fromUtf8(headings[i])).size(), 1);
        }

        // Each page keeps its place while another is shown.
        help.show_page(2);
        QScrollBar* bar = help.page_area(2)->verticalScrollBar();
        // Without this much room the bar would clamp the value set next, and a page too short to
        // scroll would pass unnoticed.
        QVERIFY(bar->maximum() > 100);
        bar->setValue(100);
        const int scrolled = bar->value();
        help.show_page(1);
        // Sets the other page's bar to the top. If the pages shared a scroll position, page 2
        // would come back at 0 instead of at the value saved above.
        help.page_area(1)->verticalScrollBar()->setValue(0);
        help.show_page(2);
        QCOMPARE(bar->value(), scrolled);
        QCOMPARE(help.size(), size);
    }

    void footer_and_quick_start_buttons() {
        QStringList modes;
        int rules = 0;
        // The callbacks record their calls: the first collects the mode of the tutorial asked for,
        // the second counts requests for the rules.
        HelpCenter help(
            nullptr, [&](const QString& mode) { modes << mode; }, [&] { ++rules; });
        for (ui::FlatButton* button : {help.quick_start_tutorial_button(), help.tutorial_button()}) {
            // Shown again on each pass, because the previous button hid the window. The quick
            // start button reports "quick" and the footer's reports "advanced", in the order of
            // the loop.
            help.show();
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY(!help.isVisible());
        }
        QCOMPARE(modes, (QStringList{"quick", "advanced"}));
        QCOMPARE(help.quick_start_tutorial_button()->text(), QStringLiteral("📖 Launch Interactive Tutorial"));
        QCOMPARE(help.rules_button()->text(), QStringLiteral("📜 View Rules & Disclaimers"));
        // Stays 0 because the rules button's text is read but the button is not clicked, so
        // neither tutorial button may call the rules callback.
        QCOMPARE(rules, 0);
    }

    void view_rules_leaves_the_main_window_on_the_rules_tab() {
        Run run;
        TomewrightApp& app = *run.app;
        app.commands().action("help")->trigger();
        QVERIFY(app.help_window());
        // Here the callbacks are those the main window supplied, so the click tests the whole
        // path: the Help Center goes away, then the main window is on the rules tab with its page
        // visible.
        QTest::mouseClick(app.help_window()->rules_button(), Qt::LeftButton);
        QTRY_VERIFY(!app.help_window());
        QCOMPARE(app.current_tab(), std::string("rules"));
        QVERIFY(app.tab_page("rules")->isVisible());
    }
};

QTEST_MAIN(HelpTooltipsTest)
#include "help_tooltips_test.moc"
