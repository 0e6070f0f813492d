// The Import tab: each button through a scripted file chooser, the paste
// box, files dropped on the tab, undo after an import, and the failures the
// status line reports.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>

#include <fstream>

#include "../editor/editor_test_run.h"
#include "app/common/async.h"
#include "app/tabs/import/import_tab.h"
#include "core/helpers/logs.h"
#include "support/test_data.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/flat_entry.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;

namespace {

QString fixture(const char* rel) { return QString::fromStdString((test::fixtures_dir() / rel).string()); }

// Presses the button and waits until a worker's import has been handled.
void press_and_wait(ImportTab& tab, const QString& button) {
    QSignalSpy done(&tab, &ImportTab::import_finished);
    QVERIFY(test::press(&tab, button));
    QVERIFY(done.count() == 1 || done.wait(10000));
}

std::vector<std::string> names(const Lorebook& book) {
    std::vector<std::string> out;
    book.for_each([&](Uid, const Entry& e) { out.push_back(e["comment"].get<std::string>()); });
    return out;
}

void drop_file(ImportTab& tab, const QString& path) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&tab, &enter);
    QVERIFY(enter.isAccepted());
    QSignalSpy done(&tab, &ImportTab::import_finished);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&tab, &drop);
    QVERIFY(done.wait(10000));
}

}  // namespace

class ImportTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::Theme::load(json::object()); }

    // Every lorebook shape through "📚 Lorebook": entries after the existing
    // ones, the status and log texts, and one undo step per import.
    void lorebook_button_imports_each_shape() {
        test::EditorRun run;
        AppSession& s = *run.session;
        test::add_named(s, "Existing", "Kept as it was.");
        ImportTab tab(s, nullptr);
        QSignalSpy changed(&s.document(), &LoreDocument::changed);

        run.prompts.picks << fixture("lorebooks/world_current.json");
        press_and_wait(tab, QStringLiteral("📚 Lorebook"));
        QCOMPARE(run.prompts.open_captions.last(), QStringLiteral("Load lorebook"));
        QVERIFY(run.prompts.open_filters.last().startsWith(
            QStringLiteral("All Lorebooks (*.json *.lorebook *.png)")));
        QCOMPARE(s.status_var(), QStringLiteral("📚 Loaded 3 entries"));
        QCOMPARE(s.document().entries().size(), 4u);
        QCOMPARE(s.document().entries().uids(), (std::vector<Uid>{0, 1, 2, 3}));
        QCOMPARE(s.entry_count_var(), QStringLiteral("4 entries"));
        QVERIFY(changed.count() >= 1);
        QCOMPARE(STATUS_LOG().records().back().message, std::string("Loaded lorebook: world_current.json"));

        run.prompts.picks << fixture("lorebooks/character_card.png");
        press_and_wait(tab, QStringLiteral("📚 Lorebook"));
        QCOMPARE(s.status_var(), QStringLiteral("📚 Imported 1 entries from character card"));
        QCOMPARE(s.document().entries().at(4)["content"], "The lamp room smells of whale oil.");

        run.prompts.picks << fixture("lorebooks/novelai.lorebook");
        press_and_wait(tab, QStringLiteral("📚 Lorebook"));
        QCOMPARE(s.status_var(), QStringLiteral("📚 Imported 2 entries from NovelAI lorebook"));
        QCOMPARE(STATUS_LOG().records().back().message,
                 std::string("NovelAI import: novelai.lorebook (2 entries)"));
        QCOMPARE(s.document().entries().size(), 7u);

        // Undo takes back one import at a time.
        s.document().undo();
        QCOMPARE(s.document().entries().size(), 5u);
        s.document().undo();
        s.document().undo();
        QCOMPARE(names(s.document().entries()), std::vector<std::string>{"Existing"});
        QCOMPARE(s.current_edit_uid, std::optional<Uid>());
    }

    // Importing the same file again merges instead of duplicating: the
    // question counts what is already there; skipping is the default,
    // "Add them all" adds them again, and each import is one undo step.
    void a_second_import_of_the_same_file_asks_and_skips_by_default() {
        test::EditorRun run;
        AppSession& s = *run.session;
        ImportTab tab(s, nullptr);
        run.prompts.picks << fixture("lorebooks/world_current.json");
        press_and_wait(tab, QStringLiteral("📚 Lorebook"));
        QCOMPARE(s.document().entries().size(), 3u);
        QVERIFY(!run.prompts.titles.contains(QStringLiteral("Already in the Lorebook")));

        run.prompts.picks << fixture("lorebooks/world_current.json");
        press_and_wait(tab, QStringLiteral("📚 Lorebook"));
        QCOMPARE(run.prompts.titles.last(), QStringLiteral("Already in the Lorebook"));
        QVERIFY2(run.prompts.texts.last().startsWith(
                     QStringLiteral("world_current.json: 0 new, 3 already in the lorebook (0 changed).")),
                 qPrintable(run.prompts.texts.last()));
        QCOMPARE(s.document().entries().size(), 3u);  // skipped
        QCOMPARE(s.status_var(),
                 QStringLiteral("📚 Imported 0 new entries from world_current.json, 3 already there skipped"));

        run.prompts.choice = 2;  // Add them all
        run.prompts.picks << fixture("lorebooks/world_current.json");
        press_and_wait(tab, QStringLiteral("📚 Lorebook"));
        QCOMPARE(s.document().entries().size(), 6u);
        s.document().undo();
        QCOMPARE(s.document().entries().size(), 3u);

        run.prompts.choice = -1;  // Cancel: nothing
        run.prompts.picks << fixture("lorebooks/world_current.json");
        press_and_wait(tab, QStringLiteral("📚 Lorebook"));
        QCOMPARE(s.document().entries().size(), 3u);
    }

    void lorebook_failures_are_reported_and_add_nothing() {
        test::EditorRun run;
        AppSession& s = *run.session;
        ImportTab tab(s, nullptr);
        const QString bad = QString::fromStdString((run.home.path() / "broken.json").string());
        std::ofstream(bad.toStdString()) << "{\"entries\": {";
        struct Case {
            QString path;
            QString status;
        };
        const Case cases[] = {
            {fixture("lorebooks/aidungeon_world_info.json"),
             QStringLiteral("⚠ Unrecognized lorebook format")},
            {bad, QStringLiteral("❌ Failed to load lorebook: ")},
            {fixture("documents/page.html"), QStringLiteral("❌ Failed to load lorebook: ")},
        };
        for (const Case& c : cases) {
            run.prompts.picks << c.path;
            press_and_wait(tab, QStringLiteral("📚 Lorebook"));
            QVERIFY2(s.status_var().startsWith(c.status), qPrintable(s.status_var()));
            QVERIFY(s.document().entries().empty());
        }
        QVERIFY(STATUS_LOG().records().back().message.rfind("Lorebook load error: ", 0) == 0);
        // A cancelled dialog does nothing at all.
        const QString before = s.status_var();
        QVERIFY(test::press(&tab, QStringLiteral("📚 Lorebook")));
        QCOMPARE(s.status_var(), before);
        QVERIFY(!tab.busy());
    }

    void csv_and_text_file_buttons() {
        test::EditorRun run;
        AppSession& s = *run.session;
        ImportTab tab(s, nullptr);
        run.prompts.picks << fixture("lorebooks/table.csv");
        press_and_wait(tab, QStringLiteral("📊 CSV"));
        QCOMPARE(run.prompts.open_filters.last(), QStringLiteral("CSV (*.csv)"));
        QCOMPARE(s.status_var(), QStringLiteral("📊 Imported 2 entries from CSV"));
        QCOMPARE(s.document().entries().at(0)["key"], json::array({"beacon", "signal fire"}));
        // The same table again: its rows are there already, and skipped.
        run.prompts.picks << fixture("lorebooks/table.csv");
        press_and_wait(tab, QStringLiteral("📊 CSV"));
        QCOMPARE(run.prompts.titles.last(), QStringLiteral("Already in the Lorebook"));
        QCOMPARE(s.document().entries().size(), 2u);
        QCOMPARE(s.status_var(),
                 QStringLiteral("📚 Imported 0 new entries from table.csv, 2 already there skipped"));

        run.prompts.picks << fixture("documents/ferry_log.txt");
        press_and_wait(tab, QStringLiteral("📄 File"));
        QCOMPARE(run.prompts.open_filters.last(),
                 QStringLiteral("Text (*.txt);;Markdown (*.md);;Documents (*.docx *.odt);;All (*)"));
        QCOMPARE(s.status_var(), QStringLiteral("📄 Loaded ferry_log.txt"));
        QCOMPARE(tab.name_field()->get_value(), QStringLiteral("ferry_log"));
        QCOMPARE(tab.paste_box()->get().toStdString(), test::read_fixture("documents/ferry_log.txt"));
        QCOMPARE(s.document().entries().size(), 2u);  // loading makes no entry yet

        // A Word document gives its text, headings as "## " lines.
        run.prompts.picks << fixture("documents/salt_ledger.docx");
        press_and_wait(tab, QStringLiteral("📄 File"));
        QCOMPARE(s.status_var(), QStringLiteral("📄 Loaded salt_ledger.docx"));
        QCOMPARE(tab.name_field()->get_value(), QStringLiteral("salt_ledger"));
        QVERIFY(tab.paste_box()->get().startsWith(QStringLiteral("## The Salt Ledger\n\n## Chapter One")));
        run.prompts.picks << fixture("documents/hostile_laughs.docx");
        press_and_wait(tab, QStringLiteral("📄 File"));
        QVERIFY2(s.status_var().startsWith(QStringLiteral("❌ Failed to load file: hostile_laughs.docx: ")),
                 qPrintable(s.status_var()));

        run.prompts.picks << QString::fromStdString((run.home.path() / "missing.txt").string());
        press_and_wait(tab, QStringLiteral("📄 File"));
        QVERIFY2(s.status_var().startsWith(QStringLiteral("❌ Failed to load file: ")),
                 qPrintable(s.status_var()));
    }

    void clipboard_and_add_entry() {
        test::EditorRun run;
        AppSession& s = *run.session;
        ImportTab tab(s, nullptr);
        QGuiApplication::clipboard()->clear();
        QVERIFY(test::press(&tab, QStringLiteral("📋 Clipboard")));
        QCOMPARE(s.status_var(), QStringLiteral("⚠ Nothing in clipboard"));
        QVERIFY(test::press(&tab, QStringLiteral("+ Add Entry")));
        QCOMPARE(s.status_var(), QStringLiteral("⚠ Nothing to import"));
        QVERIFY(s.document().entries().empty());

        QGuiApplication::clipboard()->setText(QStringLiteral("  The tide mill grinds at night.  "));
        QVERIFY(test::press(&tab, QStringLiteral("📋 Clipboard")));
        QCOMPARE(s.status_var(), QStringLiteral("📋 Pasted from clipboard"));
        QVERIFY(test::press(&tab, QStringLiteral("+ Add Entry")));
        QTRY_COMPARE(s.status_var(), QStringLiteral("✅ Added: New Entry"));
        const Entry& e = s.document().entries().at(0);
        QCOMPARE(e["content"], "The tide mill grinds at night.");
        QCOMPARE(e["key"], json::array({"new entry"}));
        QCOMPARE(e["_provenance"]["extraction_method"], "pasted");
        QCOMPARE(tab.paste_box()->get(), QString());
        QCOMPARE(s.entry_count_var(), QStringLiteral("1 entries"));

        tab.paste_box()->set(QStringLiteral("Second"));
        tab.name_field()->set_value(QStringLiteral("Tide Mill"));
        QVERIFY(test::press(&tab, QStringLiteral("+ Add Entry")));
        QTRY_COMPARE(s.document().entries().size(), 2u);
        QCOMPARE(s.document().entries().at(1)["key"], json::array({"tide mill"}));
        QCOMPARE(tab.name_field()->get_value(), QStringLiteral("Tide Mill"));  // the name stays
    }

    // The same text pasted twice (a second click, or the same page copied
    // again) is asked about instead of doubling the entry.
    void an_entry_pasted_again_is_asked_about() {
        test::EditorRun run;
        AppSession& s = *run.session;
        ImportTab tab(s, nullptr);
        QSignalSpy done(&tab, &ImportTab::import_finished);
        const auto paste = [&](const QString& name, const QString& text) {
            tab.name_field()->set_value(name);
            tab.paste_box()->set(text);
            QVERIFY(test::press(&tab, QStringLiteral("+ Add Entry")));
            QTRY_VERIFY(!done.isEmpty());
            done.clear();
        };
        paste(QStringLiteral("Tide Mill"), QStringLiteral("The tide mill grinds at night."));
        QCOMPARE(s.document().entries().size(), 1u);

        // The same again: skipped by default, nothing added, no step.
        const std::size_t steps = s.document().undo_depth();
        run.prompts.choice = 0;
        paste(QStringLiteral("Tide Mill"), QStringLiteral("The tide mill grinds at night."));
        QVERIFY(run.prompts.texts.last().startsWith(
            QStringLiteral("'Tide Mill' is already in the lorebook, just as pasted.")));
        QVERIFY(run.prompts.texts.last().endsWith(QStringLiteral("[Skip it | Add it anyway]")));
        QCOMPARE(s.status_var(), QStringLiteral("⏭ 'Tide Mill' is already in the lorebook: nothing added"));
        QCOMPARE(s.document().entries().size(), 1u);
        QCOMPARE(s.document().undo_depth(), steps);
        QCOMPARE(tab.paste_box()->get(), QStringLiteral("The tide mill grinds at night."));  // kept

        // Under the same name with another text: updated in place, a history version.
        run.prompts.choice = 1;
        paste(QStringLiteral("Tide Mill"), QStringLiteral("The tide mill grinds at night, and sings."));
        QVERIFY(run.prompts.texts.last().contains(
            QStringLiteral("[Skip it | Update the entry there | Add it anyway]")));
        QCOMPARE(s.status_var(), QStringLiteral("✅ Updated: Tide Mill"));
        QCOMPARE(s.document().entries().size(), 1u);
        QCOMPARE(s.document().entries().at(0)["content"], "The tide mill grinds at night, and sings.");
        QCOMPARE(s.document().entry_history().find(0)->size(), 1u);
        QCOMPARE(s.document().undo_label(), QStringLiteral("Pasted entry"));

        // "Add it anyway" adds a second one.
        run.prompts.choice = 1;
        paste(QStringLiteral("Tide Mill"), QStringLiteral("The tide mill grinds at night, and sings."));
        QCOMPARE(s.document().entries().size(), 2u);
    }

    // A dropped lorebook or table imports; any other file fills the paste box.
    void dropped_files_follow_their_kind() {
        test::EditorRun run;
        AppSession& s = *run.session;
        ImportTab tab(s, nullptr);
        drop_file(tab, fixture("lorebooks/risu_lorebook.json"));
        QCOMPARE(s.status_var(), QStringLiteral("📚 Imported 3 entries from RisuAI lorebook"));
        drop_file(tab, fixture("lorebooks/table.csv"));
        QCOMPARE(s.document().entries().size(), 5u);
        drop_file(tab, fixture("documents/field_notes.md"));
        QCOMPARE(tab.name_field()->get_value(), QStringLiteral("field_notes"));
        QVERIFY(!tab.paste_box()->get().isEmpty());
        QCOMPARE(s.document().entries().size(), 5u);
        QVERIFY(run.prompts.open_captions.isEmpty());  // no dialog was shown
    }
};

QTEST_MAIN(ImportTabTest)
#include "import_tab_test.moc"
