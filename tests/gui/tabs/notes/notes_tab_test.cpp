// The Notes tab as a user meets it: new notes, typing, colour labels,
// deleting, what reaches the profile, profile switches and hostile text.
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest>

#include "app/common/app_prompts.h"
#include "app/session/app_session.h"
#include "app/session/settings_object.h"
#include "app/shell/tomewright_app.h"
#include "app/tabs/notes/notes_tab.h"
#include "core/config/notes.h"
#include "core/config/profile_manager.h"
#include "core/util/json_io.h"
#include "gui/user_input.h"
#include "support/temp_home.h"
#include "widgets/flat_entry.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;

namespace {

// Answers the app's dialogs in code, so no modal box can stall a test, and records each question
// as "title / text". The ask lambda from make() captures this object, so it must stay at one
// address and live as long as an app that holds the prompts.
struct Prompts {
    QStringList questions;
    // Read afresh at each question, so a test can change its mind between two clicks; a test that
    // sets nothing declines.
    QMessageBox::StandardButton answer = QMessageBox::No;
    AppPrompts make() {
        AppPrompts p;
        p.ask = [this](QWidget*, const QString& title, const QString& text, QMessageBox::StandardButtons,
                       QMessageBox::Icon) {
            questions << title + " / " + text;
            return answer;
        };
        p.tell = [](QWidget*, const QString&, const QString&, QMessageBox::Icon) {};
        // An empty path is also what Qt's own file dialogs return when the user cancels.
        p.save_path = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
        p.open_path = [](QWidget*, const QString&, const QString&) { return QString(); };
        return p;
    }
};

// The notes stored in a profile file.
std::vector<Note> notes_in_file(const std::filesystem::path& path) {
    // An unreadable file and a profile without notes both come back as an empty list, so check the
    // size first wherever a note might not have been stored.
    auto parsed = parse_json(test::slurp(path));
    if (!parsed.ok() || !parsed->contains("notes")) return {};
    return notes_from_json((*parsed)["notes"]);
}

// Opens the tab through the shell and gives null if the page is no NotesTab. The page goes away
// with its app, so fetch the pointer again after start().
NotesTab* notes_tab(TomewrightApp& app) {
    app.switch_tab("notes");
    return qobject_cast<NotesTab*>(app.tab_page("notes"));
}

// Reads the texts the list displays, colour mark included, and not the stored notes, so a row that
// lags behind its note is noticed.
QStringList rows(NotesTab* tab) {
    QStringList out;
    for (int i = 0; i < tab->note_list()->count(); ++i) out << tab->note_list()->item(i)->text();
    return out;
}

// Types at the end of the body.
void type_body(NotesTab* tab, const QString& text) {
    // Ctrl+End goes to the end of the whole document; plain End would stop at the end of the
    // current line and could insert in the middle.
    tab->body_box()->setFocus();
    QTest::keyClick(tab->body_box(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(tab->body_box(), text);
}

// Replaces the whole title through key events, as a user would, so the edit handling of the field
// runs.
void retype_title(NotesTab* tab, const QString& text) {
    tab->title_field()->setFocus();
    tab->title_field()->selectAll();
    // keyClicks with an empty string sends no key at all, so clearing needs a Backspace on the
    // selection.
    if (text.isEmpty()) QTest::keyClick(tab->title_field(), Qt::Key_Backspace);
    else QTest::keyClicks(tab->title_field(), text);
}

// A persistent run with the profile "Ana".
struct PersistentRun {
    // Member order matters: pm is built from home, and destruction runs backwards, so the app goes
    // first, then the prompts and pm it uses, and the directory last.
    test::TempHome home;
    ProfileManager pm{home.settings_dir()};
    Prompts prompts;
    std::unique_ptr<TomewrightApp> app;
    PersistentRun() {
        pm.set_ephemeral_mode(false);
        // A failed QVERIFY would only return from the constructor and let the test run on without
        // a profile; qFatal stops the program.
        if (!pm.create_profile("Ana").ok() || !pm.load_profile("Ana").ok()) qFatal("no profile");
        start();
    }
    // Also restarts the app on the same profile manager. If an app is still held, the new one is
    // built before the assignment destroys the old; reset the pointer first where the two must not
    // overlap.
    void start() {
        app = std::make_unique<TomewrightApp>("persistent", std::string("Ana"), &pm, prompts.make());
        app->show();
        app->activateWindow();
        // Keyboard focus depends on an active window, and QApplication::focusWidget() is checked
        // later. A platform that never activates it gets a warning here, and the checks themselves
        // decide.
        if (!QTest::qWaitForWindowActive(app.get())) qWarning("window not active");
    }
    std::filesystem::path file() const { return pm.profile_path("Ana"); }
};

}  // namespace

// Qt Test runs each private slot as a test, except initTestCase, which runs once at the start.
// Each test makes its own home and app, so they do not depend on one another's notes.
class NotesTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::Theme::load(json::object()); }

    void typing_without_a_note_changes_nothing() {
        PersistentRun run;
        NotesTab* tab = notes_tab(*run.app);
        // Taken after the tab is open, so that only the stray input is judged. The comparison is
        // on the raw file text, so even a rewrite with other formatting would fail.
        const std::string before = test::slurp(run.file());
        type_body(tab, "stray text");
        retype_title(tab, "stray title");
        QTest::mouseClick(tab->color_dot("Red"), Qt::LeftButton);
        QVERIFY(tab->notes().empty());
        QCOMPARE(test::slurp(run.file()), before);
        QCOMPARE(tab->note_count_label()->text(), QStringLiteral("0 notes"));
    }

    void new_note_typing_and_counts_reach_the_profile() {
        PersistentRun run;
        NotesTab* tab = notes_tab(*run.app);
        QTest::mouseClick(tab->findChild<QWidget*>("newNoteButton"), Qt::LeftButton);
        QCOMPARE(rows(tab), QStringList{"Untitled Note"});
        // The label keeps the plural for a single note.
        QCOMPARE(tab->note_count_label()->text(), QStringLiteral("1 notes"));
        QCOMPARE(tab->note_list()->currentRow(), 0);
        // The title is ready to be typed over.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(tab->title_field()));
        QCOMPARE(tab->title_field()->selectedText(), QStringLiteral("Untitled Note"));
        // A new note is kept at once.
        QCOMPARE(notes_in_file(run.file()).size(), size_t(1));

        // The default title is still selected, so the first key replaces it and no selectAll is
        // needed.
        QTest::keyClicks(tab->title_field(), "Dragons");
        type_body(tab, "abcd efgh");
        QCOMPARE(rows(tab), QStringList{"Dragons"});
        // Spaces count as characters: 4 + 1 + 4 = 9.
        QCOMPARE(tab->char_count_label()->text(), QStringLiteral("9 chars | 2 words"));
        // The file is read with no save step or wait after the typing, so edits have to be written
        // as they are made.
        std::vector<Note> stored = notes_in_file(run.file());
        QCOMPARE(stored.size(), size_t(1));
        QCOMPARE(stored[0].title, std::string("Dragons"));
        QCOMPARE(stored[0].body, std::string("abcd efgh"));

        // A line break typed at the end is part of the body.
        QTest::keyClick(tab->body_box(), Qt::Key_Return);
        // Fails if the body is trimmed on its way to the file.
        QCOMPARE(notes_in_file(run.file())[0].body, std::string("abcd efgh\n"));

        // Closed and started again, the note is there.
        QTest::mouseClick(tab->findChild<QWidget*>("newNoteButton"), Qt::LeftButton);
        QTest::keyClicks(tab->title_field(), "Second");
        // The old app is closed and destroyed before start() builds the next, so the new window
        // has to fill its list from the profile and not from leftover widgets.
        run.app->close();
        run.app.reset();
        run.start();
        tab = notes_tab(*run.app);
        QCOMPARE(rows(tab), (QStringList{"Dragons", "Second"}));
        // Rows are listed but none is chosen, and the fields stay blank until a row is selected.
        QVERIFY(!tab->current_note_idx());
        QVERIFY(tab->title_field()->get_value().isEmpty());
        tab->note_list()->setCurrentRow(0);
        QCOMPARE(tab->title_field()->get_value(), QStringLiteral("Dragons"));
        QCOMPARE(tab->body_box()->toPlainText(), QStringLiteral("abcd efgh\n"));
    }

    void labels_mark_rows_and_are_kept() {
        PersistentRun run;
        NotesTab* tab = notes_tab(*run.app);
        QVERIFY(test::click(*tab, "newNoteButton"));
        retype_title(tab, "Sea");
        // Each label follows another on the same note, so a mark has to be replaced and not added
        // to; "None" comes last to show that the mark goes away again.
        const struct {
            const char* label;
            const char* row;
        } cases[] = {{"Red", "🔴 Sea"},  {"Gold", "🟡 Sea"},   {"Green", "🟢 Sea"},
                     {"Blue", "🔵 Sea"}, {"Purple", "🟣 Sea"}, {"None", "Sea"}};
        for (const auto& c : cases) {
            QTest::mouseClick(tab->color_dot(c.label), Qt::LeftButton);
            QCOMPARE(rows(tab), QStringList{QString::fromUtf8(c.row)});
            // The profile holds the label's name; the emoji exists only in the row text.
            QCOMPARE(notes_in_file(run.file())[0].color, std::string(c.label));
            // Were the selection lost on recolouring, the next dot would have no note to act on.
            QCOMPARE(tab->note_list()->currentRow(), 0);
        }
        // Puts a mark back after "None", so the cleared title below can show that the mark and its
        // space remain.
        QTest::mouseClick(tab->color_dot("Blue"), Qt::LeftButton);
        // The dots wear their label colours.
        QVERIFY(tab->color_dot("Green")->styleSheet().contains("#44cc88"));
        QVERIFY(tab->color_dot("None")->styleSheet().contains(ui::Theme::hex(ui::Theme::FG_DIM)));

        // A cleared title is stored as "Untitled"; the row shows it as typed
        // until the list is drawn again (here by the next new note).
        retype_title(tab, QString());
        QCOMPARE(rows(tab), QStringList{"🔵 "});
        QCOMPARE(tab->notes()[0].title, std::string("Untitled"));
        QCOMPARE(notes_in_file(run.file())[0].title, std::string("Untitled"));
        QVERIFY(test::click(*tab, "newNoteButton"));
        // Adding a note rebuilds the rows from the stored titles, which turns the blank one into
        // "Untitled".
        QCOMPARE(rows(tab), (QStringList{"🔵 Untitled", "Untitled Note"}));
    }

    void delete_asks_and_forgets_the_note() {
        PersistentRun run;
        NotesTab* tab = notes_tab(*run.app);
        QVERIFY(test::click(*tab, "deleteNoteButton"));  // nothing selected: nothing asked
        QVERIFY(run.prompts.questions.isEmpty());
        QVERIFY(test::click(*tab, "newNoteButton"));
        retype_title(tab, "Keep");
        QVERIFY(test::click(*tab, "newNoteButton"));
        retype_title(tab, "Drop");
        type_body(tab, "body");

        run.prompts.answer = QMessageBox::No;
        QTest::mouseClick(tab->findChild<QWidget*>("deleteNoteButton"), Qt::LeftButton);
        // Comparing the whole list also proves that the question came exactly once.
        QCOMPARE(run.prompts.questions, QStringList{"Delete Note / Delete 'Drop'?"});
        QCOMPARE(tab->notes().size(), size_t(2));

        run.prompts.answer = QMessageBox::Yes;
        QTest::mouseClick(tab->findChild<QWidget*>("deleteNoteButton"), Qt::LeftButton);
        QCOMPARE(rows(tab), QStringList{"Keep"});
        // The selection does not move on to the neighbour, so "Keep" cannot be edited by accident;
        // the typing at the end of this test relies on that.
        QVERIFY(!tab->current_note_idx());
        QVERIFY(tab->title_field()->get_value().isEmpty());
        QVERIFY(tab->body_box()->toPlainText().isEmpty());
        QCOMPARE(tab->note_count_label()->text(), QStringLiteral("1 notes"));
        const std::vector<Note> stored = notes_in_file(run.file());
        QCOMPARE(stored.size(), size_t(1));
        QCOMPARE(stored[0].title, std::string("Keep"));
        // With nothing edited, typing saves nothing.
        type_body(tab, "x");
        QCOMPARE(tab->notes()[0].body, std::string());
    }

    // Built by hand because PersistentRun would create and load a profile. The note has to be
    // found in the session's settings and in no file under the temporary home.
    void ephemeral_notes_stay_in_the_run() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        Prompts prompts;
        TomewrightApp app("ephemeral", std::nullopt, &pm, prompts.make());
        app.show();
        NotesTab* tab = notes_tab(app);
        QVERIFY(test::click(*tab, "newNoteButton"));
        retype_title(tab, "Fleeting");
        QCOMPARE(app.session().settings_values().note_list()[0].title, std::string("Fleeting"));
        // Nothing of the note reached the disk.
        for (const auto& file : std::filesystem::recursive_directory_iterator(home.path()))
            if (file.is_regular_file())
                QVERIFY(test::slurp(file.path()).find("Fleeting") == std::string::npos);
    }

    void profile_switch_reloads_the_notes() {
        PersistentRun run;
        auto b = run.pm.create_profile("B");
        QVERIFY(b.ok());
        // Works on a copy of the new profile's JSON, so B keeps its other settings and gains one
        // note before the app sees it.
        json bp = *b;
        bp["notes"] = notes_to_json({Note{"From B", "b body", "Gold", ""}});
        QVERIFY(run.pm.save_profile("B", bp));
        // Ana is loaded right before the app starts on her, so B is reached only by the switch
        // under test.
        QVERIFY(run.pm.load_profile("Ana").ok());
        run.start();
        NotesTab* tab = notes_tab(*run.app);
        QVERIFY(test::click(*tab, "newNoteButton"));
        retype_title(tab, "Ana's");
        QVERIFY(run.app->session().switch_to_profile("B"));
        QCOMPARE(rows(tab), QStringList{"🟡 From B"});
        // Index 0 was Ana's note; if it survived the switch, it would now mean B's first note and
        // typing would change that.
        QVERIFY(!tab->current_note_idx());
        QVERIFY(tab->title_field()->get_value().isEmpty());
        // Ana's note went into her profile, not B's.
        QCOMPARE(notes_in_file(run.pm.profile_path("Ana"))[0].title, std::string("Ana's"));
        QCOMPARE(notes_in_file(run.pm.profile_path("B"))[0].title, std::string("From B"));
    }

    // Very long, right-to-left and joined-emoji texts neither widen nor
    // break the tab at the smallest window, and come back intact.
    void hostile_text_keeps_the_layout() {
        PersistentRun run;
        std::string long_title;
        for (int i = 0; i < 1000; ++i) long_title += "Dragonlord";  // 10,000 characters
        std::string long_body;
        // Ten characters a round as well, but with spaces, so the body can wrap between words
        // while the title offers no such break.
        for (int i = 0; i < 1000; ++i) long_body += "word word ";
        // One note for each kind of trouble: sheer length, Unicode direction overrides and marks,
        // and emoji built from several code points.
        const std::vector<Note> hostile = {
            {long_title, long_body, "Red", ""},
            {"\u202Eevil\u202C \u05E9\u05DC\u05D5\u05DD \u200F", "\u202E reversed? \u05D0\u05D1", "Blue", ""},
            {"👩‍👩‍👧‍👦🏳️‍🌈🧙🏽‍♀️", "👩‍👩‍👧‍👦", "Green",
             ""},
        };
        run.app->session().settings().set_notes(hostile);
        // Sent by hand so that listeners reload the notes just put into the settings.
        Q_EMIT run.app->session().config_changed();
        run.app->resize(1000, 700);
        NotesTab* tab = notes_tab(*run.app);
        QVERIFY(QTest::qWaitForWindowExposed(run.app.get()));
        for (int row = 0; row < 3; ++row) {
            tab->note_list()->setCurrentRow(row);
            // Layout changes are posted as events; without this the sizes below could be those of
            // the previous note.
            QApplication::processEvents();
            // A top-level window can be pushed wider by the minimum size of its contents, so the
            // containment checks alone could pass in a window that had grown.
            QCOMPARE(run.app->size(), QSize(1000, 700));
            // The tab and its parts stay inside the window.
            const QRect tab_rect(tab->mapTo(run.app.get(), QPoint(0, 0)), tab->size());
            QVERIFY2(run.app->rect().contains(tab_rect), qPrintable(QString::number(row)));
            for (QWidget* part :
                 {static_cast<QWidget*>(tab->title_field()), static_cast<QWidget*>(tab->body_box()),
                  static_cast<QWidget*>(tab->char_count_label())}) {
                // Mapped to the tab because a widget's own geometry is relative to its direct
                // parent, which may lie deeper.
                const QRect r(part->mapTo(tab, QPoint(0, 0)), part->size());
                QVERIFY2(tab->rect().contains(r), qPrintable(part->objectName()));
            }
            QVERIFY(!tab->note_list()->horizontalScrollBar()->isVisible());
            // What is cut off on screen must still be whole in the field, direction marks
            // included.
            QCOMPARE(tab->title_field()->get_value().toStdString(),
                     hostile[static_cast<std::size_t>(row)].title);
            QCOMPARE(tab->body_box()->toPlainText().toStdString(),
                     hostile[static_cast<std::size_t>(row)].body);
        }
        // Row 2 is still selected. Its family emoji is four people and three joiners, 4 + 3 = 7
        // code points, where QString's UTF-16 length would be 11; without a space it is one word.
        QCOMPARE(tab->char_count_label()->text(), QStringLiteral("7 chars | 1 words"));
        // An edit keeps the other notes' texts byte for byte.
        type_body(tab, "!");
        // The "!" went into the third note, yet the file holds all three, so the untouched two
        // show whether a save alters texts it only passes through.
        std::vector<Note> stored = notes_in_file(run.file());
        QCOMPARE(stored.size(), size_t(3));
        QCOMPARE(stored[0], hostile[0]);
        QCOMPARE(stored[1], hostile[1]);
        QCOMPARE(stored[2].body, hostile[2].body + "!");
        // The delete question quotes a long title shortened.
        run.prompts.answer = QMessageBox::No;
        tab->note_list()->setCurrentRow(0);
        QVERIFY(test::click(*tab, "deleteNoteButton"));
        // The recorded string includes the "Delete Note / " prefix, so the 10,000-character title
        // must shrink to well under 120.
        QVERIFY(run.prompts.questions.last().size() < 120);
    }
};

// Supplies main() with a QApplication. The moc include after it is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(NotesTabTest)
#include "notes_tab_test.moc"
