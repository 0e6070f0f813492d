// The AI Brain and Tools tabs as a user meets them: each local analysis on a
// worker with its panel and status, a second click while one runs, clickable
// names that open the editor, the maintenance tools with their questions and
// status texts, the link check against a local server, and the factory reset
// in a temporary home whose settings folder is a link.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include <QAction>
#include <QGraphicsEllipseItem>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "app/common/async.h"
#include "app/common/result_panel.h"
#include "app/session/app_session.h"
#include "app/tabs/advanced_tools/advanced_tools_tab.h"
#include "app/tabs/ai_brain/ai_brain_tab.h"
#include "app/tabs/ai_brain/relationship_view.h"
#include "core/config/profile_manager.h"
#include "gui/user_input.h"
#include "support/http_test_server.h"
#include "support/temp_home.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;
namespace fs = std::filesystem;

namespace {

// Replaces the modal dialogs: make() hands out callbacks that note each question's title and text
// and return a scripted reply at once, so no test waits for a person. The callbacks hold a pointer
// to this object, so it must stay at its address and outlive whatever was given the prompts.
struct ScriptedPrompts {
    QStringList titles, texts;
    QList<QMessageBox::StandardButton> answers;  // taken in order; Yes when none left
    // Each number is an index into the offered options; the merge test passes -1 for a cancelled
    // question.
    QList<int> choices;                          // taken in order; the first option when none left
    QStringList options;                         // the last question's options
    AppPrompts make() {
        AppPrompts p;
        p.choose = [this](QWidget*, const QString& title, const QString& text, const QStringList& offered) {
            titles << title;
            texts << text;
            options = offered;
            // takeFirst() may not be called on an empty list, hence the test before it. A reply is
            // used up once given, so scripting one answer affects one question and later ones fall
            // back to the default.
            return choices.isEmpty() ? 0 : choices.takeFirst();
        };
        p.ask = [this](QWidget*, const QString& title, const QString& text, QMessageBox::StandardButtons,
                       QMessageBox::Icon) {
            titles << title;
            texts << text;
            return answers.isEmpty() ? QMessageBox::Yes : answers.takeFirst();
        };
        p.tell = [this](QWidget*, const QString& title, const QString& text, QMessageBox::Icon) {
            titles << title;
            texts << text;
        };
        // An empty path is what Qt's file dialogs return on cancel, so a file question counts as
        // cancelled. These two callbacks record nothing.
        p.save_path = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
        p.open_path = [](QWidget*, const QString&, const QString&) { return QString(); };
        return p;
    }
};

// The order of the members matters. They are destroyed from last to first, so the session goes
// before the prompts and the profile manager it was built with, and the temporary home goes last.
struct Run {
    test::TempHome home;
    std::unique_ptr<ProfileManager> pm;
    ScriptedPrompts prompts;
    std::unique_ptr<AppSession> session;
    Run() {
        pm = std::make_unique<ProfileManager>(home.settings_dir());
        session = std::make_unique<AppSession>("ephemeral", std::nullopt, *pm, prompts.make());
    }
    // Adds an entry through the document's own change call, so it gets the next free uid. A new
    // Run starts at 0, and the tests rely on this: the first entry added is uid 0, the second uid
    // 1.
    void add(const std::string& name, const std::string& content, json keys = json::array()) {
        Entry e = make_default_entry();
        e["comment"] = name;
        e["content"] = content;
        e["key"] = std::move(keys);
        session->document().change(QStringLiteral("test edit"), [&](LorebookState& lore) {
            add_entry(lore.entries, lore.next_uid, std::move(e));
        });
    }
};

// The result panel or the picture named `name` inside `tab`.
ResultPanel* panel(QObject& tab, const char* name) {
    // Gives null when no child of that type carries the name, and most callers use the result
    // unchecked, so a renamed panel shows up as a crash here, not as a failed comparison.
    return tab.findChild<ResultPanel*>(QString::fromUtf8(name));
}
RelationshipView* picture(QObject& tab) {
    return tab.findChild<RelationshipView*>(QStringLiteral("relationshipPicture"));
}

// Finds the first child of type T whose text contains the given text. It is a substring match, so
// the text must be specific enough to pick one link; null when none fits.
template <class T>
T* find_link(QWidget* panel, const QString& text) {
    for (T* l : panel->findChildren<T*>())
        if (l->text().contains(text)) return l;
    return nullptr;
}

}  // namespace

// Each test builds its own Run and so starts from an empty lorebook. The theme and the worker
// threads are what the tests share.
class AnalysisTabsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The theme is loaded from an empty object, that is without any saved choices, before the
    // first widget is built.
    void initTestCase() { ui::Theme::load(json::object()); }

    void local_analyses_run_on_a_worker_and_fill_their_panels() {
        Run run;
        AppSession& s = *run.session;
        AiBrainTab tab(s, nullptr);
        // An empty lorebook is refused during the click itself, so the status is compared without
        // waiting.
        QVERIFY(test::click(tab, "statsButton"));
        QCOMPARE(s.status_var(), QStringLiteral("⚠ No entries to analyze"));
        QVERIFY(test::click(tab, "relButton"));
        QCOMPARE(s.status_var(), QStringLiteral("⚠ No entries to map"));

        // These three entries decide all the counts below. The first two (uids 0 and 1) name each
        // other and share the key "sword", which makes one cluster and one connection; Hermit has
        // neither text nor keys and ends up as the orphan and the isolated entry.
        run.add("Iron Duke", "It rules Red Keep with the sword.", {"duke", "sword"});
        run.add("Red Keep", "Castle of the Iron Duke.", {"keep", "sword"});
        run.add("Hermit", "", json::array());
        QVERIFY(test::click(tab, "autolinkButton"));
        QVERIFY(tab.analysis_running());
        QVERIFY(panel(tab, "autolinkDisplay")->texts().contains(QStringLiteral("⏳ Working...")));
        QVERIFY(test::click(tab, "clusterButton"));  // ignored while the first runs
        QCOMPARE(s.status_var(), QStringLiteral("⏳ An analysis is still running - wait for it to finish"));
        QTRY_VERIFY(!tab.analysis_running());
        QCOMPARE(s.status_var(), QStringLiteral("🔗 Found 2 unlinked refs, 2 alias suggestions"));
        // The cluster panel still shows its opening hint, which proves that the refused click
        // neither cleared it nor queued a run for later.
        QVERIFY(panel(tab, "clusterDisplay")
                    ->texts()
                    .contains(QStringLiteral("Click 'Find Clusters' to group related entries.")));

        QVERIFY(test::click(tab, "clusterButton"));
        QTRY_VERIFY(!tab.analysis_running());
        QCOMPARE(s.status_var(), QStringLiteral("🧩 1 clusters, 1 orphans"));
        QVERIFY(
            panel(tab, "clusterDisplay")->texts().contains(QStringLiteral("Cluster - shared keys: sword")));

        QVERIFY(test::click(tab, "statsButton"));
        QTRY_VERIFY(!tab.analysis_running());
        // The total agrees with four characters to a token, rounded down per entry: 33 characters
        // give 8, 24 give 6, and the empty text gives 0.
        QCOMPARE(s.status_var(), QStringLiteral("📊 Stats: 3 entries, 14 tokens"));

        QVERIFY(test::click(tab, "relButton"));
        QTRY_VERIFY(!tab.analysis_running());
        // The two entries mention each other, yet the pair counts as one connection and not as
        // two.
        QCOMPARE(s.status_var(), QStringLiteral("🕸️ 1 connections, 1 isolated entries"));
        // A hub's name opens that entry in the editor.
        QSignalSpy opened(&s, &AppSession::entry_navigation_requested);
        auto* hub = find_link<EntryLinkLabel>(panel(tab, "relDisplay"), QStringLiteral("Red Keep"));
        QVERIFY(hub);
        QTest::mouseClick(hub, Qt::LeftButton);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().toLongLong(), 1);
        // The picture holds the two connected entries; a node opens its entry.
        RelationshipView* view = picture(tab);
        QVERIFY(view);
        // Hermit has no connection and therefore gets no node.
        QCOMPARE(view->node_count(), 2u);
        view->open_node(0);
        // The spy keeps counting across all three ways of opening an entry, so the counts run 1,
        // 2, 3 and last() is the newest request.
        QCOMPARE(opened.count(), 2);
        QCOMPARE(opened.last().first().toLongLong(), 0);
        // A click on a node finds it above the connections drawn under it.
        const auto dots = view->scene()->items();
        // The type test keeps the connection lines out of the search. The number stored under key
        // 0 tells the nodes apart.
        const auto dot = std::find_if(dots.begin(), dots.end(), [](QGraphicsItem* i) {
            return i->type() == QGraphicsEllipseItem::Type && i->data(0).toULongLong() == 1;
        });
        QVERIFY(dot != dots.end());
        // The click goes to the viewport, where a graphics view receives its mouse events, at the
        // node's centre mapped from scene to view. This exercises the real hit test, which
        // open_node() above bypasses.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->mapFromScene((*dot)->sceneBoundingRect().center()));
        QCOMPARE(opened.count(), 3);
        QCOMPARE(opened.last().first().toLongLong(), 1);
    }

    // A panel label keeps the heights it measured; any change to what the
    // height depends on measures again, as a plain label would.
    void panel_label_measures_again_after_a_change() {
        const QString short_text = QStringLiteral("Red Keep");
        const QString long_text =
            QStringLiteral("The Red Keep stands on Aegon's High Hill above the bay ").repeated(6);
        // Each change touches one thing the height depends on: text, margins, font, indent.
        // std::function gives the differing lambdas one element type.
        const std::function<void(QLabel&)> changes[] = {
            [&](QLabel& l) { l.setText(long_text); },
            [](QLabel& l) { l.setContentsMargins(0, 8, 0, 8); },
            [](QLabel& l) { l.setFont(ui::Theme::ui_font(14, true)); },
            [](QLabel& l) { l.setIndent(40); },
        };
        for (const auto& change : changes) {
            // A new pair of labels for each change, so that a measurement forced by one change
            // cannot hide a stale height after another.
            PanelLabel cached(short_text, nullptr);
            QLabel plain(short_text);
            // The cast is needed because a braced list must have a single element type. Both
            // labels get the same wrapped text, so the plain one serves as the reference.
            for (QLabel* l : {static_cast<QLabel*>(&cached), &plain}) {
                l->setWordWrap(true);
                l->setText(long_text.left(60));
            }
            // This first call makes the label remember its height at width 200; without it there
            // would be nothing stale for the change to expose.
            QCOMPARE(cached.heightForWidth(200), plain.heightForWidth(200));
            change(cached);
            change(plain);
            // Width 200 was measured before the change and would return the old height if that
            // were kept; 120 has not been asked for yet.
            QCOMPARE(cached.heightForWidth(200), plain.heightForWidth(200));
            QCOMPARE(cached.heightForWidth(120), plain.heightForWidth(120));
        }
    }

    // An accent change: the panel's lines take the new colours and its style
    // sheet keeps no old colour; a line added afterwards in any colour,
    // the old accent's value included, is drawn in that colour.
    void panel_colours_follow_an_accent_change() {
        // Read before the accent changes, because afterwards the theme gives the new value.
        const QString old_accent = ui::Theme::hex(ui::Theme::ACCENT);
        ResultPanel panel(QStringLiteral("panel"), QStringLiteral("first"), nullptr);
        QLabel* accent_line = panel.add_line(QStringLiteral("accent"), ui::Theme::FONT, ui::Theme::ACCENT);
        QLabel* text_line = panel.add_line(QStringLiteral("text"), ui::Theme::FONT, ui::Theme::FG);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // A style sheet reaches a label's palette when the label is polished, which Qt normally
        // does just before showing it. Forcing it here makes the colour readable for lines added a
        // moment ago.
        const auto drawn = [](QLabel* l) {
            l->ensurePolished();
            return ui::Theme::hex(l->palette().color(QPalette::WindowText));
        };
        QCOMPARE(drawn(accent_line), old_accent);

        ui::apply_theme_to_widget(&panel, ui::apply_accent(QStringLiteral("#4caf50")));
        QCOMPARE(drawn(accent_line), QStringLiteral("#4caf50"));
        QCOMPARE(drawn(text_line), ui::Theme::hex(ui::Theme::FG));
        // The sheet is lowered first because the theme writes its hex colours in small letters; a
        // leftover in capitals would otherwise go unnoticed.
        QVERIFY2(!panel.styleSheet().toLower().contains(old_accent), qPrintable(panel.styleSheet()));
        QLabel* new_accent = panel.add_line(QStringLiteral("new"), ui::Theme::FONT, ui::Theme::ACCENT);
        QLabel* old_value = panel.add_line(QStringLiteral("old"), ui::Theme::FONT, QColor(old_accent));
        QCOMPARE(drawn(new_accent), QStringLiteral("#4caf50"));
        QCOMPARE(drawn(old_value), old_accent);
        // The accent is global to the process, so the default is put back for the tests that
        // follow.
        ui::Theme::load(json::object());
    }

    void health_check_auto_fix_and_duplicates() {
        Run run;
        AppSession& s = *run.session;
        // Alice and "alice smith" have no keys, which the health check reports and the auto-fix
        // repairs. One name lies inside the other apart from case, which makes the single
        // duplicate pair. Bob has a key and resembles neither.
        run.add("Alice", "", json::array());
        run.add("alice smith", "text", json::array());
        run.add("Bob", "text", {"bob"});
        AdvancedToolsTab tab(s, nullptr);
        tab.findChild<QAction*>(QStringLiteral("health_check"))->trigger();
        QVERIFY(s.status_var().startsWith(QStringLiteral("🏥 Health check complete - 0 errors, ")));
        QVERIFY(tab.health_panel()->texts().contains(QStringLiteral("⚠️ Keys:")));
        QVERIFY(test::click(tab, "autoFixButton"));
        // The missing key is made from the entry's name in small letters: "Alice" becomes "alice".
        QCOMPARE(s.document().entries().at(0)["key"], json::array({"alice"}));
        // The auto-fix refreshes the health panel itself; the check is not triggered again.
        QVERIFY(!tab.health_panel()->texts().contains(QStringLiteral("⚠️ Keys:")));

        QVERIFY(test::click(tab, "findDuplicatesButton"));
        QTRY_VERIFY(
            tab.duplicates_panel()->texts().contains(QStringLiteral("Found 1 potential duplicates:")));
        QCOMPARE(s.status_var(), QStringLiteral("Found 1 potential duplicates"));
        QSignalSpy opened(&s, &AppSession::entry_navigation_requested);
        QTest::mouseClick(find_link<EntryLinkLabel>(tab.duplicates_panel(), QStringLiteral("'alice smith'")),
                          Qt::LeftButton);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().toLongLong(), 1);

        QVERIFY(test::click(tab, "tokenReportButton"));
        QCOMPARE(run.prompts.titles.last(), QStringLiteral("Token Report"));
        // The two entries holding "text" count one token each and the empty Alice none, hence 2.
        QCOMPARE(run.prompts.texts.last(), QStringLiteral("Total: 2 tokens\nLarge entries (>1000t): 0"));
    }

    // Past the first 20 pairs the panel says how many more there are.
    void duplicates_past_those_shown_are_counted() {
        Run run;
        AppSession& s = *run.session;
        // Eight equal names pair up as 8 × 7 / 2 = 28; with 20 shown, 8 are left for the closing
        // line.
        for (int i = 0; i < 8; ++i) run.add("Lyra Vance", "text", json::array());  // 28 pairs
        AdvancedToolsTab tab(s, nullptr);
        QVERIFY(test::click(tab, "findDuplicatesButton"));
        QTRY_VERIFY(
            tab.duplicates_panel()->texts().contains(QStringLiteral("Found 28 potential duplicates:")));
        QVERIFY(tab.duplicates_panel()->texts().contains(QStringLiteral("… and 8 more")));
    }

    // A real crawl's hits are mostly titles inside longer titles: the page
    // crawled twice comes first with how alike it is, and merging it keeps
    // one entry with both sets of keys, the other in the trash, as one undo
    // step.
    void duplicates_rank_the_real_one_first_and_merge_in_place() {
        Run run;
        AppSession& s = *run.session;
        // The Greycoast pair is added first, so entry order alone would list it first. The Lyra
        // pair has to overtake it through its nearly identical text.
        const std::string lyra = "Lyra Vance is a smuggler from the Greycoast who sails the Night Tide.";
        run.add("Greycoast", "A stretch of cliffs and harbours.", {"greycoast"});
        run.add("Greycoast Wars", "Three wars fought over the harbours.", {"greycoast wars"});
        run.add("Lyra Vance", lyra, {"lyra vance"});
        run.add("Lyra", lyra + " She owes the harbour master.", {"lyra", "smuggler"});
        AdvancedToolsTab tab(s, nullptr);
        QVERIFY(test::click(tab, "findDuplicatesButton"));
        QTRY_VERIFY(
            tab.duplicates_panel()->texts().contains(QStringLiteral("Found 2 potential duplicates:")));
        const QStringList shown = tab.duplicates_panel()->texts();
        const auto first_lyra = shown.indexOf(QStringLiteral("'Lyra Vance'"));
        const auto first_grey = shown.indexOf(QStringLiteral("'Greycoast'"));
        // The second half also covers a missing Greycoast: indexOf() gives -1, which cannot exceed
        // an index of 0 or more.
        QVERIFY2(first_lyra >= 0 && first_grey > first_lyra, qPrintable(shown.join(QStringLiteral(" | "))));
        const auto merges =
            tab.duplicates_panel()->findChildren<QPushButton*>(QStringLiteral("mergeDuplicatesButton"));
        QCOMPARE(merges.size(), 2);
        // Confirms that the first button belongs to the Lyra pair before the test presses it.
        QCOMPARE(merges[0]->accessibleName(), QStringLiteral("Merge 'Lyra Vance' and 'Lyra'"));

        // Cancel leaves everything as it was.
        run.prompts.choices = {-1};
        merges[0]->click();
        QCOMPARE(s.document().entries().size(), 4u);
        // The order of the options gives the choice below its meaning: 0 keeps 'Lyra Vance', 1
        // keeps 'Lyra'.
        QCOMPARE(run.prompts.options,
                 QStringList({QStringLiteral("Keep 'Lyra Vance'"), QStringLiteral("Keep 'Lyra'")}));

        // A copy, not a reference: it must still hold the state before the merge when the undo is
        // compared with it.
        const LorebookState before = s.document().lore();
        run.prompts.choices = {1};  // keep 'Lyra', the longer text
        merges[0]->click();
        QCOMPARE(s.document().entries().size(), 3u);
        QVERIFY(!s.document().entries().contains(2));
        // The kept entry's keys come first and the other's are appended. The survivor keeps its
        // uid 3, and uid 2 is gone.
        QCOMPARE(s.document().entries().at(3)["key"], json::array({"lyra", "smuggler", "lyra vance"}));
        QCOMPARE(s.document().trash_bin().size(), 1u);
        QCOMPARE(s.status_var(),
                 QStringLiteral("🔗 Merged 'Lyra Vance' into 'Lyra' ('Lyra Vance' is in the trash)"));
        QCOMPARE(s.document().undo_label(), QStringLiteral("Merge of Lyra and Lyra Vance"));
        // The finder looks again: the merged pair is gone.
        QTRY_VERIFY(
            tab.duplicates_panel()->texts().contains(QStringLiteral("Found 1 potential duplicates:")));

        s.document().undo();
        QVERIFY(s.document().entries().difference_from(before.entries).empty());
        // The trash is empty again too, so moving the entry there belongs to the same undo step as
        // the merge.
        QCOMPARE(s.document().trash_bin().size(), 0u);
        QCOMPARE(s.document().entries().at(2)["key"], json::array({"lyra vance"}));
    }

    void strip_markdown_and_clear_all_can_be_undone() {
        Run run;
        AppSession& s = *run.session;
        run.add("A", "## Title\n**bold** and *it*");
        run.add("B", "plain");
        AdvancedToolsTab tab(s, nullptr);
        // One No is scripted: the first click uses it and changes nothing, the second finds the
        // list empty and gets the default Yes.
        run.prompts.answers = {QMessageBox::No};
        QVERIFY(test::click(tab, "stripMarkdownButton"));
        QCOMPARE(entry_content(s.document().entries().at(0)), std::string("## Title\n**bold** and *it*"));
        QVERIFY(test::click(tab, "stripMarkdownButton"));
        QCOMPARE(entry_content(s.document().entries().at(0)), std::string("Title\nbold and it"));
        QCOMPARE(s.status_var(), QStringLiteral("✅ Markdown stripped"));

        // The question has three outcomes, tried in turn: Cancel keeps everything, No deletes for
        // good, Yes moves the entries to the trash.
        run.prompts.answers = {QMessageBox::Cancel};
        QVERIFY(test::click(tab, "clearAllButton"));
        QCOMPARE(s.document().entries().size(), 2u);
        run.prompts.answers = {QMessageBox::No};
        QVERIFY(test::click(tab, "clearAllButton"));
        QCOMPARE(s.status_var(), QStringLiteral("🗑️ 2 entries permanently deleted"));
        QCOMPARE(s.document().entries().size(), 0u);
        // Deleting for good also restarts the numbering at 0. Undo must therefore bring back the
        // counter along with the entries, or the next new entry would take uid 0 again.
        QCOMPARE(s.document().next_uid(), 0);
        s.document().undo();
        QCOMPARE(s.document().entries().size(), 2u);
        QCOMPARE(s.document().next_uid(), 2);
        QVERIFY(test::click(tab, "clearAllButton"));  // Yes: to the trash
        QCOMPARE(s.document().trash_bin().size(), 2u);
        QCOMPARE(s.status_var(), QStringLiteral("🗑️ 2 entries moved to trash"));
    }

    void link_check_stores_each_status() {
        test::HttpTestServer server([](const test::RecordedRequest& r) {
            test::TestResponse resp;
            // Any path but these two answers 200, so the four links below cover a live page, a
            // missing one and a server error.
            resp.status = r.path == "/gone" ? 404 : r.path == "/broken" ? 500 : 200;
            return resp;
        });
        Run run;
        AppSession& s = *run.session;
        AdvancedToolsTab tab(s, nullptr);
        QVERIFY(test::click(tab, "checkLinksButton"));
        QCOMPARE(s.status_var(), QStringLiteral("⚠ No URLs to check"));
        for (const char* path : {"/fine", "/gone", "/broken", "/also-fine"}) {
            run.add(path, "x");
            // The entry just added holds the uid before next_uid. Indexing a json object creates a
            // key that is absent, so the address can be set in one step.
            s.document().change(QStringLiteral("test edit"), [&](LorebookState& lore) {
                lore.entries.edit(lore.next_uid - 1)->operator[]("_provenance")["source_url"] =
                    server.base_url() + path;
            });
        }
        QVERIFY(test::click(tab, "checkLinksButton"));
        QCOMPARE(s.status_var(), QStringLiteral("⏳ Checking 4 links..."));
        // Four real requests may take longer than the five seconds QTRY_VERIFY allows by default.
        QTRY_VERIFY_WITH_TIMEOUT(!tab.link_check_running(), 20000);
        // The 404 alone counts as dead; the 500 is stored as an error with its code and left out
        // of this number.
        QCOMPARE(s.status_var(), QStringLiteral("✅ 1 dead links found"));
        const char* expected[] = {"ok", "dead", "error:500", "ok"};
        for (Uid uid = 0; uid < 4; ++uid)
            QCOMPARE(s.document().entries().at(uid)["_provenance"]["link_status"].get<std::string>(),
                     std::string(expected[uid]));
    }

    void factory_reset_removes_a_linked_settings_folder_but_not_its_target() {
        Run run;
        const fs::path target = run.home.path() / "elsewhere";
        fs::create_directories(target);
        std::ofstream(target / "keep.txt") << "precious";
        // The folder has to go first, since a link cannot be created where something already
        // exists.
        fs::remove_all(run.home.settings_dir());
        fs::create_directory_symlink(target, run.home.settings_dir());
        AppSession& s = *run.session;
        run.add("A", "x");
        AdvancedToolsTab tab(s, nullptr);
        bool closed = false;
        // Takes the place of closing the program, so the reset can run to its end inside the test
        // and the flag shows whether it asked to close.
        tab.close_program = [&] { closed = true; };
        // The reset asks twice. Here the second No stops it with the link in place; at the next
        // click the list is empty and both questions get Yes.
        run.prompts.answers = {QMessageBox::Yes, QMessageBox::No};
        QVERIFY(test::click(tab, "factoryResetButton"));  // the second question answered No
        QVERIFY(fs::is_symlink(run.home.settings_dir()));
        QVERIFY(!closed);
        QVERIFY(test::click(tab, "factoryResetButton"));
        // symlink_status() looks at the link itself. A plain exists() follows it and would also
        // report false for a link left dangling.
        QVERIFY(!fs::exists(fs::symlink_status(run.home.settings_dir())));
        // The file behind the link is still there, so the reset removed the link without following
        // it.
        QVERIFY(fs::exists(target / "keep.txt"));
        QCOMPARE(s.document().entries().size(), 0u);
        QCOMPARE(run.prompts.titles.last(), QStringLiteral("Reset Complete"));
        QVERIFY(closed);
    }

    // Lets background work finish before the application object is torn down.
    void cleanupTestCase() { wait_for_workers(); }
};

QTEST_MAIN(AnalysisTabsTest)
#include "analysis_tabs_test.moc"
