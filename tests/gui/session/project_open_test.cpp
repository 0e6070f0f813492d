// Opening a project as the window does it: the file is read on a worker
// while the window goes on answering, the book comes in whole (entries,
// next uid, trash, histories, the editor list) or not at all, and a second
// open meanwhile is turned away.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <QListView>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include "../tabs/editor/editor_test_run.h"
#include "app/common/async.h"
#include "app/tabs/editor/editor_list_model.h"
#include "app/tabs/editor/editor_tab.h"
#include "core/editor/editor_rows.h"
#include "core/formats/project_file.h"
#include "core/helpers/logs.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;
using test::add_named;
namespace fs = std::filesystem;

namespace {

QString qs(const fs::path& p) { return QString::fromStdString(p.string()); }

// A project of `count` entries with one record in the trash and one history.
ProjectData big_project(int count) {
    ProjectData data;
    for (int i = 0; i < count; ++i) {
        Entry e = make_default_entry();
        e["comment"] = "Place " + std::to_string((i * 7919) % count);
        e["content"] = "The harbour town of " + std::to_string(i) + std::string(300, 'a');
        e["disable"] = i % 10 == 0;
        add_entry(data.entries, data.next_uid, e);
    }
    data.trash_bin = json::array({{{"comment", "Gone"}, {"_trashed_at", "2026-01-01T00:00:00"}}});
    data.entry_history[3] = json::array({{{"content", "older"}}});
    return data;
}

}  // namespace

class ProjectOpenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::Theme::load(json::object()); }
    void cleanup() {
        wait_for_workers();
        QCoreApplication::processEvents();
    }

    void large_project_opens_while_the_window_answers() {
        test::EditorRun run;
        AppSession& s = *run.session;
        EditorTab editor(s, nullptr);
        add_named(s, "Old Keep", "Before.");
        const fs::path path = run.home.path() / "big.twproj";
        QVERIFY(save_project_file(path, big_project(10000)).ok());
        run.prompts.picks << qs(path);

        // Ticks of a 1 ms timer while the file is read: the event loop runs.
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(1);
        connect(&ticker, &QTimer::timeout, [&] { ticks += s.lorebook_loading() ? 1 : 0; });
        ticker.start();
        QSignalSpy loaded(&s, &AppSession::lorebook_loaded);
        s.open_project();  // Ctrl+O; the dialog answers with the file
        QVERIFY(s.lorebook_loading());
        QCOMPARE(s.status_var(), QStringLiteral("⏳ Opening big.twproj..."));
        QCOMPARE(s.document().entries().size(), 1u);

        // Another open meanwhile is turned away before its dialog, from the
        // chest too; the first goes on.
        s.open_project();
        QCOMPARE(run.prompts.open_captions.size(), 1);
        QCOMPARE(s.status_var(), QStringLiteral("⚠ Still opening big.twproj - wait for it to finish"));
        QVERIFY(!s._load_project_file(qs(path)));

        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 60000);
        QCOMPARE(loaded.at(0).at(0).toBool(), true);
        QVERIFY2(ticks > 0, "the window served no event while the project was read");

        // The whole book, a fresh start, and the list over all of it.
        const ProjectData expected = *load_project_file(path);
        QVERIFY(s.document().entries() == expected.entries);
        QCOMPARE(s.document().next_uid(), 10000);
        QCOMPARE(s.document().trash_bin().size(), 1u);
        QVERIFY(s.document().entry_history().find(3));
        QCOMPARE(s.document().project_path().value_or(QString()), qs(path));
        QVERIFY(!s.document().project_modified());
        QCOMPARE(s.document().undo_depth(), 0u);
        QCOMPARE(s.status_var(), QStringLiteral("📂 Opened: big.twproj (1 in trash)"));
        QCOMPARE(s.entry_count_var(), QStringLiteral("10000 entries"));
        // The rows made from the worker's values are those of a build from scratch.
        auto* model = qobject_cast<EditorListModel*>(editor.list_view()->model());
        QVERIFY(model);
        const EditorList fresh = build_editor_rows(s.document().entries(), EditorListOptions{});
        QCOMPARE(model->rows().size(), fresh.rows.size());
        for (std::size_t i = 0; i < fresh.rows.size(); ++i) {
            QCOMPARE(model->rows()[i].uid, fresh.rows[i].uid);
            QCOMPARE(model->rows()[i].text, fresh.rows[i].text);
        }
        // And the loaded book is the session's to edit.
        add_named(s, "New Harbour", "Fresh.");
        QCOMPARE(model->rows().size(), 10001u);
    }

    void broken_project_is_reported_and_replaces_nothing_data() {
        QTest::addColumn<QString>("text");  // empty: no file at all
        QTest::newRow("not JSON") << QStringLiteral("{\"entries\": {\"0\": {\"comment\": \"Cut");
        QTest::newRow("not an object") << QStringLiteral("[1, 2]");
        QTest::newRow("uid not a number") << QStringLiteral("{\"entries\": {\"x\": {}}}");
        QTest::newRow("entry not an object") << QStringLiteral("{\"entries\": {\"0\": 5}}");
        QTest::newRow("missing file") << QString();
        QTest::newRow("a pipe nobody writes to") << QStringLiteral("<pipe>");
    }

    void broken_project_is_reported_and_replaces_nothing() {
        QFETCH(QString, text);
        test::EditorRun run;
        AppSession& s = *run.session;
        EditorTab editor(s, nullptr);
        const fs::path current = run.home.path() / "current.twproj";
        add_named(s, "Iron Duke", "Rules.");
        add_named(s, "Red Keep", "Castle.");
        s.document().set_project_path(qs(current));
        const LorebookState before = s.document().lore();
        const std::size_t steps = s.document().undo_depth();
        const fs::path broken = run.home.path() / "broken.twproj";
        if (text == QStringLiteral("<pipe>")) QCOMPARE(::mkfifo(broken.c_str(), 0644), 0);
        else if (!text.isEmpty()) std::ofstream(broken) << text.toStdString();

        QSignalSpy loaded(&s, &AppSession::lorebook_loaded);
        s.open_project_file(qs(broken));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
        QCOMPARE(loaded.at(0).at(0).toBool(), false);
        QVERIFY2(s.status_var().startsWith(QStringLiteral("❌ Failed to open project: ")),
                 qPrintable(s.status_var()));
        QVERIFY(STATUS_LOG().records().back().message.rfind("Project load error: ", 0) == 0);
        QVERIFY(s.document().entries() == before.entries);
        QCOMPARE(s.document().next_uid(), before.next_uid);
        QCOMPARE(s.document().project_path().value_or(QString()), qs(current));
        QVERIFY(s.document().project_modified());
        QCOMPARE(s.document().undo_depth(), steps);
        QCOMPARE(editor.list_view()->model()->rowCount(), 2);
        QVERIFY(!s.lorebook_loading());
    }

    void project_changed_on_disk_is_not_saved_over_unasked_data() {
        QTest::addColumn<int>("choice");  // Reload, Overwrite, Save As..., Cancel
        QTest::newRow("reload") << 0;
        QTest::newRow("overwrite") << 1;
        QTest::newRow("save as") << 2;
        QTest::newRow("cancel") << -1;
    }

    void project_changed_on_disk_is_not_saved_over_unasked() {
        QFETCH(int, choice);
        test::EditorRun run;
        AppSession& s = *run.session;
        const fs::path path = run.home.path() / "p.twproj";
        const fs::path other = run.home.path() / "mine.twproj";
        QVERIFY(save_project_file(path, big_project(3)).ok());
        QSignalSpy loaded(&s, &AppSession::lorebook_loaded);
        s.open_project_file(qs(path));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);

        // Saves of this window's own changes need no question.
        add_named(s, "Mine", "Kept.");
        QVERIFY(s.save_project());
        QVERIFY(run.prompts.titles.isEmpty());

        // Another program writes the file; this window's next save asks.
        QVERIFY(save_project_file(path, big_project(8)).ok());
        add_named(s, "Mine Too", "Kept.");
        run.prompts.choice = choice;
        s.prompts.save_path = [&](QWidget*, const QString&, const QString&, const QString&) {
            return qs(other);
        };
        const bool saved = s.save_project();
        QCOMPARE(run.prompts.titles, QStringList{QStringLiteral("Project Changed on Disk")});
        QVERIFY2(run.prompts.texts.at(0).contains(QStringLiteral("'p.twproj' was changed on disk")),
                 qPrintable(run.prompts.texts.at(0)));
        QVERIFY(run.prompts.texts.at(0).endsWith(QStringLiteral("[Reload | Overwrite | Save As...]")));
        const auto on_disk = load_project_file(path);
        QVERIFY(on_disk.ok());
        QCOMPARE(saved, choice == 1 || choice == 2);
        if (choice == 1) QVERIFY(on_disk->entries == s.document().entries());
        else QCOMPARE(on_disk->entries.size(), 8u);  // the other program's file stays
        if (choice == 0) {                           // and comes in
            QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, 30000);
            QCOMPARE(s.document().entries().size(), 8u);
        }
        if (choice == 2) {
            QCOMPARE(s.document().project_path().value_or(QString()), qs(other));
            QVERIFY(load_project_file(other)->entries == s.document().entries());
        } else {
            QCOMPARE(s.document().project_path().value_or(QString()), qs(path));
        }
        if (choice == -1) {
            QVERIFY(s.document().project_modified());
            QCOMPARE(s.status_var(), QStringLiteral("⚠ Not saved: p.twproj was changed on disk"));
        }
    }

    void window_closed_during_the_load_drops_the_result() {
        auto run = std::make_unique<test::EditorRun>();
        const fs::path path = run->home.path() / "big.twproj";
        QVERIFY(save_project_file(path, big_project(2000)).ok());
        run->session->open_project_file(qs(path));
        run->session.reset();
        wait_for_workers();
        QCoreApplication::processEvents();  // the result finds no session and is dropped
    }
};

QTEST_MAIN(ProjectOpenTest)
#include "project_open_test.moc"
