// The editor's "⚙ Activation" section and the bulk edit as a user meets them:
// each control's value reaches the entry through Save (one undo step), values
// the controls cannot show are kept, the section's open state is remembered,
// it fits the smallest window, and "✏ Edit N entries…" changes only the
// selected entries.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include "../../shell/shell_run.h"
#include "app/common/async.h"
#include "app/shell/tomewright_app.h"
#include "app/tabs/editor/activation_controls.h"
#include "app/tabs/editor/bulk_edit_dialog.h"
#include "app/tabs/editor/editor_list_model.h"
#include "app/tabs/editor/editor_tab.h"
#include "app/tabs/editor/replace_dialog.h"
#include "editor_test_run.h"
#include "gui/user_input.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;
using test::add_named;
using test::EditorRun;

namespace {

// Sets the control of `field` as a user would: a tick, a number, a choice or
// typed text.
void set_control(ActivationControls* c, const std::string& field, const QVariant& value) {
    // QVERIFY2 returns from this helper only. On an unknown field the failure is recorded but the
    // calling test runs on, so its later checks may fail as well.
    QWidget* w = c->control(field);
    QVERIFY2(w, field.c_str());
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        // A click toggles, so it is sent only when the box differs from the wanted state. For
        // "disable" the box starts ticked; the input false makes one click, which unticks it and
        // stores true.
        if (box->isChecked() != value.toBool()) QTest::mouseClick(box, Qt::LeftButton);
    } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        // QSpinBox clamps to its range, so an input outside it would arrive changed and the stored
        // value would not match.
        spin->setValue(value.toInt());
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // The value is the index in the list, not what gets stored: for caseSensitive index 1 is
        // stored as true, for matchWholeWords index 2 is stored as false.
        combo->setCurrentIndex(value.toInt());
    } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
        // Selecting first makes the typed text replace what is there. Without it a second call on
        // the same field would add to the first text.
        line->selectAll();
        QTest::keyClicks(line, value.toString());
    } else if (field == "delayUntilRecursion") {
        // This control is a plain widget holding a tick box and a number, so the casts above all
        // miss it and it is known by its field name. The box is ticked before the number is set.
        auto* on = w->findChild<QCheckBox*>();
        if (!on->isChecked()) QTest::mouseClick(on, Qt::LeftButton);
        w->findChild<QSpinBox*>()->setValue(value.toInt());
    }
}

}  // namespace

// The tests share no members: each builds its own session and tab, so none relies on what another
// left behind. Qt Test finds them as private slots and runs them in the order they are declared.
class EditorActivationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests, so the theme is loaded before the first widget is built.
    void initTestCase() { ui::Theme::load(json::object()); }

    // Qt Test pairs this with the test of the same name without "_data" and runs that test once
    // per row, each time with a fresh session.
    void each_control_round_trips_through_save_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QString>("stored");  // the entry's value after Save, as JSON
        // The inputs differ from what a new entry holds, for example order 5 against 100 and
        // position 4 against 0, so a control whose value never reached the entry would be noticed.
        // The key row also covers tidying: "Moon,  tide" is split at the comma, trimmed and put in
        // lower case.
        const struct {
            const char* field;
            QVariant input;
            const char* stored;
        } rows[] = {
            {"keysecondary", QStringLiteral("Moon,  tide"), R"(["moon","tide"])"},
            {"selectiveLogic", 3, "3"},
            {"constant", true, "true"},
            {"disable", false, "true"},  // the control says "Enabled"
            {"order", 5, "5"},
            {"position", 4, "4"},
            {"useProbability", false, "false"},
            {"probability", 40, "40"},
            {"scanDepth", 7, "7"},
            {"caseSensitive", 1, "true"},
            {"matchWholeWords", 2, "false"},
            {"group", QStringLiteral("heroes"), R"("heroes")"},
            {"groupOverride", true, "true"},
            {"groupWeight", 250, "250"},
            {"useGroupScoring", 1, "true"},
            {"excludeRecursion", true, "true"},
            {"preventRecursion", true, "true"},
            {"delayUntilRecursion", 2, "2"},
            {"sticky", 3, "3"},
            {"cooldown", 2, "2"},
            {"delay", 1, "1"},
            {"ignoreBudget", true, "true"},
            {"automationId", QStringLiteral("qr1"), R"("qr1")"},
        };
        // The field name doubles as the row's tag, so a failure names its field. Values must be
        // streamed in the order the columns were added.
        for (const auto& r : rows) QTest::newRow(r.field) << r.field << r.input << r.stored;
        // Shown only for "at depth" and for an outlet: set after the position.
        QTest::newRow("depth") << "depth" << QVariant(2) << "2";
        QTest::newRow("role") << "role" << QVariant(1) << "1";
        QTest::newRow("outletName") << "outletName" << QVariant(QStringLiteral("gear")) << R"("gear")";
    }
    void each_control_round_trips_through_save() {
        QFETCH(QString, field);
        QFETCH(QVariant, input);
        QFETCH(QString, stored);
        EditorRun run;
        AppSession& session = *run.session;
        // Two entries are needed: the first is edited, the second shows that the save stayed with
        // the selection and gives the test somewhere to switch to.
        add_named(session, "Lyra", "Ranger.");
        add_named(session, "Mara", "Smith.");
        EditorTab tab(session, nullptr);
        tab.show();
        // The section starts closed, and a control inside a closed section would fail the
        // visibility check below.
        tab.activation_section()->set_open(true);
        tab.select_rows({0});
        ActivationControls* c = tab.activation_section()->controls();
        const std::string name = field.toStdString();
        // Depth and role appear at position 4, the outlet name at position 7. This has to come
        // before the visibility check, and it is why position is left out of the comparison of the
        // other fields.
        if (name == "depth" || name == "role") set_control(c, "position", 4);
        if (name == "outletName") set_control(c, "position", 7);
        QVERIFY(c->control(name)->isVisibleTo(&tab));
        QVERIFY(!c->control(name)->accessibleName().isEmpty());
        QVERIFY(!c->control(name)->toolTip().isEmpty());
        set_control(c, name, input);
        // A copy, not a reference: the save changes the document, and this state is compared with
        // it afterwards and again after the undo.
        const Entry before = session.document().entries().at(0);
        const std::size_t steps = session.document().undo_depth();
        // Cleared after the setup so that the check below passes only if the save itself marks the
        // project as modified.
        session.document().set_project_modified(false);
        tab.save_current_entry();
        const Entry& after = session.document().entries().at(0);
        // Comparing the JSON text checks the type too: the number 5 and the string "5" give
        // different text.
        QCOMPARE(QString::fromStdString(after[name].dump()), stored);
        QCOMPARE(session.document().undo_depth(), steps + 1);
        QVERIFY(session.document().project_modified());
        // Nothing else of the entry moved, and the other entry is untouched.
        for (auto it = before.begin(); it != before.end(); ++it)
            if (it.key() != name && it.key() != "position") QCOMPARE(after[it.key()], it.value());
        QCOMPARE(session.document().entries().at(1)["order"], 100);
        // Reopening the entry shows the saved value; undo takes it back.
        tab.select_rows({1});
        // Leaving the entry and coming back fills the controls from the document again; otherwise
        // they could simply still hold the typed input.
        tab.select_rows({0});
        QCOMPARE(QString::fromStdString(c->values()[name].dump()), stored);
        session.document().undo();
        QCOMPARE(session.document().entries().at(0), before);
        // The entry stays selected during the undo, so the controls must follow the document by
        // themselves. read_field gives the expected value for the old entry.
        QCOMPARE(QString::fromStdString(c->values()[name].dump()),
                 QString::fromStdString(read_field(before, *find_activation_field(name)).value.dump()));
    }

    // Values the controls cannot show stay as stored through a save of
    // other changes; the label marks them.
    void odd_stored_values_are_kept() {
        EditorRun run;
        AppSession& session = *run.session;
        const Uid uid = add_named(session, "Odd", "x");
        // The values are written straight into the document, as the controls could not produce
        // them: text for a number, a depth of 20000 and a word for a yes/no choice. The tab is
        // built afterwards and meets them as stored data.
        session.document().change(QStringLiteral("odd"), [&](LorebookState& s) {
            Entry& e = *s.entries.edit(uid);
            e["order"] = "first";
            e["depth"] = 20000;
            e["caseSensitive"] = "yes";
            e["matchPersonaDescription"] = true;
        });
        EditorTab tab(session, nullptr);
        tab.select_rows({0});
        // The control carries a "kept" property while the stored value is one it cannot show.
        QVERIFY(tab.activation_section()->controls()->control("order")->property("kept").toBool());
        // A change to another field gives the save something to write, so the odd values are
        // tested against a real write.
        set_control(tab.activation_section()->controls(), "probability", 30);
        tab.save_current_entry();
        const Entry& e = session.document().entries().at(uid);
        QCOMPARE(e["order"], "first");
        QCOMPARE(e["depth"], 20000);
        QCOMPARE(e["caseSensitive"], "yes");
        QCOMPARE(e["matchPersonaDescription"], true);
        QCOMPARE(e["probability"], 30);
    }

    void section_is_closed_by_default_and_remembered() {
        EditorRun run;
        AppSession& session = *run.session;
        {
            // The inner block destroys the first tab before the second is built, so the open state
            // can only come from the session's settings.
            EditorTab tab(session, nullptr);
            ActivationSection* section = tab.activation_section();
            QVERIFY(!section->is_open());
            QVERIFY(!tab.findChild<QScrollArea*>(QStringLiteral("editorActivationBody"))->isVisibleTo(&tab));
            QTest::keyClick(section->header(), Qt::Key_Space);  // keyboard-reachable
            QVERIFY(section->is_open());
            // Comparing with a filled optional also proves that the setting has been given a
            // value.
            QCOMPARE(session.settings_values().activation_open, std::optional<bool>(true));
        }
        EditorTab again(session, nullptr);
        QVERIFY(again.activation_section()->is_open());
        json profile = json::object();
        // Checks the form that goes into the profile as well, not only the value held in memory.
        session.settings_values().write_to_profile(profile, nullptr, "p");
        QCOMPARE(profile["activation_open"], true);
    }

    // At the smallest window the open section leaves the content box room
    // for five lines, no control is cut off at the side, and the pane
    // scrolls to what does not fit below.
    void section_fits_the_minimum_window() {
        test::ShellRun run;
        TomewrightApp& app = run.open();
        app.show();
        app.resize(1000, 700);
        // Sizes and positions are dependable only once the window is on screen and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        app.switch_tab("editor");
        auto* editor = app.findChild<EditorTab*>();
        QVERIFY(editor);
        add_named(app.session(), "Lyra", "Ranger.");
        editor->select_rows({0});
        editor->activation_section()->set_open(true);
        editor->activation_section()->controls()->control("position")->setFocus();
        // Position 4 also shows depth and role, so the section is measured with these extra
        // controls in it.
        set_control(editor->activation_section()->controls(), "position", 4);
        QApplication::processEvents();
        // A layout whose minimum is larger than the window would have pushed the window to grow,
        // and the measurements below would then be for the wrong size.
        QCOMPARE(app.size(), QSize(1000, 700));
        auto* box = editor->content_box();
        // The limit follows the font: with a line spacing of 18 pixels the box must be at least 90
        // high.
        const int line = box->text()->fontMetrics().lineSpacing();
        QVERIFY2(box->height() >= 5 * line, qPrintable(QString::number(box->height())));
        auto* body = editor->findChild<QScrollArea*>(QStringLiteral("editorActivationBody"));
        auto* pane = editor->findChild<QScrollArea*>(QStringLiteral("editorRightScroll"));
        // Margins of 0 replace Qt's default of 50, so the pane scrolls for the body alone.
        pane->ensureWidgetVisible(body, 0, 0);
        QApplication::processEvents();
        // In viewport coordinates 0 is the top visible row. QRect::bottom() is top + height - 1,
        // so a body of 300 in a viewport of 300 ends at 299 and still passes.
        const QRect in_pane(body->mapTo(pane->viewport(), QPoint(0, 0)), body->size());
        QVERIFY2(in_pane.top() >= 0 && in_pane.bottom() < pane->viewport()->height(),
                 qPrintable(QStringLiteral("%1 %2").arg(in_pane.y()).arg(pane->viewport()->height())));
        QVERIFY2(
            body->viewport()->width() >= editor->activation_section()->controls()->minimumSizeHint().width(),
            qPrintable(QString::number(body->viewport()->width())));
        // The pane scrolls to what does not fit below: Save is reached.
        auto* save = editor->findChild<QWidget*>(QStringLiteral("editorSave"));
        pane->ensureWidgetVisible(save);
        QApplication::processEvents();
        const QRect save_rect(save->mapTo(pane->viewport(), QPoint(0, 0)), save->size());
        QVERIFY(save_rect.top() >= 0 && save_rect.bottom() < pane->viewport()->height());
        // Being visible in the pane counts only if the pane itself lies within the window.
        QVERIFY(app.rect().contains(QRect(pane->mapTo(&app, QPoint(0, 0)), pane->size())));
        app.session().document().set_project_modified(false);
    }

    // Three of five entries selected: the dialog sets the ticked fields and
    // adds a key on those three alone, as one undo step with one history
    // version per changed entry.
    void bulk_edit_of_three_of_five() {
        EditorRun run;
        AppSession& session = *run.session;
        // The entries get uids 0 to 4 in this order, so row numbers and uids agree; the loop over
        // uids below relies on that.
        for (const char* n : {"A", "B", "C", "D", "E"}) add_named(session, n, std::string("text ") + n);
        EditorTab tab(session, nullptr);
        tab.show();
        tab.select_rows({1, 2, 4});
        auto* button = tab.findChild<QWidget*>(QStringLiteral("editorBatchEdit"));
        QVERIFY(button && button->isVisibleTo(&tab));
        QCOMPARE(button->accessibleName(), QStringLiteral("✏ Edit 3 entries…"));
        int asked = 0;
        bool clicked = false;
        // Replaces the step that asks the user. The lambda fills in a real dialog without running
        // it modally, and the edit it returns is what the tab applies.
        tab.choose_bulk_edit = [&](int count) -> BulkEdit {
            asked = count;
            BulkEditDialog dialog(&tab, count);
            ActivationControls* c = dialog.controls();
            // The set box decides whether a field is part of the edit; the control beside it only
            // supplies the value.
            QTest::mouseClick(c->set_box("order"), Qt::LeftButton);
            set_control(c, "order", 5);
            QTest::mouseClick(c->set_box("position"), Qt::LeftButton);
            set_control(c, "position", 4);
            set_control(c, "depth", 9);  // left unticked: leave as is
            dialog.findChild<QLineEdit*>(QStringLiteral("bulkAddKeys"))->setText(QStringLiteral("Moon"));
            clicked = test::click(dialog, QStringLiteral("bulkApply"));
            return dialog.edit();
        };
        const Lorebook before = session.document().entries();
        const std::size_t steps = session.document().undo_depth();
        // The dialog step runs within the click, so its count can be checked at once. The edit
        // itself may finish later, hence the polling for the status text.
        QVERIFY(test::click(tab, QStringLiteral("editorBatchEdit")));
        QCOMPARE(asked, 3);
        QVERIFY(clicked);
        QTRY_COMPARE(session.status_var(), QStringLiteral("✏ Edited 3 of 3 entries"));
        QCOMPARE(session.document().undo_depth(), steps + 1);
        const std::vector<Uid> selected = {1, 2, 4};
        for (Uid uid = 0; uid < 5; ++uid) {
            const Entry& e = session.document().entries().at(uid);
            const bool in = std::find(selected.begin(), selected.end(), uid) != selected.end();
            QCOMPARE(e["order"], in ? 5 : 100);
            QCOMPARE(e["position"], in ? 4 : 0);
            // Depth stays 4 on all five entries, although the dialog's control was set to 9,
            // because its set box was not ticked.
            QCOMPARE(e["depth"], 4);
            QCOMPARE(e["key"], in ? json::array({"moon"}) : json::array());
            QCOMPARE(entry_versions(session.document().lore(), uid).size(), in ? 1u : 0u);
        }
        session.document().undo();
        QCOMPARE(session.document().entries(), before);
        // The undo takes back the history version along with the values.
        QVERIFY(entry_versions(session.document().lore(), 1).empty());

        // Cancel changes nothing.
        tab.select_rows({0, 1});
        // Still true from the first round, so without the reset the later check would prove
        // nothing.
        clicked = false;
        tab.choose_bulk_edit = [&](int count) -> BulkEdit {
            BulkEditDialog dialog(&tab, count);
            // A field is ticked so that there is an edit to throw away; Cancel on an untouched
            // dialog would show less.
            QTest::mouseClick(dialog.controls()->set_box("order"), Qt::LeftButton);
            clicked = test::click(dialog, QStringLiteral("bulkCancel"));
            return dialog.edit();
        };
        QVERIFY(test::click(tab, QStringLiteral("editorBatchEdit")));
        QVERIFY(clicked);
        // With no change expected there is nothing to poll for. Waiting for the workers and then
        // handling their events gives a stray write the chance to land before the comparison.
        wait_for_workers();
        QApplication::processEvents();
        QCOMPARE(session.document().entries(), before);
    }

    // The preview lists every change with its count before anything is
    // written; answered No nothing changes, Yes writes all as one step.
    void replace_preview_answered_no_then_yes() {
        EditorRun run(QMessageBox::No);
        AppSession& session = *run.session;
        // The sample gives three matches in two entries: the name and the text of the first, and
        // "dragons" in the second. "Dragon" shows that case is ignored, "dragons" that part of a
        // word counts; the third entry has no match.
        add_named(session, "Dragon Lord", "The dragon of the north.");
        add_named(session, "Sword", "A blade against dragons.");
        add_named(session, "Harbor", "Boats.");
        EditorTab tab(session, nullptr);
        tab.show();
        QVERIFY(test::click(tab, QStringLiteral("editorReplace")));
        ReplaceDialog* dialog = tab.replace_window();
        QVERIFY(dialog);
        QVERIFY(test::type_into(dialog->findChild<QLineEdit*>(QStringLiteral("replaceFind")), "dragon"));
        QVERIFY(test::type_into(dialog->findChild<QLineEdit*>(QStringLiteral("replaceWith")), "wyrm"));
        QVERIFY(test::click(*dialog, QStringLiteral("replacePreviewButton")));
        QTRY_COMPARE(dialog->count_text(), QStringLiteral("3 matches in 2 entries"));
        QVERIFY(dialog->preview_text().contains(QStringLiteral("  Name (1): Dragon Lord\n    → wyrm Lord")));
        QVERIFY(dialog->preview_text().contains(QStringLiteral("→ A blade against wyrms.")));

        const Lorebook before = session.document().entries();
        const std::size_t steps = session.document().undo_depth();
        // Counted beforehand, so the wait below is for one new question, whatever was asked
        // earlier.
        const int asked = static_cast<int>(run.prompts.texts.size());
        QVERIFY(test::click(*dialog, QStringLiteral("replaceGo")));
        QTRY_COMPARE(static_cast<int>(run.prompts.texts.size()), asked + 1);
        QCOMPARE(run.prompts.texts.last(),
                 QStringLiteral("Replace 3 matches in 2 entries?\n(One step: Undo takes it back)"));
        QCOMPARE(session.document().entries(), before);
        QCOMPARE(session.document().undo_depth(), steps);

        // The same dialog and search are used again; only the answer to the question changes.
        run.prompts.answer = QMessageBox::Yes;
        QVERIFY(test::click(*dialog, QStringLiteral("replaceGo")));
        QTRY_COMPARE(dialog->count_text(), QStringLiteral("✅ Replaced in 2 entries"));
        QCOMPARE(session.document().undo_depth(), steps + 1);
        // The name shown in the preview is stored under "comment". The replacement goes in as
        // typed, so the capital of "Dragon" is not carried over.
        QCOMPARE(session.document().entries().at(0)["comment"], "wyrm Lord");
        QCOMPARE(session.document().entries().at(1)["content"], "A blade against wyrms.");
        QCOMPARE(session.document().entries().at(2), before.at(2));
        QCOMPARE(entry_versions(session.document().lore(), 0).size(), 1u);
        QCOMPARE(dialog->count_text(), QStringLiteral("✅ Replaced in 2 entries"));
        session.document().undo();
        QCOMPARE(session.document().entries(), before);

        // A pattern that does not compile is said and writes nothing.
        QTest::mouseClick(dialog->findChild<QCheckBox*>(QStringLiteral("replaceRegex")), Qt::LeftButton);
        // The open bracket is an error only as a pattern; as plain text it would be an ordinary
        // search, so the regex box is ticked first.
        dialog->findChild<QLineEdit*>(QStringLiteral("replaceFind"))->setText(QStringLiteral("(dragon"));
        QVERIFY(test::click(*dialog, QStringLiteral("replaceGo")));
        QTRY_VERIFY(dialog->count_text().startsWith(QStringLiteral("⚠ the pattern does not compile")));
        QCOMPARE(session.document().entries(), before);
    }

    // A secondary key SillyTavern would read otherwise than it looks is
    // flagged as it is typed, with the lint's words and fix; a good one
    // clears the flag.
    void a_misread_secondary_key_is_flagged_as_typed() {
        EditorRun run;
        AppSession& session = *run.session;
        add_named(session, "Lyra", "Ranger.");
        EditorTab tab(session, nullptr);
        tab.show();
        tab.activation_section()->set_open(true);
        tab.select_rows({0});
        ActivationControls* c = tab.activation_section()->controls();
        auto* warning = c->findChild<QLabel*>(QStringLiteral("activationKeyWarning"));
        // Being visible to the tab depends on each parent in between, so the section had to be
        // opened first; otherwise the hidden state here would prove nothing.
        QVERIFY(warning && !warning->isVisibleTo(&tab));
        set_control(c, "keysecondary", QStringLiteral("/dragon/v"));
        QVERIFY(warning->isVisibleTo(&tab));
        QVERIFY2(warning->text().startsWith(QStringLiteral("⚠ '/dragon/v': ")), qPrintable(warning->text()));
        QVERIFY2(warning->text().contains(QStringLiteral(" → ")), qPrintable(warning->text()));
        // The new key replaces the old one in the field, and the flag must go without a save or a
        // new selection.
        set_control(c, "keysecondary", QStringLiteral("/dragon/i"));
        QVERIFY(!warning->isVisibleTo(&tab));
    }

    // Lets background work finish before the program ends, so that no worker is still running
    // during shutdown.
    void cleanupTestCase() { wait_for_workers(); }
};

// Supplies main() with a QApplication. The moc file has to be included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(EditorActivationTest)
#include "editor_activation_test.moc"
