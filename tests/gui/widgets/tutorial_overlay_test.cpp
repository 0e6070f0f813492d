// The tour's cards over a stand-in main window: both modes walked to the end,
// the keys, Escape from anywhere (a modal dialog included), a tab that
// cannot be shown, and the window moving, resizing and minimising under it.
#include <stdexcept>

#include <QDialog>
#include <QLabel>
#include <QtTest>

#include "core/util/json_io.h"
#include "widgets/flat_button.h"
#include "widgets/theme.h"
#include "widgets/tutorial_overlay.h"

using namespace tw;
using namespace tw::ui;

namespace {

// Every step shares one category and takes its description from the title, so tests tell cards
// apart by title alone. A step left without a tab asks for no switch: walking over A1 or A3 adds
// nothing to the recorded tabs.
TutorialStep make_step(const QString& title, const QString& tab = {}, const QString& tip = {}) {
    TutorialStep s;
    s.category = QStringLiteral("Cat");
    s.title = title;
    s.description = QStringLiteral("Some words about ") + title;
    s.tip = tip;
    s.tab = tab;
    return s;
}

// A shown main window, the tour over it and what the callbacks saw.
struct Tour {
    // The callbacks given to the overlay capture this object, so a Tour has to stay where it was
    // built for as long as the overlay may call back.
    QWidget window;
    QStringList switched;
    int finishes = 0;
    bool throw_on_switch = false;
    TutorialOverlay* overlay = nullptr;

    // With no argument the advanced list is empty, which is the case for falling back to the quick
    // steps. Of the three quick cards Q2 alone carries a tip and none names a tab, so a quick walk
    // must leave `switched` empty.
    explicit Tour(std::vector<TutorialStep> advanced = {}) {
        window.resize(1000, 700);
        window.show();
        std::vector<TutorialStep> quick = {make_step("Q1"), make_step("Q2", {}, QStringLiteral("a tip")),
                                           make_step("Q3")};
        overlay = new TutorialOverlay(
            &window, quick,
            [this](const QString& tab) {
                // Thrown before the tab is recorded, so a failing switch leaves no entry behind.
                if (throw_on_switch) throw std::runtime_error("the tab failed to build");
                switched << tab;
            },
            std::move(advanced), [this] { ++finishes; });
    }

    // Asked of the overlay on each call and not kept, because the card goes away after the tour
    // ends and may change its parent in between.
    QWidget* card() const { return overlay->card(); }
    template <class W>
    W* find(const char* name) const {
        // Gives null both when there is no card and when the card has no such child, so tests use
        // it to check that a button is absent as well as present.
        return card() ? card()->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    }
    QString title() const {
        auto* l = find<QLabel>("tutorialTitle");
        return l ? l->text() : QString();
    }
    // QVERIFY2 in a helper returns from the helper alone. The test is marked as failed when the
    // button is missing, but the calling slot runs on to its next line.
    void click(const char* name) const {
        QWidget* w = find<QWidget>(name);
        QVERIFY2(w, name);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
};

std::vector<TutorialStep> advanced_steps() {
    // Tabs as the walkthrough names them: some cards show a tab, the others
    // stay on the tab shown before.
    return {make_step("A1"), make_step("A2", QStringLiteral("discover"), QStringLiteral("tip")),
            make_step("A3"), make_step("A4", QStringLiteral("editor"))};
}

}  // namespace

class TutorialOverlayTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Loads the theme from an empty settings object before any card is built, so no user settings
    // play a part.
    void initTestCase() { Theme::load(json::object()); }

    // Each row names the panel to click on the mode choice, then the titles and tab switches
    // expected in order and the counter on the first card. The totals come from the step lists:
    // three quick steps give 1/3, four advanced ones 1/4.
    void walks_each_mode_to_done_and_finishes_once_data() {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("counter");
        QTest::newRow("quick") << "quickTourPanel" << QStringList{"Q1", "Q2", "Q3"} << QStringList{}
                               << QStringLiteral("⚡ Quick  •  1/3");
        QTest::newRow("in depth") << "inDepthPanel" << QStringList{"A1", "A2", "A3", "A4"}
                                  << QStringList{"discover", "editor"}
                                  << QStringLiteral("🎓 Advanced  •  1/4");
    }
    // Starts at the mode choice, picks a mode by mouse and collects the title after each forward
    // move, so a skipped or repeated card shows up as a differing list. Back must be missing on
    // the first card and present on each later one.
    void walks_each_mode_to_done_and_finishes_once() {
        QFETCH(QString, panel);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, tabs);
        QFETCH(QString, counter);
        Tour t(advanced_steps());
        t.overlay->start();
        QVERIFY(t.card() && t.card()->isVisible());
        QVERIFY(t.find<QWidget>("skipTutorial"));
        t.click(panel.toLatin1().constData());
        QCOMPARE(t.find<QLabel>("tutorialCounter")->text(), counter);
        QVERIFY(!t.find<QWidget>("tutorialBack"));
        QStringList seen{t.title()};
        // Next by mouse and by each of the forward keys.
        const Qt::Key keys[] = {Qt::Key_Right, Qt::Key_Return, Qt::Key_Enter};
        for (int i = 1; i < titles.size(); ++i) {
            // The first move is a click and the rest take a key by i % 3: the second move sends
            // Key_Enter, and the third, which only the four-card tour has, wraps round to
            // Key_Right.
            if (i == 1) t.click("tutorialNext");
            else QTest::keyClick(t.card(), keys[i % 3]);
            seen << t.title();
            QVERIFY(t.find<QWidget>("tutorialBack"));
        }
        QCOMPARE(seen, titles);
        QCOMPARE(t.switched, tabs);
        // The last card: "Done! ✓" in place of "Next →".
        QVERIFY(!t.find<QWidget>("tutorialNext"));
        QCOMPARE(t.find<FlatButton>("tutorialDone")->text(), QStringLiteral("Done! ✓"));
        // Reaching the last card does not count as finishing; the callback waits for the Done
        // click.
        QCOMPARE(t.finishes, 0);
        t.click("tutorialDone");
        QCOMPARE(t.finishes, 1);
        QVERIFY(!t.overlay->is_active());
        // The card may go away a little after the tour turns inactive, so this waits with the
        // event loop running.
        QTRY_VERIFY(!t.card());
        // Ending a tour that is already over, by call or by key, must not run the callback a
        // second time.
        t.overlay->finish();
        QTest::keyClick(&t.window, Qt::Key_Escape);
        QCOMPARE(t.finishes, 1);
    }

    // A2 asks for "discover" on the way forward and A3 asks for nothing. Going back from A3 to A2
    // must ask for "discover" again, which gives two equal entries.
    void back_shows_the_previous_cards_tab_again() {
        Tour t(advanced_steps());
        t.overlay->start_mode(QStringLiteral("advanced"));
        t.overlay->next();
        t.overlay->next();
        QCOMPARE(t.title(), QStringLiteral("A3"));
        QTest::keyClick(t.card(), Qt::Key_Left);
        QCOMPARE(t.title(), QStringLiteral("A2"));
        // The extra parentheses keep the comma inside the braces from being read as a separator of
        // macro arguments.
        QCOMPARE(t.switched, (QStringList{"discover", "discover"}));
        QVERIFY(t.find<QWidget>("tutorialTip"));
        t.click("tutorialBack");
        QTest::keyClick(t.card(), Qt::Key_Left);  // never below the first card
        QCOMPARE(t.title(), QStringLiteral("A1"));
        QCOMPARE(t.overlay->current_step(), 0);
    }

    // Opening the advanced mode with an empty advanced list must show the three quick cards and
    // start at Q1.
    void in_depth_without_steps_of_its_own_uses_the_quick_ones() {
        Tour t;
        t.overlay->start_mode(QStringLiteral("advanced"));
        QCOMPARE(t.overlay->step_count(), 3);
        QCOMPARE(t.title(), QStringLiteral("Q1"));
    }

    // steps_in counts the next() calls made after the advanced mode starts, so 0 stays on A1 and 3
    // reaches A4, the last of four.
    void escape_or_skip_ends_the_tour_from_anywhere_data() {
        QTest::addColumn<int>("steps_in");  // -1: the mode choice
        QTest::addColumn<bool>("by_skip");
        QTest::newRow("mode choice, Escape") << -1 << false;
        QTest::newRow("mode choice, Skip tutorial") << -1 << true;
        QTest::newRow("first card, Escape") << 0 << false;
        QTest::newRow("middle card, Skip All") << 1 << true;
        QTest::newRow("last card, Escape") << 3 << false;
    }
    void escape_or_skip_ends_the_tour_from_anywhere() {
        QFETCH(int, steps_in);
        QFETCH(bool, by_skip);
        Tour t(advanced_steps());
        t.overlay->start();
        if (steps_in >= 0) t.overlay->start_mode(QStringLiteral("advanced"));
        for (int i = 0; i < steps_in; ++i) t.overlay->next();
        // The skip button goes by another object name on the mode choice than on the step cards.
        if (by_skip) t.click(steps_in < 0 ? "skipTutorial" : "tutorialSkip");
        // Escape reaches the tour from the main window too, not only the card.
        else QTest::keyClick(&t.window, Qt::Key_Escape);
        QCOMPARE(t.finishes, 1);
        QTRY_VERIFY(!t.card());
    }

    // Escape sent to a QDialog would normally close it. While the tour runs the key has to end the
    // tour and go no further, which the check that the dialog is still visible proves.
    void escape_ends_it_while_a_modal_dialog_is_open_and_the_dialog_stays() {
        Tour t;
        auto* dialog = new QDialog(&t.window);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        // The rest of the test means something only if Qt really treats the dialog as the active
        // modal one, so that is checked first.
        QVERIFY(QApplication::activeModalWidget() == dialog);
        t.overlay->start_mode(QStringLiteral("quick"));
        // The card belongs to the dialog, so it takes clicks while it is up.
        QCOMPARE(t.card()->parentWidget(), dialog);
        t.click("tutorialNext");
        QCOMPARE(t.title(), QStringLiteral("Q2"));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QCOMPARE(t.finishes, 1);
        QVERIFY(dialog->isVisible());
        delete dialog;
    }

    // Deleting a QWidget deletes its children too, and the card is a child of the dialog here. The
    // tour must come up again over the main window at the same step, Q2, and not start anew or
    // vanish.
    void a_card_outlives_the_dialog_it_was_shown_over() {
        Tour t;
        auto* dialog = new QDialog(&t.window);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        t.overlay->start_mode(QStringLiteral("quick"));
        t.overlay->next();
        delete dialog;
        QTRY_VERIFY(t.card() && t.card()->parentWidget() == &t.window);
        QCOMPARE(t.title(), QStringLiteral("Q2"));
        QTest::keyClick(t.card(), Qt::Key_Escape);
        QCOMPARE(t.finishes, 1);
    }

    // The tab callback throws when A2 asks for its tab. The exception must stop inside the
    // overlay, with A2 shown and Escape still working.
    void a_tab_that_fails_to_show_leaves_the_card_usable() {
        Tour t(advanced_steps());
        t.throw_on_switch = true;
        t.overlay->start_mode(QStringLiteral("advanced"));
        t.overlay->next();
        QCOMPARE(t.title(), QStringLiteral("A2"));
        QVERIFY(t.card()->isVisible());
        QTest::keyClick(t.card(), Qt::Key_Escape);
        QCOMPARE(t.finishes, 1);
    }

    void an_error_in_the_finish_callback_is_contained() {
        QWidget window;
        window.show();
        // The tab callback and the advanced steps are left empty; that is enough here because Q1
        // names no tab. The overlay is declared after the window and so is destroyed before it.
        TutorialOverlay overlay(&window, {make_step("Q1")}, {}, {},
                                [] { throw std::runtime_error("note failed"); });
        overlay.start_mode(QStringLiteral("quick"));
        overlay.finish();
        QVERIFY(!overlay.is_active());
    }

    void the_card_follows_the_window_and_hides_while_it_is_minimised() {
        Tour t;
        t.overlay->start_mode(QStringLiteral("quick"));
        // Both centres are taken as screen points, which holds for a card that is a window of its
        // own, since a child's geometry is relative to its parent. One pixel of slack covers the
        // rounding of QRect::center(): a width of 1000 from 0 gives 499.
        auto centred = [&t] {
            const QPoint a = t.card()->geometry().center(), b = t.window.frameGeometry().center();
            return std::abs(a.x() - b.x()) <= 1 && std::abs(a.y() - b.y()) <= 1;
        };
        QVERIFY(centred());
        t.window.setGeometry(100, 80, 1300, 900);
        // Moves, resizes and state changes reach the overlay as events, so the checks after them
        // wait instead of looking at once.
        QTRY_VERIFY(centred());
        t.window.setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(!t.card()->isVisible());
        t.window.setWindowState(Qt::WindowNoState);
        t.window.show();
        QTRY_VERIFY(t.card()->isVisible());
        QVERIFY(centred());
        QTest::keyClick(t.card(), Qt::Key_Right);
        QCOMPARE(t.title(), QStringLiteral("Q2"));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TutorialOverlayTest)
#include "tutorial_overlay_test.moc"
