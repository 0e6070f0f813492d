// The Discover tab against a local wiki: discovery with paging, filters and
// ticks, the crawl with one and four workers, Stop, the preview, the
// reminder's buttons, and refused input.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTreeView>
#include <QtTest>

#include "app/common/async.h"
#include "app/session/app_session.h"
#include "app/tabs/advanced_tools/advanced_tools_tab.h"
#include "app/tabs/discover/crawl_failure_list.h"
#include "app/tabs/discover/discover_tab.h"
#include "app/tabs/discover/page_list_model.h"
#include "app/tabs/discover/post_crawl_reminder.h"
#include "app/tabs/user/user_tab.h"
#include "core/config/profile_manager.h"
#include "core/crawler/http_access.h"
#include "core/editor/entry_ops.h"
#include "core/helpers/logs.h"
#include "core/util/utf8.h"
#include "gui/user_input.h"
#include "support/local_wiki.h"
#include "support/temp_home.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/filter_search_bar.h"
#include "widgets/flat_button.h"
#include "widgets/flat_entry.h"
#include "widgets/theme.h"
#include "widgets/themed_progress_bar.h"

using namespace tw;
using namespace tw::app;
using test::LocalWiki;

namespace {

struct Run {
    test::TempHome home;
    ProfileManager pm{home.settings_dir()};
    QStringList told;
    int choice = 0;  // what a choice takes: 0 skip, 1 update, 2 add all, -1 cancel
    std::unique_ptr<AppSession> session;
    Run() {
        AppPrompts p;
        p.tell = [this](QWidget*, const QString& title, const QString& text, QMessageBox::Icon) {
            told << title + "|" + text;
        };
        p.choose = [this](QWidget*, const QString& title, const QString& text, const QStringList&) {
            told << title + "|" + text;
            return choice;
        };
        session = std::make_unique<AppSession>("ephemeral", std::nullopt, pm, p);
    }
};

// The titles of the list's rows, in order.
QStringList row_titles(const DiscoverTab& tab) {
    QStringList out;
    for (std::size_t i : tab.page_model()->rows())
        out << QString::fromStdString(tab.discovered_pages()[i].title);
    return out;
}

// Gives -1 for a page the list does not show at the moment.
int row_of(const DiscoverTab& tab, const QString& title) { return row_titles(tab).indexOf(title); }

void discover(DiscoverTab& tab, const QString& address) {
    tab.address_field()->set_value(address);
    tab.discover_pages();
    QTRY_VERIFY_WITH_TIMEOUT(!tab.busy(), 20000);
}

// Expects a crawl that really starts; refused ones are tested by calling `crawl_selected`
// directly. `isVisibleTo` tells whether the bar would show if the tab did, which works for tabs
// that are never put on screen.
void crawl(DiscoverTab& tab) {
    tab.crawl_selected();
    QVERIFY(tab.busy());
    QVERIFY(tab.progress_bar()->isVisibleTo(&tab));
    QTRY_VERIFY_WITH_TIMEOUT(!tab.busy(), 30000);
    QVERIFY(!tab.progress_bar()->isVisibleTo(&tab));
}

std::vector<std::string> entry_names(const AppSession& s) {
    std::vector<std::string> out;
    for (Uid uid : s.document().entries().uids()) out.push_back(s.document().entries().at(uid)["comment"]);
    return out;
}

// The rows of the failure list, or none while it is hidden.
QStringList failure_rows(const DiscoverTab& tab) {
    QStringList out;
    if (!tab.failure_list()->isVisibleTo(&tab)) return out;
    QListWidget* list = tab.failure_list()->list();
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// The wiki's own page order, which is the order the crawl makes entries in. The list on screen is
// sorted by name instead, so the two must not be mixed up.
const QStringList ALL_TITLES = {
    "Captain Ysolde (character)", "Greywater City", "Tide Sword",      "Gull Guild",
    "Battle of the Shoals",       "Broken Lamp",    "Tiny Stub",       "Long Chronicle",
    "Oren Vale the Villain",      "Driftwood",      "Reedholm Village"};

}  // namespace

class DiscoverTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        ui::Theme::load(json::object());
        // Discovery pauses a second between listing pages; not here.
        crawler::set_pause_hook([](double) {});
    }
    void cleanup() { wait_for_workers(); }
    // The hook belongs to the whole program, not to one tab; it is set once before the first test
    // and taken out after the last.
    void cleanupTestCase() { crawler::set_pause_hook({}); }

    // Two listing pages and a subcategory make one list, every page ticked;
    // the character filter, All, None and a click narrow the ticks.
    void discovers_a_category_then_filters_and_ticks() {
        Run run;
        LocalWiki wiki;
        DiscoverTab tab(*run.session, nullptr);
        discover(tab, QString::fromStdString(wiki.category_url()));
        QCOMPARE(run.session->status_var(), QStringLiteral("✅ Found 11 pages (6 auto-tagged)"));
        QCOMPARE(tab.count_label()->text(), QStringLiteral("(11/11)"));
        QStringList sorted = ALL_TITLES;
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
        QCOMPARE(row_titles(tab), sorted);
        QCOMPARE(run.session->_last_wiki_base.value_or(""), wiki.root());

        QVERIFY(test::choose_in_menu(tab.search_bar(), QStringLiteral("👤 Characters")));
        QCOMPARE(row_titles(tab), (QStringList{"Captain Ysolde (character)", "Oren Vale the Villain"}));
        QCOMPARE(tab.page_model()->index(0, 1).data().toString(), QStringLiteral("👤"));
        QVERIFY(test::click(tab, "discoverSelectNone"));
        QVERIFY(test::click(tab, "discoverSelectAll"));  // ticks the shown pages only
        QCOMPARE(tab.count_label()->text(), QStringLiteral("(2/11)"));

        // A click on a row's tick flips it; a click on its title only
        // selects the page for its preview and keeps the tick.
        QVERIFY(test::choose_in_menu(tab.search_bar(), QStringLiteral("All")));
        tab.resize(900, 600);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QVERIFY(test::type_into(tab.search_bar()->search_field(), QStringLiteral("shoals")));
        QCOMPARE(row_titles(tab), QStringList{"Battle of the Shoals"});
        QTreeView* view = tab.page_view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(tab.page_model()->index(0, 2)).center());
        QCOMPARE(tab.count_label()->text(), QStringLiteral("(2/11)"));
        QCOMPARE(tab.page_model()->index(0, 0).data().toString(), QStringLiteral("☐"));
        QCOMPARE(view->currentIndex().row(), 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(tab.page_model()->index(0, 0)).center());
        QCOMPARE(tab.count_label()->text(), QStringLiteral("(3/11)"));
        QCOMPARE(tab.page_model()->index(0, 0).data().toString(), QStringLiteral("☑"));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(tab.page_model()->index(0, 2)).center());
        QCOMPARE(tab.page_model()->index(0, 0).data().toString(), QStringLiteral("☑"));

        // Delete drops every ticked page, shown or not.
        QVERIFY(test::click(tab, "discoverDeletePages"));
        QCOMPARE(run.session->status_var(), QStringLiteral("🗑️ Removed 3 pages"));
        QCOMPARE(tab.count_label()->text(), QStringLiteral("(0/8)"));
    }

    // Every ticked page crawled into an entry in page order: one fails (no
    // text), one is below the minimum length, the long one is cut. Four
    // workers give the same entries after them.
    void crawls_with_one_and_four_workers() {
        Run run;
        LocalWiki wiki;
        DiscoverTab tab(*run.session, nullptr);
        QSignalSpy tabs(run.session.get(), &AppSession::tab_requested);
        discover(tab, QString::fromStdString(wiki.category_url()));
        tab.delay_scale()->setValue(tab.delay_scale()->minimum());
        crawl(tab);
        QCOMPARE(run.session->status_var(),
                 QStringLiteral("⚠ Crawled 9/11 pages (1 failed — see the list below) (1 skipped)"));
        QCOMPARE(tab.crawl_status()->text(), QStringLiteral("Done!"));
        QCOMPARE(failure_rows(tab), QStringList{"Broken Lamp — HTTP 404 Not Found"});
        std::vector<std::string> expected;
        for (const QString& t : ALL_TITLES)
            if (t != "Broken Lamp" && t != "Tiny Stub") expected.push_back(t.toStdString());
        QCOMPARE(entry_names(*run.session), expected);
        const json& first = run.session->document().entries().at(0);
        QCOMPARE(first["key"], json::array({"captain ysolde (character)"}));
        QCOMPARE(first["_internal_tags"], json::array({"character"}));
        QCOMPARE(first["_provenance"]["extraction_method"].get<std::string>(), std::string("mediawiki"));
        const json& chronicle = run.session->document().entries().at(5);
        QCOMPARE(chronicle["comment"].get<std::string>(), std::string("Long Chronicle"));
        QCOMPARE(codepoint_count(chronicle["content"].get<std::string>()), std::size_t(10000));
        QCOMPARE(run.session->entry_count_var(), QStringLiteral("9 entries"));
        QCOMPARE(run.session->document().undo_depth(), 1u);

        // The reminder: "Review in Editor" asks for the Editor tab.
        QVERIFY(tab.reminder() && tab.reminder()->isVisible());
        QTest::mousePress(tab.reminder()->review_button(), Qt::LeftButton);
        QCOMPARE(tabs.count(), 1);
        QCOMPARE(tabs.last().at(0).toString(), QStringLiteral("editor"));

        tab.parallel_box()->setChecked(true);
        tab.workers_spin()->setValue(4);
        run.choice = 2;  // the pages crawled before: add them all again
        crawl(tab);
        QCOMPARE(run.session->status_var(),
                 QStringLiteral("⚠ Crawled 9/11 pages ⚡ (1 failed — see the list below) (1 skipped)"));
        auto twice = expected;
        twice.insert(twice.end(), expected.begin(), expected.end());
        QCOMPARE(entry_names(*run.session), twice);
        QCOMPARE(run.session->document().entries().uids().back(), Uid(17));

        // "Crawl More" with "Don't remind me again": the field is emptied and
        // the next crawl shows no reminder.
        QVERIFY(tab.reminder() && tab.reminder()->isVisible());
        tab.reminder()->dont_remind_box()->setChecked(true);
        QTest::mousePress(tab.reminder()->crawl_more_button(), Qt::LeftButton);
        QCOMPARE(run.session->status_var(), QStringLiteral("🔗 Paste another URL to crawl more pages"));
        QVERIFY(tab.address_field()->get_value().isEmpty());
        QTRY_VERIFY(!tab.reminder());
        tab.address_field()->set_value(QString::fromStdString(wiki.category_url()));
        crawl(tab);
        QVERIFY(!tab.reminder());
    }

    // A second crawl of the same pages asks first: skipping them is the
    // default, crawling them again updates their entries instead of adding.
    void a_second_crawl_of_the_same_pages_asks_and_skips_by_default() {
        Run run;
        LocalWiki wiki;
        run.session->_crawl_reminder_off = true;
        DiscoverTab tab(*run.session, nullptr);
        discover(tab, QString::fromStdString(wiki.category_url()));
        tab.delay_scale()->setValue(tab.delay_scale()->minimum());
        crawl(tab);
        const std::size_t first = run.session->document().entries().size();
        QCOMPARE(first, 9u);

        tab.crawl_selected();  // skip: only the two pages that gave no entry are tried again
        QTRY_VERIFY_WITH_TIMEOUT(!tab.busy(), 30000);
        QCOMPARE(run.told.last(),
                 QStringLiteral("Already in the Lorebook|2 new, 9 already in the lorebook.\n\nWhat should "
                                "happen to the pages crawled before?"));
        QCOMPARE(run.session->document().entries().size(), first);

        // Crawl again and update: no new entries; an entry edited since gets
        // the page's text back, with a history version.
        run.session->document().change(QStringLiteral("Edit"), [](LorebookState& lore) {
            (*lore.entries.edit(1))["content"] = "Edited by hand.";
        });
        run.choice = 1;
        crawl(tab);
        QCOMPARE(run.session->document().entries().size(), first);
        QVERIFY(run.session->status_var().contains(QStringLiteral("(9 updated)")));
        QVERIFY(run.session->document().entries().at(1)["content"] != json("Edited by hand."));
        QCOMPARE(entry_versions(run.session->document().lore(), 1).size(), 1u);
    }

    // A crawl in which every page failed congratulates nobody: no check
    // mark, no "pages crawled" reminder.
    void a_crawl_that_added_nothing_says_so() {
        Run run;
        LocalWiki wiki({2, 500, 0, nullptr});
        DiscoverTab tab(*run.session, nullptr);
        discover(tab, QString::fromStdString(wiki.category_url()));
        tab.delay_scale()->setValue(tab.delay_scale()->minimum());
        wiki.set_unavailable({"Page 00001", "Page 00002"});
        crawl(tab);
        QCOMPARE(run.session->status_var(),
                 QStringLiteral("❌ Crawled 0/2 pages (2 failed — see the list below)"));
        QVERIFY(!tab.reminder());
        QVERIFY(run.session->document().entries().empty());
    }

    // Two of five pages answer 503: both are listed with their reason and
    // logged as warnings; once the wiki is healthy, the retry (by the
    // keyboard) adds their two entries once, the list goes, and one undo
    // takes back the retry alone.
    void failed_pages_are_listed_and_retried() {
        Run run;
        auto hold = std::make_shared<std::atomic<bool>>(false);
        LocalWiki wiki({5, 500, 0, hold});
        run.session->_crawl_reminder_off = true;
        DiscoverTab tab(*run.session, nullptr);
        tab.resize(900, 700);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        discover(tab, QString::fromStdString(wiki.category_url()));
        QCOMPARE(tab.count_label()->text(), QStringLiteral("(5/5)"));
        tab.delay_scale()->setValue(tab.delay_scale()->minimum());
        QVERIFY(!tab.failure_list()->isVisible());
        wiki.set_unavailable({"Page 00002", "Page 00004"});
        const std::size_t logged = STATUS_LOG().records().size();
        crawl(tab);
        QCOMPARE(run.session->status_var(),
                 QStringLiteral("⚠ Crawled 3/5 pages (2 failed — see the list below)"));
        QCOMPARE(failure_rows(tab), (QStringList{"Page 00002 — HTTP 503 Service Unavailable",
                                                 "Page 00004 — HTTP 503 Service Unavailable"}));
        QPushButton* retry = tab.failure_list()->retry_button();
        QCOMPARE(retry->text(), QStringLiteral("🔁 Retry failed pages (2)"));
        QCOMPARE(retry->accessibleName(), QStringLiteral("Retry failed pages (2)"));
        QVERIFY(!tab.failure_list()->list()->accessibleName().isEmpty());
        QStringList warnings;
        const auto records = STATUS_LOG().records();
        for (std::size_t i = logged; i < records.size(); ++i)
            if (records[i].level == "warn") warnings << QString::fromStdString(records[i].message);
        const QString root = QString::fromStdString(wiki.root());
        QCOMPARE(
            warnings,
            (QStringList{
                "Crawl failed: Page 00002 (" + root + "/wiki/Page_00002): HTTP 503 Service Unavailable",
                "Crawl failed: Page 00004 (" + root + "/wiki/Page_00004): HTTP 503 Service Unavailable"}));
        QCOMPARE(entry_names(*run.session),
                 (std::vector<std::string>{"Page 00001", "Page 00003", "Page 00005"}));
        const auto first_crawl = run.session->document().entries().uids();

        // The list, then the button, by the keyboard.
        wiki.set_unavailable({});
        tab.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tab));
        tab.failure_list()->list()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tab.failure_list()->list(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), retry);
        const QPoint place = retry->mapTo(&tab, QPoint(0, 0));
        hold->store(true);  // the pages wait until the checks below are done
        QTest::keyClick(retry, Qt::Key_Space);
        QVERIFY(tab.busy());
        // While the retry runs, its rows and the button stay where they are.
        QTRY_VERIFY(tab.progress_bar()->isVisible());
        QCOMPARE(failure_rows(tab).size(), 2);
        QCOMPARE(retry->mapTo(&tab, QPoint(0, 0)), place);
        QVERIFY(!retry->isEnabled());
        hold->store(false);
        QTRY_VERIFY_WITH_TIMEOUT(!tab.busy(), 30000);
        QCOMPARE(run.session->status_var(), QStringLiteral("✅ Crawled 2/2 pages"));
        QVERIFY(failure_rows(tab).isEmpty());
        QVERIFY(!tab.failure_list()->isVisible());
        auto names = entry_names(*run.session);
        QCOMPARE(names, (std::vector<std::string>{"Page 00001", "Page 00003", "Page 00005", "Page 00002",
                                                  "Page 00004"}));

        // One undo takes back the retry's two entries and nothing else.
        QCOMPARE(run.session->document().undo_label(), QStringLiteral("Retry of 2 failed pages"));
        QVERIFY(run.session->document().undo());
        QCOMPARE(run.session->document().entries().uids(), first_crawl);
    }

    // A retry that fails again keeps the rows that failed again, with their
    // new reason, and drops the ones that came through.
    void a_retry_keeps_only_the_pages_that_failed_again() {
        Run run;
        LocalWiki wiki({4, 500, 0});
        run.session->_crawl_reminder_off = true;
        DiscoverTab tab(*run.session, nullptr);
        discover(tab, QString::fromStdString(wiki.category_url()));
        tab.delay_scale()->setValue(tab.delay_scale()->minimum());
        tab.parallel_box()->setChecked(true);
        wiki.set_unavailable({"Page 00001", "Page 00003", "Page 00004"});
        crawl(tab);
        QCOMPARE(failure_rows(tab).size(), 3);

        wiki.set_unavailable({"Page 00003"});
        QVERIFY(test::click(tab, "discoverRetryFailed"));
        QTRY_VERIFY_WITH_TIMEOUT(!tab.busy(), 30000);
        QCOMPARE(run.session->status_var(),
                 QStringLiteral("⚠ Crawled 2/3 pages ⚡ (1 failed — see the list below)"));
        QCOMPARE(failure_rows(tab), QStringList{"Page 00003 — HTTP 503 Service Unavailable"});
        QCOMPARE(tab.failure_list()->retry_button()->text(), QStringLiteral("🔁 Retry failed pages (1)"));
        QCOMPARE(run.session->document().entries().size(), 3u);
    }

    // Discovery says when it stops at its limit, and how many pages the
    // category holds; one that lists everything says nothing of a limit.
    void discovery_says_when_it_stops_at_max_pages() {
        Run run;
        LocalWiki wiki({169, 50, 0});
        DiscoverTab tab(*run.session, nullptr);
        tab.max_pages_spin()->setValue(100);
        discover(tab, QString::fromStdString(wiki.category_url()));
        QCOMPARE(run.session->status_var(), QStringLiteral("✅ Found 100 of 169 pages (Max pages: 100)"));
        QCOMPARE(tab.count_label()->text(), QStringLiteral("(100/100)"));
        tab.max_pages_spin()->setValue(500);
        discover(tab, QString::fromStdString(wiki.category_url()));
        QCOMPARE(run.session->status_var(), QStringLiteral("✅ Found 169 pages"));
    }

    // An address that cannot be reached says so and why, never that it
    // holds no pages.
    void an_unreachable_address_says_why() {
        Run run;
        std::string url;
        {
            LocalWiki gone;  // a port that was just closed
            url = gone.category_url();
        }
        DiscoverTab tab(*run.session, nullptr);
        discover(tab, QString::fromStdString(url));
        const QString status = run.session->status_var();
        QVERIFY2(status.startsWith(QStringLiteral("❌ Could not reach 127.0.0.1:")), qPrintable(status));
        QVERIFY2(status.contains(QStringLiteral("connect")), qPrintable(status));
    }

    // Stop ends the crawl: the entries of the pages already fetched are
    // kept (they joined the lorebook as they came), the status counts them,
    // and a second run meanwhile is refused.
    void stop_keeps_the_pages_crawled_so_far() {
        Run run;
        LocalWiki wiki({40, 500, 100});
        DiscoverTab tab(*run.session, nullptr);
        discover(tab, QString::fromStdString(wiki.category_url()));
        QCOMPARE(tab.count_label()->text(), QStringLiteral("(40/40)"));
        tab.delay_scale()->setValue(tab.delay_scale()->minimum());
        tab.crawl_selected();
        QTRY_VERIFY_WITH_TIMEOUT(wiki.page_requests() >= 3, 20000);
        tab.crawl_selected();
        QVERIFY(run.session->status_var().startsWith(
            QStringLiteral("⚠ A discovery or crawl is already running")));
        tab.discover_pages();
        QVERIFY(run.session->status_var().startsWith(
            QStringLiteral("⚠ A discovery or crawl is already running")));
        QTRY_VERIFY(tab.progress_bar()->progress() > 0.0);
        // The pages crawled so far are in the lorebook while the crawl runs.
        QTRY_VERIFY_WITH_TIMEOUT(!run.session->document().entries().empty(), 20000);
        QVERIFY(tab.busy());
        tab.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!tab.busy(), 20000);
        const int kept = static_cast<int>(run.session->document().entries().size());
        QVERIFY2(kept >= 2 && kept < 40, qPrintable(QString::number(kept)));
        QCOMPARE(run.session->status_var(),
                 QStringLiteral("⏹ Crawl stopped: %1 crawled, 0 failed, 0 skipped").arg(kept));
        // They came one by one and are one undo step.
        QCOMPARE(run.session->document().undo_depth(), 1u);
        QCOMPARE(run.session->document().entries().at(0)["comment"].get<std::string>(),
                 std::string("Page 00001"));
        QCOMPARE(run.session->document().entries().at(kept - 1)["comment"].get<std::string>(),
                 QString::asprintf("Page %05d", kept).toStdString());
        QVERIFY(!tab.reminder());
    }

    // The preview: a long page ends in the truncation line; a newer
    // selection wins over an answer still on its way.
    void preview_shows_the_newest_selection_and_cuts_long_pages() {
        Run run;
        LocalWiki wiki({0, 500, 300});  // page texts come after 0.3 s
        DiscoverTab tab(*run.session, nullptr);
        discover(tab, QString::fromStdString(wiki.category_url()));
        QTreeView* view = tab.page_view();
        view->setCurrentIndex(tab.page_model()->index(row_of(tab, "Long Chronicle"), 0));
        QTRY_COMPARE_WITH_TIMEOUT(tab.preview_title()->text(), QStringLiteral("📄 Long Chronicle"), 10000);
        const QString text = tab.preview()->get();
        QVERIFY(text.endsWith(QStringLiteral("\n\n--- Preview truncated (61,600 chars total) ---")));

        view->setCurrentIndex(tab.page_model()->index(row_of(tab, "Driftwood"), 0));
        QTRY_COMPARE(tab.preview()->get(), QStringLiteral("Loading..."));
        view->setCurrentIndex(tab.page_model()->index(row_of(tab, "Gull Guild"), 0));
        QTRY_COMPARE_WITH_TIMEOUT(tab.preview_title()->text(), QStringLiteral("📄 Gull Guild"), 10000);
        wait_for_workers();
        QCoreApplication::processEvents();
        QCOMPARE(tab.preview_title()->text(), QStringLiteral("📄 Gull Guild"));
        QVERIFY(tab.preview()->get().startsWith(QStringLiteral("The Gull Guild is")));

        view->setCurrentIndex(tab.page_model()->index(row_of(tab, "Broken Lamp"), 0));
        QTRY_COMPARE_WITH_TIMEOUT(tab.preview_title()->text(), QStringLiteral("❌ Broken Lamp"), 10000);
        QCOMPARE(tab.preview()->get(), QStringLiteral("Could not load preview"));

        // The User tab's switch turns the live preview off.
        UserTab user(*run.session, nullptr);
        auto* live = user.findChild<QCheckBox*>(QStringLiteral("livePreviewBox"));
        QVERIFY(live && live->isChecked());
        live->click();
        QVERIFY(!run.session->live_preview_var);
        view->setCurrentIndex(tab.page_model()->index(row_of(tab, "Driftwood"), 0));
        QCOMPARE(tab.preview()->get(), QStringLiteral("(Live preview disabled - use 🌐 Open in Browser)"));

        // A new list takes the old list's page out of the preview.
        discover(tab, QString::fromStdString(wiki.category_url()));
        QCOMPARE(tab.preview_title()->text(), QStringLiteral("Select a page"));
        QCOMPARE(tab.preview()->get(), QString());
    }

    // The Tools tab's crawl filters reach the crawl through the session.
    void the_tools_tab_filters_apply_to_the_crawl() {
        Run run;
        LocalWiki wiki;
        AdvancedToolsTab tools(*run.session, nullptr);
        tools.min_chars_var->setText(QStringLiteral("5"));
        tools.skip_keywords_entry->set_value(QStringLiteral("RAIDERS"));
        DiscoverTab tab(*run.session, nullptr);
        discover(tab, QString::fromStdString(wiki.category_url()));
        QCOMPARE(run.session->crawl_filters.min_chars, std::string("5"));
        QCOMPARE(run.session->crawl_filters.skip_keywords, std::string("RAIDERS"));
        run.session->crawl_filters.exclude_pattern = "^(Driftwood|Long)";
        run.session->_crawl_reminder_off = true;
        tab.delay_scale()->setValue(tab.delay_scale()->minimum());
        tab.parallel_box()->setChecked(true);
        crawl(tab);
        // Excluded: Driftwood, Long Chronicle; skipped for "raiders": the
        // battle and the smuggler; "A stub." passes a minimum of 5.
        QCOMPARE(run.session->status_var(),
                 QStringLiteral("⚠ Crawled 6/9 pages ⚡ (1 failed — see the list below) (4 skipped)"));
    }

    void refuses_bad_addresses_and_says_when_nothing_is_found() {
        Run run;
        LocalWiki wiki;
        DiscoverTab tab(*run.session, nullptr);
        struct Case {
            QString address, status;
        };
        for (const auto& c :
             {Case{"", "⚠ Enter a URL"},
              Case{"ftp://example.org/wiki/Category:X", "⚠ Only http:// and https:// addresses can be read"},
              Case{"Category:Greycoast",
                   "⚠ Enter a full URL (e.g. https://yourwiki.fandom.com/wiki/Category:Characters)"},
              Case{"javascript:alert(1)",
                   "⚠ Enter a full URL (e.g. https://yourwiki.fandom.com/wiki/Category:Characters)"}}) {
            tab.address_field()->set_value(c.address);
            tab.discover_pages();
            QCOMPARE(run.session->status_var(), c.status);
            QVERIFY(!tab.busy());
        }
        tab.crawl_selected();
        QCOMPARE(run.session->status_var(), QStringLiteral("⚠ No pages selected"));
        QVERIFY(test::click(tab, "discoverCostButton"));
        QCOMPARE(run.session->status_var(), QStringLiteral("⚠ Select pages first to estimate cost"));

        discover(tab, QString::fromStdString(wiki.root() + "/wiki/Category:Empty"));
        QCOMPARE(run.session->status_var(), QStringLiteral("⚠ No pages found at that address"));
        // A bare title now completes against the wiki's root.
        discover(tab, QStringLiteral("Category:Greycoast"));
        QCOMPARE(tab.address_field()->get_value(), QString::fromStdString(wiki.category_url()));
        QCOMPARE(tab.count_label()->text(), QStringLiteral("(11/11)"));

        QVERIFY(test::click(tab, "discoverCostButton"));
        QCOMPARE(run.told.last(),
                 QStringLiteral("Cost Estimate|📊 Cost Estimate for 11 pages:\n\nModel: gpt-4.1-mini\n"
                                "Input tokens: ~44,000\nOutput tokens: ~5,500\n\n"
                                "💰 Estimated cost: $0.0264\n\n"
                                "(This is a rough estimate. Actual costs may vary.)"));
        QCOMPARE(tab.cost_label()->text(), QStringLiteral("~$0.0264"));

        run.session->_toggle_safe_mode(true);
        tab.crawl_selected();
        QCOMPARE(run.session->status_var(), QStringLiteral("🛡️ Crawl blocked - Safe Mode is ON"));
    }
};

QTEST_MAIN(DiscoverTabTest)
#include "discover_tab_test.moc"
