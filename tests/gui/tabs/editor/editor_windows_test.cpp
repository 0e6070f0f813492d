// The Editor tab's windows: the trash bin (restore under a new uid with the
// history, purge, following undo and redo), the entry history (newest first,
// preview, restore through save, the 20-version limit) and Batch Tag.
#include <QDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QtTest>

#include "app/common/async.h"
#include "app/tabs/editor/batch_tag_dialog.h"
#include "app/tabs/editor/editor_list_model.h"
#include "app/tabs/editor/editor_tab.h"
#include "app/tabs/editor/trash_history_windows.h"
#include "editor_test_run.h"
#include "gui/user_input.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/flat_entry.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;
using test::add_named;
using test::EditorRun;
using test::press;
using test::run_command;

namespace {

// Saves `n` changes of the content of the entry open in the tab.
void save_changes(EditorTab& tab, int n, const QString& stem = QStringLiteral("Version ")) {
    for (int i = 1; i <= n; ++i) {
        tab.content_box()->set(stem + QString::number(i));
        tab.save_current_entry();
    }
}

}  // namespace

class EditorWindowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::Theme::load(json::object()); }

    // Deleting entry 0 and restoring it gives it the uid next_uid, its
    // versions follow it, and undo and redo move it between the lorebook and
    // the trash, the open trash window following.
    void trash_restores_under_a_new_uid_and_follows_undo_and_redo() {
        EditorRun run;
        AppSession& session = *run.session;
        add_named(session, "Lyra", "Ranger.");
        add_named(session, "Mara", "Smith.");
        EditorTab tab(session, nullptr);
        tab.select_rows({tab.list_model()->row_of(0)});
        save_changes(tab, 2);
        tab.delete_entry();
        QCOMPARE(session.document().next_uid(), Uid{2});

        QVERIFY(run_command(tab, "trash_bin"));
        TrashWindow* trash = tab.trash_window();
        QVERIFY(trash && trash->isVisible());
        QCOMPARE(trash->windowTitle(), QStringLiteral("♻️ Trash Bin"));
        QCOMPARE(trash->row_texts().size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^  Lyra  -  deleted \\d\\d:\\d\\d [A-Z][a-z]{2} \\d\\d$"))
                    .match(trash->row_texts().first())
                    .hasMatch());
        trash->restore_selected();  // nothing selected: nothing happens
        QCOMPARE(session.document().trash_bin().size(), 1u);
        trash->list()->setCurrentRow(0);
        QVERIFY(press(trash, QStringLiteral("♻️ Restore Selected")));
        QCOMPARE(session.status_var(), QStringLiteral("♻️ Restored 'Lyra' from trash"));
        QTRY_VERIFY(!tab.trash_window());  // closed
        QVERIFY(session.document().entries().contains(2));
        QCOMPARE(session.document().entries().at(2)["comment"], "Lyra");
        QCOMPARE(session.document().entries().at(2)["uid"], 2);
        QVERIFY(!session.document().entries().at(2).contains("_original_uid"));
        QCOMPARE(entry_versions(session.document().lore(), 2).size(), 2u);
        QCOMPARE(session.document().next_uid(), Uid{3});
        QCOMPARE(tab.list_model()->rowCount(), 2);

        QVERIFY(run_command(tab, "trash_bin"));
        trash = tab.trash_window();
        QVERIFY(trash->row_texts().isEmpty());
        session.document().undo();  // the restore: the record is back in the trash, once
        QCOMPARE(trash->row_texts().size(), 1);
        QVERIFY(!session.document().entries().contains(2));
        QCOMPARE(entry_versions(session.document().lore(), 2).size(), 0u);
        session.document().undo();  // the delete: the entry is back where it was, with its versions
        QVERIFY(trash->row_texts().isEmpty());
        QCOMPARE(session.document().entries().at(0)["comment"], "Lyra");
        QCOMPARE(entry_versions(session.document().lore(), 0).size(), 2u);
        QCOMPARE(tab.list_model()->rowCount(), 2);
        session.document().redo();
        session.document().redo();
        QCOMPARE(session.document().trash_bin().size(), 0u);
        QCOMPARE(session.document().entries().size(), 2u);
        QCOMPARE(entry_versions(session.document().lore(), 2).size(), 2u);
        trash->close();
    }

    void purge_asks_first_and_no_keeps_every_record() {
        EditorRun run(QMessageBox::No);
        AppSession& session = *run.session;
        for (const char* n : {"A", "B", "C"}) add_named(session, n, "x");
        EditorTab tab(session, nullptr);
        QVERIFY(test::click(tab, "editorSelectAll"));
        run.prompts.answer = QMessageBox::Yes;
        QVERIFY(test::click(tab, "editorBatchDelete"));
        run.prompts.answer = QMessageBox::No;
        QVERIFY(run_command(tab, "trash_bin"));
        TrashWindow* trash = tab.trash_window();
        QVERIFY(press(trash, QStringLiteral("🗑️ Purge All")));
        QCOMPARE(run.prompts.titles.last(), QStringLiteral("Purge Trash"));
        QCOMPARE(run.prompts.texts.last(),
                 QStringLiteral("Permanently delete all trashed entries?\nThis cannot be undone."));
        QCOMPARE(session.document().trash_bin().size(), 3u);
        QVERIFY(trash->isVisible());
        run.prompts.answer = QMessageBox::Yes;
        QVERIFY(press(trash, QStringLiteral("🗑️ Purge All")));
        QCOMPARE(session.document().trash_bin().size(), 0u);
        QCOMPARE(session.status_var(), QStringLiteral("🗑️ Trash purged"));
        QTRY_VERIFY(!tab.trash_window());
        // An empty trash shows its line and Close only.
        QVERIFY(run_command(tab, "trash_bin"));
        trash = tab.trash_window();
        QVERIFY(!trash->list());
        bool said_empty = false;
        for (QLabel* l : trash->findChildren<QLabel*>())
            said_empty |= l->text() == QStringLiteral("Trash is empty. Deleted entries will appear here.");
        QVERIFY(said_empty);
        QVERIFY(!press(trash, QStringLiteral("♻️ Restore Selected")));
        trash->close();
    }

    void history_lists_newest_first_and_restores_through_save() {
        EditorRun run;
        AppSession& session = *run.session;
        add_named(session, "Lyra", "Original.");
        EditorTab tab(session, nullptr);
        QVERIFY(run_command(tab, "entry_history"));
        QCOMPARE(session.status_var(), QStringLiteral("⚠ Select an entry first"));
        QVERIFY(!tab.history_window());

        tab.select_rows({0});
        QVERIFY(run_command(tab, "entry_history"));
        HistoryWindow* history = tab.history_window();
        QVERIFY(history && history->isVisible());
        QVERIFY(!history->list());  // no versions yet
        history->close();

        tab.keys_field()->set_value(QStringLiteral("lyra, ranger"));
        save_changes(tab, 1);  // Original. -> Version 1: one version
        QVERIFY(run_command(tab, "entry_history"));
        history = tab.history_window();
        bool singular = false;
        for (QLabel* l : history->findChildren<QLabel*>())
            singular |= l->text() == QStringLiteral("1 previous version");
        QVERIFY(singular);
        history->close();

        save_changes(tab, 1, QStringLiteral("Second "));  // Version 1 -> Second 1
        QVERIFY(run_command(tab, "entry_history"));
        history = tab.history_window();
        QCOMPARE(history->row_texts().size(), 2);
        QVERIFY(history->row_texts().first().endsWith(QStringLiteral(" - Lyra")));
        QCOMPARE(history->list()->currentRow(), 0);  // the newest, previewed
        const QString rule(40, QChar(0x2500));
        QCOMPARE(history->preview()->toPlainText(),
                 QStringLiteral("Name: Lyra\nKeys: lyra, ranger\n") + rule + QStringLiteral("\nVersion 1"));
        history->list()->setCurrentRow(1);
        QVERIFY(history->preview()->toPlainText().endsWith(QStringLiteral("\nOriginal.")));

        // Unsaved changes in the editor: restoring saves them first, then the
        // state before the restore, so two versions are added.
        tab.content_box()->set(QStringLiteral("Typed but not saved."));
        run.prompts.answer = QMessageBox::No;
        QVERIFY(press(history, QStringLiteral("♻️ Restore Selected")));
        QCOMPARE(run.prompts.texts.last(),
                 QStringLiteral("Restore this version? Current content will be saved to history first."));
        QCOMPARE(entry_versions(session.document().lore(), 0).size(), 2u);
        run.prompts.answer = QMessageBox::Yes;
        QVERIFY(press(history, QStringLiteral("♻️ Restore Selected")));
        QTRY_VERIFY(!tab.history_window());
        QCOMPARE(session.status_var(), QStringLiteral("📜 Previous version restored"));
        QCOMPARE(session.document().entries().at(0)["content"], "Original.");
        QCOMPARE(tab.content_box()->get(), QStringLiteral("Original."));
        const auto versions = entry_versions(session.document().lore(), 0);
        QCOMPARE(versions.size(), 4u);
        QCOMPARE(versions[2]["content"], "Second 1");
        QCOMPARE(versions[3]["content"], "Typed but not saved.");
    }

    // The 21st change drops the oldest version; the window lists 20.
    void history_keeps_twenty_versions() {
        EditorRun run;
        AppSession& session = *run.session;
        add_named(session, "Lyra", "Original.");
        EditorTab tab(session, nullptr);
        tab.select_rows({0});
        save_changes(tab, 20);
        QCOMPARE(entry_versions(session.document().lore(), 0).front()["content"], "Original.");
        save_changes(tab, 1, QStringLiteral("Latest "));
        const auto versions = entry_versions(session.document().lore(), 0);
        QCOMPARE(versions.size(), 20u);
        QCOMPARE(versions.front()["content"], "Version 1");
        QVERIFY(run_command(tab, "entry_history"));
        QCOMPARE(tab.history_window()->row_texts().size(), 20);
        tab.history_window()->close();
    }

    void batch_tag_window_gives_a_preset_or_a_trimmed_custom_tag() {
        {
            BatchTagDialog dialog(nullptr, 3);
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Batch Tag"));
            QCOMPARE(dialog.size(), QSize(500, 340));
            QVERIFY(press(&dialog, QStringLiteral("Weapon")));
            QCOMPARE(dialog.tag(), QStringLiteral("weapon"));
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        {
            BatchTagDialog dialog(nullptr, 3);
            QVERIFY(press(&dialog, QStringLiteral("Apply")));  // empty field: no tag
            QCOMPARE(dialog.tag(), QString());
        }
        {
            BatchTagDialog dialog(nullptr, 3);
            dialog.custom_field()->set_value(QStringLiteral("  Sea Lore "));
            QVERIFY(press(&dialog, QStringLiteral("Apply")));
            QCOMPARE(dialog.tag(), QStringLiteral("sea lore"));
        }
        {
            BatchTagDialog dialog(nullptr, 3);
            dialog.show();
            QTest::keyClick(&dialog, Qt::Key_Escape);
            QCOMPARE(dialog.tag(), QString());
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }

        // The tab adds the tag once per entry, under one snapshot; no tag
        // changes nothing.
        EditorRun run;
        AppSession& session = *run.session;
        add_named(session, "A", "x");
        add_named(session, "B", "x");
        session.document().change(QStringLiteral("test edit"), [&](LorebookState& lore) {
            (*lore.entries.edit(1))["_internal_tags"] = json::array({"item"});
        });
        EditorTab tab(session, nullptr);
        QString answer;
        tab.choose_tag = [&](int count) {
            [&] { QCOMPARE(count, 2); }();
            return answer;
        };
        QVERIFY(test::click(tab, "editorSelectAll"));
        const std::size_t steps = session.document().undo_depth();
        QVERIFY(test::click(tab, "editorBatchTag"));
        QCOMPARE(session.document().undo_depth(), steps);
        answer = QStringLiteral("item");
        QVERIFY(test::click(tab, "editorBatchTag"));
        QCOMPARE(session.document().entries().at(0)["_internal_tags"], json::array({"item"}));
        QCOMPARE(session.document().entries().at(1)["_internal_tags"], json::array({"item"}));
        QCOMPARE(session.status_var(), QStringLiteral("🏷 Tagged 2 entries as 'item'"));
        QCOMPARE(session.document().undo_depth(), steps + 1);
    }

    // The prompt editor's Save says so when the profile cannot be written;
    // the prompt still holds for the run.
    void prompt_editor_save_says_when_the_profile_is_not_written() {
        test::TempHome home;
        ProfileManager pm{home.settings_dir()};
        pm.set_ephemeral_mode(false);
        QVERIFY(pm.create_profile("Ana").ok());
        test::ScriptedPrompts prompts;
        AppSession session("persistent", std::string("Ana"), pm, prompts.make());
        EditorTab tab(session, nullptr);
        // The editor opens when "Use custom prompt" is first ticked, and
        // again from its button.
        auto save_prompt = [&](const char* opener, const QString& text) {
            QVERIFY(test::click(tab, opener));
            auto* dialog = tab.findChild<QDialog*>(QStringLiteral("prompt_editor"));
            QVERIFY(dialog);
            dialog->findChild<ui::DarkScrolledText*>()->set(text);
            QVERIFY(press(dialog, QStringLiteral("💾 Save")));
            QTRY_VERIFY(!tab.findChild<QDialog*>(QStringLiteral("prompt_editor")));  // closed
        };

        save_prompt("editorCustomPrompt", QStringLiteral("Sum up {title}."));
        QCOMPARE(session.status_var(), QStringLiteral("✅ Custom prompt saved"));
        QCOMPARE(pm.load_profile("Ana")->value("custom_prompt", ""), "Sum up {title}.");

        // A folder where the profile file belongs: the write fails.
        const std::filesystem::path file = pm.profile_path("Ana");
        std::filesystem::remove(file);
        std::filesystem::create_directory(file);
        save_prompt("editorEditPrompt", QStringLiteral("Condense {content}."));
        QVERIFY2(session.status_var().startsWith(QStringLiteral("❌ Custom prompt not saved: ")),
                 qPrintable(session.status_var()));
        QCOMPARE(session.settings_values().custom_prompt, "Condense {content}.");
    }

    void cleanupTestCase() { wait_for_workers(); }
};

QTEST_MAIN(EditorWindowsTest)
#include "editor_windows_test.moc"
