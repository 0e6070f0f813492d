// The View & Export tab as a user meets it: switches and percentages typed in
// the table reach the exported file, duplicate and delete, Ctrl+E and Copy,
// the changelog after a second export, a folder that cannot be written, the
// simulator's result label and the prompt preview under it.
#include <fstream>

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QtTest>

#include "app/common/async.h"
#include "app/session/app_session.h"
#include "app/shell/tomewright_app.h"
#include "app/tabs/view_export/export_block.h"
#include "app/tabs/view_export/lore_simulator_box.h"
#include "app/tabs/view_export/view_export_tab.h"
#include "app/tabs/view_export/view_table_model.h"
#include "core/config/profile_manager.h"
#include "core/model/lorebook.h"
#include "gui/user_input.h"
#include "support/temp_home.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/flat_button.h"
#include "widgets/flat_entry.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;

namespace {

struct ScriptedPrompts {
    QStringList questions;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    QString save_path;
    QStringList filters;    // the filter text of every save dialog
    QStringList suggested;  // the file name every save dialog offered
    AppPrompts make() {
        AppPrompts p;
        p.ask = [this](QWidget*, const QString& title, const QString& text, QMessageBox::StandardButtons,
                       QMessageBox::Icon) {
            questions << title + ": " + text;
            return answer;
        };
        p.tell = [](QWidget*, const QString&, const QString&, QMessageBox::Icon) {};
        p.save_path = [this](QWidget*, const QString&, const QString& filter, const QString& name) {
            filters << filter;
            suggested << name;
            return save_path;
        };
        p.open_path = [](QWidget*, const QString&, const QString&) { return QString(); };
        return p;
    }
};

// A window in a temporary home with the tab shown and three entries.
struct Run {
    test::TempHome home;
    ProfileManager pm{home.settings_dir()};
    ScriptedPrompts prompts;
    std::unique_ptr<TomewrightApp> app;
    ViewExportTab* tab = nullptr;

    Run() {
        app = std::make_unique<TomewrightApp>("ephemeral", std::nullopt, &pm, prompts.make());
        add("Aria", {"aria"}, "A ranger of the north.");
        add("Bram", {"bram"}, "A smith.");
        add("Cove", {"cove", "harbor"}, "A quiet harbor town.");
        app->show();
        app->switch_tab("view_export");
        tab = qobject_cast<ViewExportTab*>(app->tab_page("view_export"));
    }
    ~Run() { wait_for_workers(); }
    AppSession& session() { return app->session(); }
    Uid add(const std::string& name, const std::vector<std::string>& keys, const std::string& content) {
        Entry e = make_default_entry();
        e["comment"] = name;
        e["key"] = keys;
        e["content"] = content;
        Uid uid = 0;
        session().document().change(QStringLiteral("test edit"), [&](LorebookState& lore) {
            uid = add_entry(lore.entries, lore.next_uid, e);
        });
        return uid;
    }
    ViewTableModel& model() { return *tab->table_model(); }
    QModelIndex cell(Uid uid, int column) { return model().index(model().row_of(uid), column); }
    // A click on the cell of `uid` in `column`, as a user clicks a row's mark.
    void click_cell(Uid uid, int column) {
        QTableView* view = tab->table_view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell(uid, column)).center());
    }
    // Runs an export to `path` and waits for it to end; true when written.
    bool export_to(const QString& path, const std::function<void()>& start) {
        prompts.save_path = path;
        QSignalSpy finished(&session().exports(), &ExportService::finished);
        start();
        if (!finished.wait(20000)) return false;
        return finished.first().first().toBool();
    }
};

json read_json(const QString& path) { return json::parse(test::slurp(path.toStdString())); }

}  // namespace

class ViewExportTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::Theme::load(json::object()); }

    // Order, position, depth and probability are edited in place, each as
    // one undo step, checked against the front end's ranges, and sortable.
    void front_end_numbers_are_edited_in_place_and_sorted() {
        Run run;
        QVERIFY(run.tab);
        const std::size_t steps = run.session().document().undo_depth();
        QCOMPARE(run.model().data(run.cell(0, ViewTableModel::POSITION_COLUMN), Qt::DisplayRole).toString(),
                 QStringLiteral("↑Char"));
        QCOMPARE(run.model().data(run.cell(0, ViewTableModel::DEPTH_COLUMN), Qt::DisplayRole).toString(),
                 QStringLiteral("·"));  // shown for "at depth" only
        QVERIFY(run.model().setData(run.cell(0, ViewTableModel::ORDER_COLUMN), "5", Qt::EditRole));
        QVERIFY(run.model().setData(run.cell(0, ViewTableModel::POSITION_COLUMN), "4", Qt::EditRole));
        QVERIFY(run.model().setData(run.cell(0, ViewTableModel::DEPTH_COLUMN), "2", Qt::EditRole));
        QVERIFY(run.model().setData(run.cell(2, ViewTableModel::PROBABILITY_COLUMN), "40", Qt::EditRole));
        QVERIFY(!run.model().setData(run.cell(1, ViewTableModel::ORDER_COLUMN), "10000", Qt::EditRole));
        QVERIFY(!run.model().setData(run.cell(1, ViewTableModel::POSITION_COLUMN), "at depth", Qt::EditRole));
        QVERIFY(run.session().status_var().startsWith(QStringLiteral("⚠ ")));
        QCOMPARE(run.session().document().undo_depth(), steps + 4);
        const Entry& aria = run.session().document().entries().at(0);
        QCOMPARE(aria["order"], 5);
        QCOMPARE(aria["position"], 4);
        QCOMPARE(aria["depth"], 2);
        QCOMPARE(run.session().document().entries().at(2)["probability"], 40);
        QCOMPARE(run.session().document().entries().at(1)["order"], 100);
        QCOMPARE(run.model().data(run.cell(0, ViewTableModel::DEPTH_COLUMN), Qt::DisplayRole).toString(),
                 QStringLiteral("2"));

        auto* sort = run.tab->findChild<QComboBox*>(QStringLiteral("viewSort"));
        sort->setCurrentText(QStringLiteral("Order ↑"));
        QTRY_COMPARE(run.model().uid_at(0), Uid(0));
        sort->setCurrentText(QStringLiteral("Probability ↑"));
        QTRY_COMPARE(run.model().uid_at(0), Uid(2));
        run.session().document().set_project_modified(false);
    }

    void table_switches_and_percentages_reach_the_export() {
        Run run;
        QVERIFY(run.tab);
        QCOMPARE(run.model().rowCount(), 3);
        QCOMPARE(run.tab->export_block()->statistics_label()->text(),
                 QStringLiteral("📊 3 entries | 12 tokens"));

        // Unticking Bram, then typed percentages: a clamp, a refusal, a clamp.
        QVERIFY(
            run.model().setData(run.cell(1, ViewTableModel::NAME_COLUMN), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(run.model().setData(run.cell(0, ViewTableModel::TRIGGER_COLUMN), "150", Qt::EditRole));
        QVERIFY(!run.model().setData(run.cell(2, ViewTableModel::TRIGGER_COLUMN), "half", Qt::EditRole));
        QVERIFY(run.model().setData(run.cell(1, ViewTableModel::TRIGGER_COLUMN), "-5", Qt::EditRole));
        QCOMPARE(run.model().data(run.cell(1, ViewTableModel::TRIGGER_COLUMN), Qt::DisplayRole).toString(),
                 QStringLiteral("0%"));
        QVERIFY(run.session().document().project_modified());

        // AgnAI carries both: the switch as `enabled`, the percentage as `weight`.
        run.tab->export_block()->schema_combo()->setCurrentText("AgnAI");
        const QString path = QString::fromStdString((run.home.path() / "agnai").string());
        QVERIFY(run.export_to(
            path, [&] { QTest::mouseClick(run.tab->export_block()->export_button(), Qt::LeftButton); }));
        const json doc = read_json(path + ".json");  // the format's extension was added
        QCOMPARE(doc["entries"].size(), size_t(3));
        QCOMPARE(doc["entries"][0]["weight"].get<int>(), 100);
        QCOMPARE(doc["entries"][1]["weight"].get<int>(), 0);
        QCOMPARE(doc["entries"][1]["enabled"].get<bool>(), false);
        QCOMPARE(doc["entries"][2]["weight"].get<int>(), 100);  // "half" left it alone
        QCOMPARE(doc["entries"][2]["enabled"].get<bool>(), true);

        // SillyTavern V2 leaves the program's own fields out.
        run.tab->export_block()->schema_combo()->setCurrentText("SillyTavern V2");
        QVERIFY(run.export_to(path + "_st.json", [&] { run.session().exports().export_lorebook(); }));
        const json st = read_json(path + "_st.json");
        QVERIFY(!st["entries"]["1"].contains("_enabled"));
        QVERIFY(!st["entries"]["0"].contains("_trigger_pct"));
        QCOMPARE(run.tab->export_block()->schema_info()->text(),
                 QStringLiteral("Standard lorebook with entries dict - native SillyTavern import"));
    }

    void duplicate_and_delete_from_the_table() {
        Run run;
        QTableView* view = run.tab->table_view();
        view->resize(600, 250);
        // A click on Aria's duplicate mark.
        run.click_cell(0, ViewTableModel::DUPLICATE_COLUMN);
        QCOMPARE(run.session().document().entries().size(), size_t(4));
        const Entry& copy = run.session().document().entries().at(3);
        QCOMPARE(copy["comment"].get<std::string>(), std::string("Aria (copy)"));
        QCOMPARE(copy["uid"].get<Uid>(), Uid(3));
        QCOMPARE(run.session().document().next_uid(), Uid(4));
        QCOMPARE(run.model().rowCount(), 4);  // rebuilt at once
        QCOMPARE(run.session().status_var(), QStringLiteral("📋 Duplicated entry 0 → 3"));
        QCOMPARE(run.session().entry_count_var(), QStringLiteral("4 entries"));

        // Delete asks first; "No" keeps the entry.
        run.prompts.answer = QMessageBox::No;
        run.click_cell(1, ViewTableModel::DELETE_COLUMN);
        QCOMPARE(run.prompts.questions.last(), QStringLiteral("Delete Entry: Delete 'Bram'?"));
        QVERIFY(run.session().document().entries().contains(1));
        run.prompts.answer = QMessageBox::Yes;
        run.click_cell(1, ViewTableModel::DELETE_COLUMN);
        QVERIFY(!run.session().document().entries().contains(1));
        QVERIFY(run.session().document().trash_bin().empty());  // gone for good
        QCOMPARE(run.model().row_of(1), -1);
        QCOMPARE(run.session().entry_count_var(), QStringLiteral("3 entries"));
        // An uid no longer present: nothing happens, nothing is asked. (The
        // table lists only entries present, so no click reaches this.)
        const int asked = run.prompts.questions.size();
        run.tab->_ve_delete(1);
        run.tab->_ve_duplicate(1);
        QCOMPARE(run.prompts.questions.size(), asked);
        QCOMPARE(run.session().document().entries().size(), size_t(3));
    }

    void search_sort_and_the_empty_table() {
        Run run;
        QVERIFY(test::type_into(run.tab->search_field(), QStringLiteral("harbor")));
        QCOMPARE(run.model().rowCount(), 1);
        QCOMPARE(run.model().uid_at(0), Uid(2));
        run.tab->search_field()->set_value("");
        run.tab->sort_combo()->setCurrentText("Z-A");
        QCOMPARE(run.model().uid_at(0), Uid(2));
        // A change elsewhere reaches the table without a search or sort.
        run.session().document().change(QStringLiteral("test edit"),
                                        [&](LorebookState& lore) { lore.entries.clear(); });
        QCOMPARE(run.model().rowCount(), 0);
        QVERIFY(run.tab->empty_label()->isVisible());
        QCOMPARE(run.tab->export_block()->statistics_label()->text(), QStringLiteral("0 entries"));
    }

    // A large lorebook's rows come from a worker; whatever happens while one
    // builds, the table ends up showing the lorebook as it is by then.
    void a_change_while_the_rows_are_built_is_what_the_table_shows() {
        Run run;
        run.tab->sync_limit = 0;  // every build goes to a worker, as past the limit
        QSignalSpy refreshed(run.tab, &ViewExportTab::table_refreshed);
        auto settled = [&] { return !run.tab->building() && !refreshed.isEmpty(); };

        // A change elsewhere: the old rows give way to the loading note at
        // once. A second change before the first build returns overtakes it.
        run.session().document().change(QStringLiteral("test edit"), [&](LorebookState& lore) {
            lore.entries.edit(0)->operator[]("comment") = "Azra";
        });
        QVERIFY(run.tab->building());
        QCOMPARE(run.tab->table_box()->currentWidget(), run.tab->loading_label());
        const Uid dune = run.add("Dune", {"dune"}, "Sand.");
        QTRY_VERIFY(settled());
        QCOMPARE(refreshed.size(), 1);  // the overtaken build was never shown
        QCOMPARE(run.tab->table_box()->currentWidget(), run.tab->table_view());
        QCOMPARE(run.model().rowCount(), 4);
        QCOMPARE(run.model().uid_at(0), Uid(0));  // "Azra" sorts first
        QCOMPARE(run.model().data(run.cell(0, ViewTableModel::NAME_COLUMN), Qt::DisplayRole).toString(),
                 QStringLiteral("Azra"));
        QVERIFY(run.model().row_of(dune) >= 0);
        QCOMPARE(run.tab->export_block()->statistics_label()->text(),
                 QStringLiteral("📊 4 entries | 13 tokens"));

        // A search over rows that still match the lorebook keeps them in view;
        // a switch ticked off meanwhile reaches the session at once and is
        // not undone by the build that started before it.
        refreshed.clear();
        QVERIFY(test::type_into(run.tab->search_field(), QStringLiteral("harbor")));
        QVERIFY(run.tab->building());
        QCOMPARE(run.tab->table_box()->currentWidget(), run.tab->table_view());
        QVERIFY(
            run.model().setData(run.cell(2, ViewTableModel::NAME_COLUMN), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(!entry_enabled(run.session().document().entries().at(2)));
        QTRY_VERIFY(settled());
        QCOMPARE(run.model().rowCount(), 1);
        QCOMPARE(run.model().uid_at(0), Uid(2));
        QCOMPARE(run.model().data(run.cell(2, ViewTableModel::NAME_COLUMN), Qt::CheckStateRole).toInt(),
                 int(Qt::Unchecked));
        QCOMPARE(run.tab->export_block()->statistics_label()->text(),
                 QStringLiteral("📊 1 entries | 5 tokens"));

        // Sort choices go the same way, and the newest request wins: a
        // keystroke made while the sort is being applied is not lost.
        refreshed.clear();
        run.tab->search_field()->set_value("");
        run.tab->sort_combo()->setCurrentText("Z-A");
        QVERIFY(run.tab->building());
        QVERIFY(test::type_into(run.tab->search_field(), QStringLiteral("sand")));
        QTRY_VERIFY(settled());
        QCOMPARE(refreshed.size(), 1);
        QCOMPARE(run.model().rowCount(), 1);
        QCOMPARE(run.model().uid_at(0), Uid(dune));

        // An emptied lorebook shows its note.
        refreshed.clear();
        run.session().document().change(QStringLiteral("test edit"),
                                        [&](LorebookState& lore) { lore.entries.clear(); });
        QTRY_VERIFY(settled());
        QCOMPARE(run.tab->table_box()->currentWidget(), run.tab->empty_label());
        QCOMPARE(run.tab->export_block()->statistics_label()->text(), QStringLiteral("0 entries"));
    }

    void ctrl_e_copy_and_the_changelog_of_a_second_export() {
        Run run;
        run.app->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(run.app.get()));
        const QString path = QString::fromStdString((run.home.path() / "lore.json").string());
        QVERIFY(run.export_to(path, [&] { QTest::keyClick(run.app.get(), Qt::Key_E, Qt::ControlModifier); }));
        QVERIFY(QFile::exists(path));
        // The first export makes the archive folder and says where it is.
        const QString archives = QString::fromStdString((run.home.path() / "tws_archives").string());
        QCOMPARE(run.session().status_var(),
                 QStringLiteral("💾 Exported 3 entries as JSON → lore.json (📁 copies are kept in %1)")
                     .arg(archives));
        QCOMPARE(run.prompts.filters.last(), QStringLiteral("JSON (*.json)"));
        // Auto-archive is on by default.
        QCOMPARE(QDir(QString::fromStdString((run.home.path() / "tws_archives").string()))
                     .entryList(QDir::Files)
                     .size(),
                 1);
        const QString box1 = run.tab->export_block()->changelog_box()->get();
        QVERIFY2(box1.contains("Initial export: 3 entries as JSON (SillyTavern V2)"), qPrintable(box1));

        run.add("Dune", {"dune"}, "Sand.");
        run.session().document().change(QStringLiteral("test edit"), [](LorebookState& lore) {
            (*lore.entries.edit(0))["content"] = "A ranger of the far north.";
        });
        QVERIFY(run.export_to(path, [&] { QTest::keyClick(run.app.get(), Qt::Key_E, Qt::ControlModifier); }));
        const QStringList lines =
            run.tab->export_block()->changelog_box()->get().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[1].endsWith("] +1 new (Dune) | ~1 modified (Aria) → JSON (SillyTavern V2)"),
                 qPrintable(lines[1]));

        // NovelAI as JSON proposes a .lorebook file.
        run.tab->export_block()->schema_combo()->setCurrentText("NovelAI");
        QVERIFY(run.export_to(QString::fromStdString((run.home.path() / "nai").string()),
                              [&] { run.session().exports().export_lorebook(); }));
        QCOMPARE(run.prompts.filters.last(), QStringLiteral("NovelAI Lorebook (*.lorebook);;JSON (*.json)"));
        QCOMPARE(run.prompts.suggested.last(), QStringLiteral("lorebook.lorebook"));
        QVERIFY(QFile::exists(QString::fromStdString((run.home.path() / "nai.lorebook").string())));

        // Copy as YAML puts the JSON text on the clipboard; no changelog line.
        run.tab->export_block()->format_combo()->setCurrentText("YAML");
        QTest::mouseClick(run.tab->export_block()->copy_button(), Qt::LeftButton);
        const json copied = json::parse(QGuiApplication::clipboard()->text().toStdString());
        QCOMPARE(copied["lorebookVersion"].get<int>(), 5);
        QCOMPARE(run.session().status_var(), QStringLiteral("📋 Copied 4 entries as YAML"));
        QCOMPARE(run.session().exports().export_changelog().history().size(), size_t(3));

        // Markdown chosen as a ".json" name is written as ".md": the file's
        // extension always matches its format.
        run.tab->export_block()->schema_combo()->setCurrentText("SillyTavern V2");
        run.tab->export_block()->format_combo()->setCurrentText("Markdown");
        QVERIFY(run.export_to(QString::fromStdString((run.home.path() / "notes.json").string()),
                              [&] { run.session().exports().export_lorebook(); }));
        QCOMPARE(run.prompts.suggested.last(), QStringLiteral("lorebook.md"));
        QVERIFY(QFile::exists(QString::fromStdString((run.home.path() / "notes.md").string())));
        QVERIFY(!QFile::exists(QString::fromStdString((run.home.path() / "notes.json").string())));
    }

    void a_folder_that_cannot_be_written_is_a_clear_error() {
        Run run;
        // A path under a plain file: no user, root included, can write there.
        const auto blocker = run.home.path() / "not_a_folder";
        { std::ofstream(blocker) << "x"; }
        const QString path = QString::fromStdString((blocker / "lore.json").string());
        QVERIFY(!run.export_to(path, [&] { run.session().exports().export_lorebook(); }));
        QVERIFY2(run.session().status_var().startsWith("❌ Export failed: "),
                 qPrintable(run.session().status_var()));
        // The whole error: the folder named in it is not cut off.
        QVERIFY2(run.session().status_var().contains(QStringLiteral("not_a_folder")),
                 qPrintable(run.session().status_var()));
        QVERIFY(run.session().exports().export_changelog().history().empty());
        QCOMPARE(run.tab->export_block()->changelog_box()->get(),
                 QString::fromUtf8(ExportChangelog::EMPTY_TEXT));
        QVERIFY(!std::filesystem::exists(run.home.path() / "tws_archives"));

        // An empty lorebook asks for no file at all.
        run.session().document().change(QStringLiteral("test edit"),
                                        [&](LorebookState& lore) { lore.entries.clear(); });
        run.session().exports().export_lorebook();
        QCOMPARE(run.session().status_var(), QStringLiteral("⚠ No entries to export"));
        QTest::mouseClick(run.tab->export_block()->copy_button(), Qt::LeftButton);
        QCOMPARE(run.session().status_var(), QStringLiteral("⚠ No entries to copy"));
    }

    void simulator_result_label() {
        Run run;
        LoreSimulatorBox* box = run.tab->simulator();
        box->draw = seeded_percent_draw(7);
        auto simulate = [&](const QString& text, int rules) {
            box->message_box()->setPlainText(text);
            box->rules_combo()->setCurrentIndex(rules);
            QSignalSpy done(box, &LoreSimulatorBox::simulated);
            QTest::mouseClick(box->simulate_button(), Qt::LeftButton);
            QVERIFY(done.wait(20000));
        };
        simulate("", 0);
        QCOMPARE(box->result_label()->text(), QStringLiteral("⚠ Enter a test message first"));
        simulate("Aria walked to the harbor", 0);
        QCOMPARE(box->result_label()->text(), QStringLiteral("⚡ 2 activated: Aria, Cove"));
        // Unticked in the table: out of both rule sets.
        QVERIFY(
            run.model().setData(run.cell(0, ViewTableModel::NAME_COLUMN), Qt::Unchecked, Qt::CheckStateRole));
        simulate("Aria walked to the harbor", 0);
        QCOMPARE(box->result_label()->text(), QStringLiteral("⚡ 1 activated: Cove"));
        // Choosing the front-end rules derives their key index on a worker at
        // once; a click meanwhile waits for it and then simulates.
        box->rules_combo()->setCurrentIndex(1);
        QVERIFY(box->preparing());
        simulate("Aria walked to the harbor", 1);
        QCOMPARE(box->result_label()->text(), QStringLiteral("⚡ 1 activated: Cove"));
        // Front-end rules: whole words only, and the last two lines.
        simulate("bramble\nan old cove", 1);
        QCOMPARE(box->result_label()->text(), QStringLiteral("⚡ 1 activated: Cove"));
        simulate("bram\nsomething\nelse", 1);
        QCOMPARE(box->result_label()->text(), QStringLiteral("💤 No entries activated"));
        QVERIFY(box->result_label()->toolTip().isEmpty());
        simulate("bram", 1);
        QCOMPARE(box->result_label()->toolTip(), QStringLiteral("Bram — key 'bram'"));
    }

    void prompt_preview_follows_each_simulation() {
        Run run;
        // Cove goes into the chat, two messages from its end, as the user.
        run.session().document().change(QStringLiteral("test edit"), [](LorebookState& lore) {
            Entry* cove = lore.entries.edit(2);
            (*cove)["position"] = 4;
            (*cove)["depth"] = 2;
            (*cove)["role"] = 1;
        });
        LoreSimulatorBox* box = run.tab->simulator();
        box->draw = seeded_percent_draw(7);
        auto* preview = box->findChild<QPlainTextEdit*>(QStringLiteral("simulatorPrompt"));
        QVERIFY(preview);
        QCOMPARE(preview->accessibleName(), QStringLiteral("Prompt preview"));
        QVERIFY(preview->isReadOnly());
        QVERIFY(preview->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(preview->toPlainText().isEmpty());
        QWidget* below = run.tab->export_block();
        const QPoint below_at = below->mapTo(run.app.get(), QPoint());
        const int preview_height = preview->height();

        auto simulate = [&](const QString& text) {
            box->message_box()->setPlainText(text);
            QSignalSpy done(box, &LoreSimulatorBox::simulated);
            QTest::mouseClick(box->simulate_button(), Qt::LeftButton);
            QVERIFY(done.wait(20000));
        };
        simulate("Aria walked to the harbor");
        QCOMPARE(preview->toPlainText(), QStringLiteral("Before the character definitions — 5 tokens\n"
                                                        "  Aria (uid 0) — 5 tokens\n"
                                                        "At depth 2 (user) — 5 tokens\n"
                                                        "  Cove (uid 2) — 5 tokens\n"
                                                        "Total: 10 tokens, no budget"));
        // Filling it moved nothing below it.
        QCOMPARE(preview->height(), preview_height);
        QCOMPARE(below->mapTo(run.app.get(), QPoint()), below_at);

        // The next simulation replaces it, under either rule set.
        box->rules_combo()->setCurrentIndex(1);
        simulate("bram");
        QCOMPARE(preview->toPlainText(), QStringLiteral("Before the character definitions — 2 tokens\n"
                                                        "  Bram (uid 1) — 2 tokens\n"
                                                        "Total: 2 tokens, no budget"));
        simulate("nobody here");
        QCOMPARE(preview->toPlainText(), QStringLiteral("Total: 0 tokens, no budget"));
        // Without a message there is nothing to preview.
        simulate("");
        QVERIFY(preview->toPlainText().isEmpty());
        QCOMPARE(below->mapTo(run.app.get(), QPoint()), below_at);
    }
};

QTEST_MAIN(ViewExportTabTest)
#include "view_export_tab_test.moc"
