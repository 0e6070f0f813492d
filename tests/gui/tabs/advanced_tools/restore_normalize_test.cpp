// The Tools tab's "📂 Restore Backup" and "📏 Normalize Length" as a user
// meets them: the backup list, the question before the lorebook is
// replaced, Undo after a restore, a broken backup that changes nothing; the
// condense request and its answer, an entry near its target, a bad target
// and a failed request.
#include <filesystem>
#include <fstream>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QtTest>

#include "../editor/editor_test_run.h"
#include "app/common/async.h"
#include "app/tabs/advanced_tools/advanced_tools_tab.h"
#include "core/formats/backups.h"
#include "core/helpers/logs.h"
#include "gui/user_input.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;
using test::add_named;
namespace fs = std::filesystem;

namespace {

// A session on a real saved profile, which the backup tests need. Member order matters: pm is
// built from home's folder, and session, declared last, is destroyed before the prompts, the
// manager and the temporary home.
struct PersistentRun {
    test::TempHome home;
    ProfileManager pm{home.settings_dir()};
    // Answers the session's questions from `answer` and records their titles, so no real message
    // box blocks a test.
    test::ScriptedPrompts prompts;
    std::unique_ptr<AppSession> session;
    PersistentRun() {
        // qFatal ends the whole program, since no test here means anything without the profile.
        // The session is made in the body because the profile must exist first.
        if (!pm.create_profile("Ana").ok()) qFatal("profile not created");
        session = std::make_unique<AppSession>("persistent", std::string("Ana"), pm, prompts.make());
    }
};

// Joins n words with single spaces and none at the ends, so the word count is exactly n: words(3)
// is "word word word", words(0) is empty.
std::string words(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += i ? " word" : "word";
    return out;
}

}  // namespace

class RestoreNormalizeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::Theme::load(json::object()); }
    // Runs after each test, so a worker still busy from one test does not reach into the next.
    void cleanup() { wait_for_workers(); }

    // The number of automatic backups kept is set on the tab, by keyboard,
    // and the backups beyond it go after the next backup.
    void backups_kept_is_set_on_the_tab() {
        PersistentRun run;
        AppSession& s = *run.session;
        AdvancedToolsTab tab(s, nullptr);
        auto* box = tab.findChild<QSpinBox*>(QStringLiteral("backupsKeptBox"));
        QVERIFY(box);
        QCOMPARE(box->value(), 50);
        QCOMPARE(box->accessibleName(), QStringLiteral("Automatic backups kept per profile"));
        box->setFocus();
        // Without the selection the typed 2 would be added to the digits of 50 instead of
        // replacing them.
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("2"));
        // The setting follows the typing at once, with no Return and no change of focus.
        QCOMPARE(s.settings_values().backups_kept, std::optional<int>(2));

        add_named(s, "Iron Duke", "Rules.");
        const fs::path dir = run.pm.backups_dir();
        fs::create_directories(dir);
        // The stamp runs from year to second, so the order of the names is the order in time.
        for (const char* stamp : {"20250101_000000", "20250102_000000", "20250103_000000"})
            std::ofstream(dir / (std::string("backup_") + stamp + ".json"))
                << backup_text(s.document().entries(), 1, s.profile_name, "2025-01-01T00:00:00");
        s.backups()._save_backup();
        // Three old files and the one saved above make four; with a limit of 2 the test waits
        // until two are left.
        QTRY_COMPARE(list_backups(dir).size(), 2u);

        QVERIFY(test::press(&tab, QStringLiteral("📂 Restore Backup")));
        auto* kept = tab.restore_dialog()->findChild<QLabel*>(QStringLiteral("backupsKeptNote"));
        QVERIFY(kept && kept->text().startsWith(QStringLiteral("The newest 2 automatic backups")));
        tab.restore_dialog()->close();
    }

    void restore_backup_asks_then_replaces_the_lorebook() {
        PersistentRun run;
        AppSession& s = *run.session;
        AdvancedToolsTab tab(s, nullptr);
        // With no backup on disk the click gives only a status line.
        QVERIFY(test::click(tab, "restoreBackupButton"));
        QCOMPARE(s.status_var(), QStringLiteral("⚠ No backups found"));

        // A backup of two entries, then the lorebook moves on to one other entry.
        add_named(s, "Iron Duke", "Rules.");
        add_named(s, "Red Keep", "Castle.");
        const fs::path dir = run.pm.backups_dir();
        QVERIFY(save_backup(dir, s.document().entries(), s.document().next_uid(), std::string("Ana")).ok());
        // Taken while this is the only file. Once the next line adds a later stamp, front() would
        // be the broken one.
        const std::string good = list_backups(dir).front();
        // This is valid JSON, but entry "1" is a number and not an object, so the restore fails on
        // the content and not on the parsing.
        std::ofstream(dir / "backup_29990101_000000.json") << "{\"entries\": {\"1\": 5}}";  // newest, broken
        s.document().change(QStringLiteral("test edit"), [&](LorebookState& lore) { lore.entries.clear(); });
        // With next_uid back at 0, "Hermit" gets uid 0 and next_uid becomes 1, different from the
        // 2 held in the backup.
        s.document().change(QStringLiteral("test edit"), [&](LorebookState& lore) { lore.next_uid = 0; });
        add_named(s, "Hermit", "Alone.");
        const Lorebook current = s.document().entries();

        // Kept to show later that a failed restore adds no undo step.
        const std::size_t steps = s.document().undo_depth();
        QVERIFY(test::press(&tab, QStringLiteral("📂 Restore Backup")));
        RestoreBackupDialog* dialog = tab.restore_dialog();
        QVERIFY(dialog && dialog->isVisible());
        // The list says how many backups are kept.
        auto* kept = dialog->findChild<QLabel*>(QStringLiteral("backupsKeptNote"));
        QVERIFY(kept);
        QCOMPARE(kept->text(),
                 QStringLiteral(
                     "The newest 50 automatic backups of each profile are kept; older ones are deleted."));
        QCOMPARE(dialog->list()->count(), 2);
        // Newest first: the 2999 stamp puts the broken file in row 0 and the good one in row 1.
        QCOMPARE(dialog->list()->item(0)->text(), QStringLiteral("  backup_29990101_000000.json"));
        dialog->restore_selected();  // no selection: nothing
        QVERIFY(dialog->isVisible());
        // Without a selection the question is not asked either.
        QVERIFY(run.prompts.titles.isEmpty());

        // The broken file: a clear error, nothing replaced, no undo step.
        dialog->list()->setCurrentRow(0);
        QVERIFY(test::press(dialog, QStringLiteral("Restore")));
        QCOMPARE(run.prompts.titles.value(0), QStringLiteral("Restore Backup"));
        // The file is read after the call returns, so the status and the entries are checked only
        // once loading has ended.
        QTRY_VERIFY(!s.lorebook_loading());
        QVERIFY(s.status_var().startsWith(QStringLiteral("❌ Restore failed: ")));
        QVERIFY(STATUS_LOG().records().back().message.rfind("Restore error: ", 0) == 0);
        QCOMPARE(s.document().entries(), current);
        QCOMPARE(s.document().undo_depth(), steps);
        QTRY_VERIFY(!tab.restore_dialog());  // closed in both cases

        // "No" to the question keeps the window and the lorebook.
        QVERIFY(test::click(tab, "restoreBackupButton"));
        // The first dialog is gone, so its pointer must not be used again; the new one is fetched
        // here.
        dialog = tab.restore_dialog();
        dialog->list()->setCurrentRow(1);
        run.prompts.answer = QMessageBox::No;
        dialog->restore_selected();
        QVERIFY(dialog->isVisible());
        QCOMPARE(s.document().entries(), current);

        run.prompts.answer = QMessageBox::Yes;
        // "Yes": the backup's entries and next_uid; Undo brings the current back.
        dialog->restore_selected();
        QTRY_VERIFY(!s.lorebook_loading());
        QCOMPARE(s.status_var(), QStringLiteral("✅ Restored from ") + QString::fromStdString(good));
        QCOMPARE(s.document().entries().size(), 2u);
        QCOMPARE(s.document().entries().at(1)["comment"], json("Red Keep"));
        // The backup held uids 0 and 1, so the next free one is 2. Restoring the entries without
        // this number could hand out a used uid.
        QCOMPARE(s.document().next_uid(), 2);
        QCOMPARE(s.entry_count_var(), QStringLiteral("2 entries"));
        // One undo brings back both the entries and next_uid, so the restore is a single step.
        s.document().undo();
        QCOMPARE(s.document().entries(), current);
        QCOMPARE(s.document().next_uid(), 1);
    }

    void normalize_length_condenses_the_open_entry() {
        // Atomic because the test changes it while the server's handler may read it on another
        // thread. It is declared before the server, whose handler refers to it.
        std::atomic<int> status{200};
        test::HttpTestServer server([&](const test::RecordedRequest&) {
            test::TestResponse r;
            // Read once into the reply, so the status and the body chosen from it agree even if
            // the value changes meanwhile.
            r.status = status.load();
            r.body =
                r.status == 200 ? test::openai_answer("  Short and sweet.  ") : "{\"error\":\"overloaded\"}";
            return r;
        });
        test::EditorRun run;
        AppSession& s = *run.session;
        AdvancedToolsTab tab(s, nullptr);
        test::use_server(s, server);
        QVERIFY(test::press(&tab, QStringLiteral("📏 Normalize Length")));
        QCOMPARE(s.status_var(), QStringLiteral("⚠ Select an entry first"));

        const Uid near = add_named(s, "Near", words(250));
        const Uid big = add_named(s, "Iron Duke", words(900));
        s.current_edit_uid = near;
        // 250 words count as near the target, so the entry is left alone and no request is made.
        QVERIFY(test::press(&tab, QStringLiteral("📏 Normalize Length")));
        QCOMPARE(s.status_var(), QStringLiteral("✅ Entry already near target (250 words)"));
        s.current_edit_uid = big;
        // "3x" has to be refused as a whole, not read as 3.
        tab.target_words_var->setText(QStringLiteral("3x"));
        QVERIFY(test::press(&tab, QStringLiteral("📏 Normalize Length")));
        QCOMPARE(s.status_var(), QStringLiteral("⚠ Target length must be a whole number of words"));
        // Covers all the cases so far: no entry open, an entry near its target and a bad target.
        QVERIFY(server.requests().empty());

        tab.target_words_var->setText(QString());  // empty: 300
        QVERIFY(test::press(&tab, QStringLiteral("📏 Normalize Length")));
        // Set during the press itself, before the answer can arrive.
        QCOMPARE(s.status_var(), QStringLiteral("⏳ Condensing entry..."));
        // The spaces around the answer do not count: "Short and sweet." is 3 words, down from 900.
        QTRY_COMPARE(s.status_var(), QStringLiteral("✅ 900→3 words"));
        const std::string prompt = json::parse(server.requests().at(0).body)["messages"][0]["content"];
        QVERIFY(
            prompt.rfind("You are a lorebook editor. Condense this to approximately 300 words while keeping "
                         "key information.\n\nENTRY TITLE: Iron Duke\nCURRENT CONTENT (900 words):\n",
                         0) == 0);
        QCOMPARE(s.document().entries().at(big)["content"],
                 json("  Short and sweet.  "));  // whole, untrimmed
        // The new content is one undo step, so a single undo gives back all 900 words.
        s.document().undo();
        QCOMPARE(s.document().entries().at(big)["content"], json(words(900)));

        // A failed request: the whole error, entry unchanged.
        status = 400;
        QVERIFY(test::press(&tab, QStringLiteral("📏 Normalize Length")));
        QTRY_VERIFY(s.status_var().startsWith(QStringLiteral("❌ API Error: HTTP 400")));
        // The server's own words from the error body must reach the user, not just the status
        // code.
        QVERIFY2(s.status_var().contains(QStringLiteral("overloaded")), qPrintable(s.status_var()));
        QCOMPARE(s.document().entries().at(big)["content"], json(words(900)));
    }
};

QTEST_MAIN(RestoreNormalizeTest)
#include "restore_normalize_test.moc"
