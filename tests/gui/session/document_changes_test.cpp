// Every kind of change to the lorebook made while a crawl runs, each one an
// undo step of its own: undoing them one by one gives back, step by step, the
// book as it was before each change, and the crawl's step, taken when its
// pages joined the book, takes back the crawl alone.
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "../shell/shell_run.h"
#include "../tabs/editor/editor_test_run.h"
#include "app/common/async.h"
#include "app/session/app_session.h"
#include "app/tabs/advanced_tools/advanced_tools_tab.h"
#include "app/tabs/discover/discover_tab.h"
#include "app/tabs/editor/editor_list_model.h"
#include "app/tabs/editor/editor_tab.h"
#include "app/tabs/import/import_tab.h"
#include "core/crawler/http_access.h"
#include "gui/user_input.h"
#include "support/local_wiki.h"
#include "support/test_data.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/flat_entry.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;

namespace {

// The book a step left: what its undo must give back.
struct Kept {
    QString label;
    LorebookState state;
};

bool same(const LorebookState& a, const LorebookState& b) {
    return a.entries == b.entries && a.next_uid == b.next_uid && a.trash_bin == b.trash_bin &&
           a.entry_history == b.entry_history;
}

std::string words(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "word ";
    return out;
}

}  // namespace

class DocumentChangesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        ui::Theme::load(json::object());
        crawler::set_pause_hook([](double) {});
    }
    void cleanupTestCase() {
        wait_for_workers();
        crawler::set_pause_hook({});
    }

    void each_change_made_during_a_crawl_is_undone_by_its_own_step() {
        test::HttpTestServer ai([](const test::RecordedRequest&) {
            test::TestResponse r;
            r.body = test::openai_answer("Short and sweet.");
            return r;
        });
        auto hold = std::make_shared<std::atomic<bool>>(false);
        test::LocalWiki wiki({4, 500, 0, hold});
        test::EditorRun run;
        AppSession& s = *run.session;
        LoreDocument& doc = s.document();
        test::use_server(s, ai);
        s._crawl_reminder_off = true;
        EditorTab editor(s, nullptr);
        DiscoverTab discover(s, nullptr);
        ImportTab import(s, nullptr);
        AdvancedToolsTab tools(s, nullptr);

        test::add_named(s, "Mara", "Smith.");
        test::add_named(s, "Lyra", "Ranger.");
        test::add_named(s, "Oren", "Villain.");
        const Uid iron = test::add_named(s, "Iron Duke", words(900));
        std::vector<Kept> kept;
        auto step = [&](const QString& label) {
            QCOMPARE(doc.undo_label(), label);
            kept.push_back({label, doc.lore()});
        };
        kept.push_back({QString(), doc.lore()});

        // The crawl starts and waits for the wiki.
        discover.address_field()->set_value(QString::fromStdString(wiki.category_url()));
        discover.discover_pages();
        QTRY_VERIFY_WITH_TIMEOUT(!discover.busy(), 20000);
        hold->store(true);
        discover.crawl_selected();
        QVERIFY(discover.busy());
        const std::size_t before_crawl = doc.undo_depth();
        QCOMPARE(before_crawl, 4u);  // starting it took no step

        // An edit in the editor.
        editor.select_rows({editor.list_model()->row_of(1)});
        editor.content_box()->set(QStringLiteral("Ranger of the coast."));
        editor.save_current_entry();
        step(QStringLiteral("Edit of Lyra"));
        // A delete to the trash.
        run.prompts.answer = QMessageBox::Yes;
        editor.select_rows({editor.list_model()->row_of(2)});
        editor.delete_entry();
        step(QStringLiteral("Delete of Oren"));
        // An import read on a worker.
        run.prompts.picks << QString::fromStdString(
            (test::fixtures_dir() / "lorebooks/world_current.json").string());
        QSignalSpy imported(&import, &ImportTab::import_finished);
        QVERIFY(test::press(&import, QStringLiteral("📚 Lorebook")));
        QVERIFY(imported.wait(10000));
        step(QStringLiteral("Import of world_current.json"));
        // An AI result that arrives from the provider.
        s.current_edit_uid = iron;
        QVERIFY(test::press(&tools, QStringLiteral("📏 Normalize Length")));
        QTRY_COMPARE(s.status_var(), QStringLiteral("✅ 900→3 words"));
        step(QStringLiteral("Length normalisation"));
        // A batch over two rows.
        editor.select_rows({0, 1});
        QVERIFY(test::click(editor, "editorBatchDisable"));
        step(QStringLiteral("Disable of 2 entries"));
        // Two duplicates merged from the Tools tab (the first kept).
        run.prompts.choice = 0;
        tools._merge_duplicates(0, iron);
        step(QStringLiteral("Merge of Mara and Iron Duke"));
        QVERIFY(discover.busy());

        // The crawl lands: its pages join the book as one step.
        hold->store(false);
        QTRY_VERIFY_WITH_TIMEOUT(!discover.busy(), 20000);
        step(QStringLiteral("Crawl of 4 pages"));
        QCOMPARE(doc.entries().size(), 4u - 1u + 3u - 1u + 4u);
        QCOMPARE(doc.undo_depth(), before_crawl + 7);

        // Each undo takes back its own step, newest first, and nothing else.
        for (std::size_t i = kept.size() - 1; i > 0; --i) {
            QCOMPARE(doc.undo_label(), kept[i].label);
            QVERIFY(doc.undo());
            QVERIFY2(same(doc.lore(), kept[i - 1].state), qPrintable(kept[i].label));
            QCOMPARE(s.entry_count_var(), QStringLiteral("%1 entries").arg(doc.entries().size()));
        }
        QCOMPARE(editor.list_model()->rowCount(), 4);
        // And redo makes them again, in order.
        for (std::size_t i = 1; i < kept.size(); ++i) {
            QCOMPARE(doc.redo_label(), kept[i].label);
            QVERIFY(doc.redo());
            QVERIFY2(same(doc.lore(), kept[i].state), qPrintable(kept[i].label));
        }
        QCOMPARE(editor.list_model()->rowCount(), static_cast<int>(doc.entries().size()));
    }

    // Undo reaches the lorebook wherever the focus is: after an edit and a
    // delete, Ctrl+Z pressed in the emptied content box brings the entry
    // back, and the editor's undo button names the step it takes back.
    void ctrl_z_in_an_emptied_field_undoes_the_delete() {
        test::ShellRun run;
        run.sp.answer = QMessageBox::Yes;
        TomewrightApp& app = run.open();
        app.show();
        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        app.switch_tab("editor");
        QTest::qWait(150);  // the window binds its text fields 100 ms after start
        auto* editor = app.findChild<EditorTab*>();
        QVERIFY(editor);
        test::add_named(app.session(), "Arya Stark", "A girl of the north.");
        editor->select_rows({0});
        QPlainTextEdit* box = editor->content_box()->text();
        box->setFocus();
        box->moveCursor(QTextCursor::End);
        QTest::keyClicks(box, " Fierce.");
        editor->save_current_entry();
        editor->delete_entry();
        QVERIFY(app.session().document().entries().empty());
        auto* undo = app.findChild<QWidget*>(QStringLiteral("editorUndoButton"));
        QVERIFY(undo && undo->isVisible());
        QCOMPARE(undo->accessibleName(), QStringLiteral("↩ Undo delete of Arya Stark"));

        QVERIFY(box->hasFocus());
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(app.session().document().entries().size(), 1u);
        QCOMPARE(app.session().document().entries().at(0)["content"], "A girl of the north. Fierce.");
        QCOMPARE(undo->accessibleName(), QStringLiteral("↩ Undo edit of Arya Stark"));
        // The button takes back the next step, the edit.
        QTest::mouseClick(undo, Qt::LeftButton);
        QCOMPARE(app.session().document().entries().at(0)["content"], "A girl of the north.");
        app.session().document().set_project_modified(false);
    }

    // A change that changes nothing is no step and no modified mark, and the
    // views hear only of real changes, each with the uids it touched.
    void only_real_changes_are_steps_and_views_hear_what_changed() {
        test::EditorRun run;
        AppSession& s = *run.session;
        LoreDocument& doc = s.document();
        QSignalSpy changed(&doc, &LoreDocument::changed);
        doc.change(QStringLiteral("Nothing"), [](LorebookState& lore) { (void)lore.entries.edit(0); });
        QCOMPARE(doc.undo_depth(), 0u);
        QVERIFY(!doc.project_modified());
        QCOMPARE(changed.count(), 0);

        const Uid a = test::add_named(s, "A", "x");
        const Uid b = test::add_named(s, "B", "y");
        QVERIFY(doc.project_modified());
        LoreChange last;
        connect(&doc, &LoreDocument::changed, this, [&](const LoreChange& c) { last = c; });
        doc.change(QStringLiteral("Edit"),
                   [&](LorebookState& lore) { (*lore.entries.edit(b))["content"] = "z"; });
        QCOMPARE(last.kind, LoreChange::Kind::Edit);
        QCOMPARE(last.diff.entries.changed, std::vector<Uid>{b});
        QVERIFY(last.diff.entries.added.empty() && last.diff.entries.removed.empty());
        doc.undo();
        QCOMPARE(last.kind, LoreChange::Kind::Undo);
        QCOMPARE(last.label, QStringLiteral("Edit"));
        QCOMPARE(last.diff.entries.changed, std::vector<Uid>{b});
        doc.undo();
        QCOMPARE(last.diff.entries.removed, std::vector<Uid>{b});
        QVERIFY(doc.entries().contains(a));

        // An edit that throws leaves the book as it was.
        bool threw = false;
        try {
            doc.change(QStringLiteral("Broken"), [&](LorebookState& lore) {
                lore.entries.erase(a);
                throw std::runtime_error("no");
            });
        } catch (const std::runtime_error&) {
            threw = true;
        }
        QVERIFY(threw);
        QVERIFY(doc.entries().contains(a));
        QCOMPARE(doc.undo_label(), QStringLiteral("Add A"));

        // Opening a project starts a fresh history, unmodified.
        doc.replace(LorebookState{}, QStringLiteral("/tmp/x.twproj"));
        QCOMPARE(last.kind, LoreChange::Kind::Replaced);
        QCOMPARE(doc.undo_depth(), 0u);
        QVERIFY(!doc.project_modified());
        QCOMPARE(s.entry_count_var(), QStringLiteral("0 entries"));
    }
};

QTEST_MAIN(DocumentChangesTest)
#include "document_changes_test.moc"
