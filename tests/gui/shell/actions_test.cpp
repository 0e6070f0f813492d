// The window's commands: the keys of undo and redo reach the lorebook
// wherever the focus is, except in a text field, which keeps its own.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "app/common/app_prompts.h"
#include "app/session/app_session.h"
#include "app/shell/tomewright_app.h"
#include "core/config/profile_manager.h"
#include "core/model/lorebook.h"
#include "support/temp_home.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;

namespace {

// Prompts that answer No and pick no file, and count how often they were asked.
AppPrompts counting_prompts(int& asked) {
    AppPrompts p;
    p.ask = [&asked](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons,
                     QMessageBox::Icon) {
        ++asked;
        return QMessageBox::No;
    };
    p.tell = [&asked](QWidget*, const QString&, const QString&, QMessageBox::Icon) { ++asked; };
    p.save_path = [&asked](QWidget*, const QString&, const QString&) {
        ++asked;
        return QString();
    };
    p.open_path = [&asked](QWidget*, const QString&, const QString&) {
        ++asked;
        return QString();
    };
    return p;
}

// A shown, active main window of an ephemeral run in a temporary home.
struct Window {
    test::TempHome home;
    ProfileManager pm{home.settings_dir()};
    int asked = 0;
    TomewrightApp app{"ephemeral", std::nullopt, &pm, counting_prompts(asked)};
    Window() {
        app.show();
        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
    }
    // One entry added as an undo step of the lorebook.
    void add_undoable_entry() {
        AppSession& s = app.session();
        s._save_undo_state();
        add_entry(s.entries, s.next_uid, make_default_entry());
        s._refresh_editor();
    }
};

}  // namespace

class ActionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::Theme::load(json::object()); }

    void undo_keys_reach_the_lorebook_outside_text_fields() {
        Window w;
        QWidget* page = w.app.tab_page("discover");
        auto* line = new QLineEdit(page);
        auto* box = new QPlainTextEdit(page);
        auto* button = new QPushButton(QStringLiteral("x"), page);
        for (QWidget* widget :
             {static_cast<QWidget*>(line), static_cast<QWidget*>(box), static_cast<QWidget*>(button)})
            widget->show();
        w.add_undoable_entry();
        AppSession& s = w.app.session();
        QCOMPARE(s.entries.size(), size_t(1));

        // A single-line and a multi-line field undo and redo their own typing.
        line->setFocus();
        QTest::keyClicks(line, "abc");
        QTest::keyClick(line, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(line->text(), QString());
        QTest::keyClick(line, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(line->text(), QStringLiteral("abc"));
        box->setFocus();
        QTest::keyClicks(box, "abc");
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box->toPlainText(), QString());
        QCOMPARE(s.entries.size(), size_t(1));

        // Anywhere else the keys go to the lorebook.
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(s.entries.size(), size_t(0));
        QCOMPARE(line->text(), QStringLiteral("abc"));
        QTest::keyClick(button, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(s.entries.size(), size_t(1));
    }

    // Each key of the window from a single-line field, a multi-line field and
    // a button: whether its command ran.
    void window_keys_by_focus_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("from_line");
        QTest::addColumn<bool>("from_box");
        QTest::addColumn<bool>("from_button");
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("Ctrl+Z undo") << int(Qt::Key_Z) << ctrl << false << false << true;
        QTest::newRow("Ctrl+Y redo") << int(Qt::Key_Y) << ctrl << false << false << true;
        QTest::newRow("Ctrl+S save") << int(Qt::Key_S) << ctrl << true << true << true;
        QTest::newRow("Ctrl+O open") << int(Qt::Key_O) << ctrl << true << true << true;
        QTest::newRow("Ctrl+E export") << int(Qt::Key_E) << ctrl << true << true << true;
        QTest::newRow("Ctrl+K palette") << int(Qt::Key_K) << ctrl << true << true << true;
        QTest::newRow("F11 focus mode") << int(Qt::Key_F11) << 0 << true << true << true;
        QTest::newRow("F1 help") << int(Qt::Key_F1) << 0 << true << true << true;
        QTest::newRow("Escape leaves focus mode") << int(Qt::Key_Escape) << 0 << true << true << true;
    }

    void window_keys_by_focus() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, from_line);
        QFETCH(bool, from_box);
        QFETCH(bool, from_button);
        for (int target = 0; target < 3; ++target) {
            Window w;
            QWidget* page = w.app.tab_page("discover");
            QWidget* field = target == 0 ? static_cast<QWidget*>(new QLineEdit(page))
                             : target == 1
                                 ? static_cast<QWidget*>(new QPlainTextEdit(page))
                                 : static_cast<QWidget*>(new QPushButton(QStringLiteral("x"), page));
            field->show();
            w.add_undoable_entry();
            AppSession& s = w.app.session();
            if (key == Qt::Key_Y) s.undo();
            if (key == Qt::Key_Escape) {
                w.app.setFocus();
                QTest::keyClick(&w.app, Qt::Key_F11);
                QVERIFY(w.app.focus_mode());
            }
            field->setFocus();
            QTest::qWait(150);  // the window binds its text fields 100 ms after start
            const int asked = w.asked;
            QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            bool ran = false;
            switch (key) {
                case Qt::Key_Z: ran = s.entries.empty(); break;
                case Qt::Key_Y: ran = !s.entries.empty(); break;
                case Qt::Key_K: ran = w.app.command_palette() != nullptr; break;
                case Qt::Key_F11: ran = w.app.focus_mode(); break;
                case Qt::Key_F1: ran = w.app.help_window() != nullptr; break;
                case Qt::Key_Escape: ran = !w.app.focus_mode(); break;
                default: ran = w.asked > asked; break;
            }
            const bool expected = target == 0 ? from_line : target == 1 ? from_box : from_button;
            QVERIFY2(ran == expected, target == 0 ? "line" : target == 1 ? "box" : "button");
        }
    }
};

QTEST_MAIN(ActionsTest)
#include "actions_test.moc"
