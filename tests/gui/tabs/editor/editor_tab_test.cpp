// The Editor tab's list and fields as a user meets them: selection and the
// batch bar, saving with history, deleting with its questions, navigation to
// a hidden entry, entries with odd field types, and nothing typed lost.
#include <algorithm>

#include <QItemSelectionModel>
#include <QListView>
#include <QtTest>

#include "app/common/async.h"
#include "app/tabs/editor/editor_list_model.h"
#include "app/tabs/editor/editor_tab.h"
#include "editor_test_run.h"
#include "gui/user_input.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/filter_search_bar.h"
#include "widgets/flat_entry.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;
using test::add_named;
using test::EditorRun;

namespace {

// The uids of the list's rows, in row order.
std::vector<Uid> listed_uids(const EditorTab& tab) {
    std::vector<Uid> out;
    for (int row = 0; row < tab.list_model()->rowCount(); ++row) out.push_back(tab.list_model()->uid_at(row));
    return out;
}

// The uids of the selected rows, in row order.
std::vector<Uid> selected_uids(const EditorTab& tab) {
    std::vector<int> rows;
    for (const QModelIndex& i : tab.list_view()->selectionModel()->selectedRows()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    std::vector<Uid> out;
    for (int row : rows) out.push_back(tab.list_model()->uid_at(row));
    return out;
}

}  // namespace

class EditorTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::Theme::load(json::object()); }

    void selecting_three_rows_shows_the_batch_bar_and_loads_the_topmost() {
        EditorRun run(QMessageBox::No);
        AppSession& session = *run.session;
        for (const char* n : {"Delta", "Alpha", "Charlie", "Bravo"}) add_named(session, n, "text");
        const std::size_t steps = session.document().undo_depth();
        EditorTab tab(session, nullptr);
        QCOMPARE(tab.total_label_text(), QStringLiteral("4t total"));
        tab.select_rows({3, 1, 2});
        QVERIFY(tab.batch_bar_visible());
        QCOMPARE(tab.batch_label_text(), QStringLiteral("3 selected"));
        QCOMPARE(tab.name_field()->get_value(), QStringLiteral("Bravo"));
        tab.delete_entry();
        QCOMPARE(run.prompts.titles.last(), QStringLiteral("Batch Delete"));
        QVERIFY(
            run.prompts.texts.last().startsWith(QStringLiteral("Move 3 entries to trash?\n\n  • Bravo\n")));
        QCOMPARE(session.document().entries().size(), 4u);  // answered No: nothing changed, no snapshot
        QCOMPARE(session.document().undo_depth(), steps);
        tab.select_rows({1});
        QVERIFY(!tab.batch_bar_visible());
    }

    void batch_delete_lists_five_names_and_undo_brings_them_back() {
        EditorRun run;
        AppSession& session = *run.session;
        for (int i = 0; i < 7; ++i) add_named(session, "E" + std::to_string(i), "x");
        EditorTab tab(session, nullptr);
        QVERIFY(test::click(tab, "editorSelectAll"));
        QVERIFY(test::click(tab, "editorBatchDelete"));
        QVERIFY(run.prompts.texts.last().endsWith(
            QStringLiteral("  • E4\n  ...and 2 more\n\n(Recoverable from ♻️ Trash)")));
        QCOMPARE(session.document().entries().size(), 0u);
        QCOMPARE(session.document().trash_bin().size(), 7u);
        QCOMPARE(session.status_var(), QStringLiteral("🗑️ 7 entries moved to trash (7 total in trash)"));
        QVERIFY(!tab.current_edit_uid);
        session.document().undo();
        QCOMPARE(session.document().entries().size(), 7u);
        QCOMPARE(session.document().trash_bin().size(), 0u);
        QCOMPARE(tab.list_model()->rowCount(), 7);
        QCOMPARE(session.entry_count_var(), QStringLiteral("7 entries"));
    }

    // The Delete key on the list asks about the entry being edited; No keeps
    // it, Yes moves it to the trash and empties the fields.
    void delete_key_asks_then_moves_the_entry_to_the_trash() {
        EditorRun run(QMessageBox::No);
        AppSession& session = *run.session;
        add_named(session, "Lyra", "Ranger.");
        add_named(session, "Mara", "Smith.");
        EditorTab tab(session, nullptr);
        tab.select_rows({0});
        QTest::keyClick(tab.list_view(), Qt::Key_Delete);
        QCOMPARE(run.prompts.titles.last(), QStringLiteral("Delete"));
        QCOMPARE(run.prompts.texts.last(),
                 QStringLiteral("Move 'Lyra' to trash?\n(Recoverable from ♻️ Trash button)"));
        QCOMPARE(session.document().entries().size(), 2u);
        QCOMPARE(tab.name_field()->get_value(), QStringLiteral("Lyra"));

        run.prompts.answer = QMessageBox::Yes;
        QTest::keyClick(tab.list_view(), Qt::Key_Delete);
        QCOMPARE(session.document().entries().size(), 1u);
        QCOMPARE(session.status_var(), QStringLiteral("🗑️ 'Lyra' moved to trash (1 in trash)"));
        QVERIFY(!tab.current_edit_uid);
        QVERIFY(tab.name_field()->get_value().isEmpty() && tab.content_box()->get().isEmpty());
        QCOMPARE(listed_uids(tab), std::vector<Uid>{1});
        // An unnamed entry is named as the list names it.
        add_named(session, "", "No name yet.");
        tab.select_rows({tab.list_model()->row_of(2)});
        QTest::keyClick(tab.list_view(), Qt::Key_Delete);
        QCOMPARE(session.status_var(), QStringLiteral("🗑️ 'Entry 2' moved to trash (2 in trash)"));
        // With nothing open, Delete and Save do nothing.
        const int asked = static_cast<int>(run.prompts.titles.size());
        tab.delete_entry();
        tab.save_current_entry();
        QCOMPARE(static_cast<int>(run.prompts.titles.size()), asked);
    }

    void save_writes_history_only_for_name_or_content() {
        EditorRun run;
        AppSession& session = *run.session;
        add_named(session, "Lyra", "Ranger.");
        const std::size_t steps = session.document().undo_depth();
        EditorTab tab(session, nullptr);
        tab.select_rows({0});
        tab.save_current_entry();  // nothing changed: no undo step
        QCOMPARE(session.document().undo_depth(), steps);
        tab.keys_field()->set_value(QStringLiteral("Sword,  Blade of Dawn ,,"));
        tab.save_current_entry();
        QCOMPARE(session.document().entries().at(0)["key"], json::array({"sword", "blade of dawn"}));
        QVERIFY(entry_versions(session.document().lore(), 0).empty());
        tab.content_box()->set(QStringLiteral("Ranger of the coast.  \n"));
        tab.save_current_entry();
        QCOMPARE(entry_versions(session.document().lore(), 0).size(), 1u);
        QCOMPARE(session.document().entries().at(0)["content"], "Ranger of the coast.");
        QCOMPARE(session.status_var(), QStringLiteral("✅ Entry saved"));
        // Each save that changed the entry is one undo step, named after it.
        QCOMPARE(session.document().undo_depth(), steps + 2);
        QCOMPARE(session.document().undo_label(), QStringLiteral("Edit of Lyra"));
        session.document().undo();
        QCOMPARE(session.document().entries().at(0)["content"], "Ranger.");
        QCOMPARE(entry_versions(session.document().lore(), 0).size(), 0u);
    }

    // From another tab through the session, as an entry's link there does.
    void navigating_to_a_hidden_entry_says_so_and_keeps_the_selection() {
        EditorRun run;
        AppSession& session = *run.session;
        add_named(session, "On", "x");
        add_named(session, "Off", "x", true);
        add_named(session, "Off too", "x", true);
        QStringList tabs_asked;
        QObject::connect(&session, &AppSession::tab_requested, [&](const QString& id) { tabs_asked << id; });
        EditorTab tab(session, nullptr);
        QVERIFY(test::choose_in_menu(tab.search_bar(), QStringLiteral("Disabled Only")));
        tab.select_rows({1});
        session._navigate_to_entry(0);
        QCOMPARE(session.status_var(), QStringLiteral("⚠ Entry not visible (check filters)"));
        QCOMPARE(selected_uids(tab), std::vector<Uid>{2});
        session._navigate_to_entry(1);
        QCOMPARE(tab.current_edit_uid, std::optional<Uid>(1));
        QCOMPARE(session.current_edit_uid, std::optional<Uid>(1));
        QCOMPARE(selected_uids(tab), std::vector<Uid>{1});
        QCOMPARE(tabs_asked, QStringList({"editor", "editor"}));
        session.set_status(QStringLiteral("Ready"));
        session._navigate_to_entry(99);  // gone: only the tab switch
        QCOMPARE(session.status_var(), QStringLiteral("Ready"));
    }

    // A project written elsewhere may hold a key as one text, a number as the
    // name or content null: such entries list, open and save without harm,
    // and a field the user did not touch is written back as it was.
    void entries_with_odd_field_types_list_edit_and_save_back_unchanged() {
        EditorRun run;
        AppSession& session = *run.session;
        const Uid a = add_named(session, "x", "x");
        session.document().change(QStringLiteral("test edit"), [&](LorebookState& lore) {
            Entry& odd = *lore.entries.edit(a);
            odd["key"] = "Sword, Blade";
            odd["comment"] = 42;
            odd["content"] = nullptr;
            odd["disable"] = "yes";
        });
        const Uid b = add_named(session, "Plain", "Body.");
        session.document().change(QStringLiteral("test edit"),
                                  [&](LorebookState& lore) { lore.entries.edit(b)->erase("key"); });
        session.document().change(QStringLiteral("test edit"),
                                  [&](LorebookState& lore) { lore.entries.edit(b)->erase("comment"); });
        const Entry before = session.document().entries().at(a);
        EditorTab tab(session, nullptr);
        QCOMPARE(tab.list_model()->rowCount(), 2);
        const int row = tab.list_model()->row_of(a);
        QVERIFY(tab.list_model()
                    ->data(tab.list_model()->index(row), Qt::DisplayRole)
                    .toString()
                    .contains(QStringLiteral("Entry 0")));
        tab.select_rows({row});
        QCOMPARE(tab.name_field()->get_value(), QString());
        QCOMPARE(tab.keys_field()->get_value(), QStringLiteral("Sword, Blade"));
        QCOMPARE(tab.content_box()->get(), QString());
        tab.save_current_entry();
        QCOMPARE(session.document().entries().at(a), before);
        QVERIFY(entry_versions(session.document().lore(), a).empty());

        tab.content_box()->set(QStringLiteral("Now written."));
        tab.save_current_entry();
        QCOMPARE(session.document().entries().at(a)["content"], "Now written.");
        QCOMPARE(session.document().entries().at(a)["comment"], 42);
        QCOMPARE(session.document().entries().at(a)["key"], "Sword, Blade");

        tab.select_rows({tab.list_model()->row_of(b)});
        tab.save_current_entry();
        QVERIFY(!session.document().entries().at(b).contains("key"));
        QVERIFY(!session.document().entries().at(b).contains("comment"));
    }

    // What is typed into the fields stays through a refresh, a search, a tab
    // switch, an undo of another entry's change and a save that cannot write.
    void typed_text_is_never_lost() {
        EditorRun run;
        AppSession& session = *run.session;
        add_named(session, "Mara", "Smith.");
        const Uid lyra = add_named(session, "Lyra", "Ranger.");
        EditorTab tab(session, nullptr);
        tab.show();
        tab.select_rows({tab.list_model()->row_of(lyra)});
        const EntryFields typed{"Lyra Dawn", "lyra, dawn", "Ranger of the coast, unsaved."};
        tab.set_editor_fields(typed);
        auto fields_kept = [&] {
            const EntryFields now = tab.editor_fields();
            return now.name == typed.name && now.keys == typed.keys && now.content == typed.content;
        };

        session.document().change(QStringLiteral("test edit"), [&](LorebookState& lore) {
            (*lore.entries.edit(0))["content"] = "Smith of the north.";
        });
        QVERIFY(fields_kept());
        tab.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tab));
        tab.search_bar()->search_field()->setFocus();
        QTest::keyClicks(tab.search_bar()->search_field(), QStringLiteral("smi"));
        QCOMPARE(tab.list_model()->rowCount(), 1);
        QVERIFY(fields_kept());
        tab.hide();
        tab.show();
        QVERIFY(fields_kept());
        session.document().undo();  // Mara's change
        QCOMPARE(session.document().entries().at(0)["content"], "Smith.");
        QVERIFY(fields_kept());

        session.document().undo();  // back before Lyra existed
        QVERIFY(!session.document().entries().contains(lyra));
        tab.save_current_entry();
        QCOMPARE(session.status_var(),
                 QStringLiteral("⚠ Entry no longer exists; the editor keeps your text"));
        QVERIFY(fields_kept());
        QCOMPARE(session.document().entries().size(), 1u);
        session.document().redo();
        tab.save_current_entry();
        QCOMPARE(session.document().entries().at(lyra)["comment"], "Lyra Dawn");
    }

    // The row marks follow the Tools-tab thresholds (default when not a whole
    // number) and the User tab's health-dot option.
    void rows_follow_the_health_thresholds_and_the_dot_option() {
        EditorRun run;
        AppSession& session = *run.session;
        add_named(session, "Lyra", std::string(800, 'a'));  // 200 tokens
        EditorTab tab(session, nullptr);
        auto row_text = [&] {
            return tab.list_model()->data(tab.list_model()->index(0), Qt::DisplayRole).toString();
        };
        auto row_color = [&] {
            return tab.list_model()->data(tab.list_model()->index(0), Qt::ForegroundRole).value<QColor>();
        };
        QCOMPARE(row_text(), QStringLiteral("●Lyra                  200t"));
        QCOMPARE(row_color(), QColor("#6ee7b7"));
        session.set_health_thresholds(QStringLiteral("100"), QStringLiteral("150"));
        QCOMPARE(row_color(), QColor("#f87171"));
        session.set_health_thresholds(QStringLiteral("lots"), QString());
        session.set_show_health_dots(false);
        QCOMPARE(row_color(), QColor("#6ee7b7"));
        QCOMPARE(row_text(), QStringLiteral("Lyra                  200t"));
    }

    void cleanupTestCase() { wait_for_workers(); }
};

QTEST_MAIN(EditorTabTest)
#include "editor_tab_test.moc"
