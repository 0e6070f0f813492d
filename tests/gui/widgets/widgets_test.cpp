/*
 * Runs the widget kit in real Qt windows and checks its behaviour three ways: state read back from
 * the widgets, colours counted in grabbed pictures, and pixel comparisons with a stock Qt widget
 * set up alike. Theme colours, the application's style sheet, the tooltip delay and the picture
 * caches are shared by the whole process, so initTestCase points HOME at a temporary folder before
 * the first styling and cleanup puts the theme and delay back after each test. The small helpers
 * send pointer events straight to a widget or count pixels, which keeps the checks apart from
 * where the real pointer stands. Tests ending in _data supply the rows for the test of the same
 * name.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <thread>

#include "core/helpers/logs.h"
#include "widgets/card.h"
#include "widgets/collapsible_section.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/emoji_check_box.h"
#include "widgets/emoji_pictures.h"
#include "widgets/filter_search_bar.h"
#include "widgets/flat_button.h"
#include "widgets/flat_combo.h"
#include "widgets/flat_entry.h"
#include "widgets/kit_functions.h"
#include "widgets/outline_button.h"
#include "widgets/plain_label.h"
#include "widgets/status_log_panel.h"
#include "widgets/tab_row.h"
#include "widgets/theme.h"
#include "widgets/themed_progress_bar.h"

using namespace tw::ui;

namespace {

// Delivers the enter event directly and at once, so hover effects can be checked on the next line.
// `global` is the pointer's screen position, which the tooltip test uses to predict where the tip
// opens; the position inside the widget is fixed at (5, 5).
void send_enter(QWidget* w, QPoint global = {500, 400}) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(global));
    QApplication::sendEvent(w, &enter);
}

// Counterpart of send_enter. A hover state set by one stays until the other is sent, since no real
// pointer movement is involved.
void send_leave(QWidget* w) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
}

// Colours set through a style sheet reach the palette when the widget is polished, so polishing is
// forced before the palette is read; otherwise a change made just before could be missed.
QColor text_color(QWidget* w) {
    w->ensurePolished();
    return w->palette().color(QPalette::Text);
}

// Gives `w` keyboard focus inside its shown, active window.
void focus(QWidget* w) {
    // Only a widget in the active window can hold keyboard focus, so the window is activated
    // first.
    w->activateWindow();
    w->setFocus(Qt::MouseFocusReason);
    // Activation arrives through the event loop, hence the retry. On a timeout the macro marks the
    // test as failed but returns from this helper only, so the caller runs on to its next check.
    QTRY_VERIFY(w->hasFocus());
}

// Pixels of `image` inside `area` within a few steps of `color`.
int pixels_near(const QImage& image, const QRect& area, const QColor& color) {
    // Closeness is the sum of the red, green and blue differences and must stay below 12. Against
    // (10, 10, 10), a pixel of (13, 13, 13) differs by 9 and counts, while (14, 14, 14) differs by
    // 12 and does not. The slack absorbs small rounding in drawing.
    int n = 0;
    // Clipping lets callers pass an area larger than the widget. An area wholly outside the image
    // becomes empty, the loops do not run and the result is 0.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                    std::abs(c.blue() - color.blue()) <
                12)
                ++n;
        }
    }
    return n;
}

// Rows of `image` inside the columns [left, right) that hold a pixel unlike
// `fill`: the height of what is drawn there.
int drawn_height(const QImage& image, int left, int right, const QColor& fill) {
    // Top stays -1 until a row with foreign pixels is found, and bottom moves down with each
    // further one, so blank rows in between still count. Marks in rows 10 and 14 give 14 - 10 + 1
    // = 5; a blank strip gives 0.
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = left; x < right; ++x) {
            // A pixel outside the image also yields 0 here and would pass for a drawn one, so the
            // columns handed in must lie within the image.
            if (pixels_near(image, QRect(x, y, 1, 1), fill) == 0) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
        }
    }
    return top < 0 ? 0 : bottom - top + 1;
}

// Separators have no text of their own and are written as "---", so one list comparison covers the
// order, the wording and the dividing line of a menu.
QStringList action_texts(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << (a->isSeparator() ? QString("---") : a->text());
    return out;
}

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order they are
// declared: initTestCase once at the start, cleanup after each test and after each data row. A new
// test therefore needs only a new slot, plus a slot with the _data suffix if it takes rows.
class WidgetsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // HOME has to change before setup_scrollbar_style runs, because that call draws the style's
    // pictures into a cache folder below it. In the other order the pictures would land in the
    // real home and the cache tests would look in an empty folder.
    void initTestCase() {
        QVERIFY(_home.isValid());
        qputenv("HOME", _home.path().toUtf8());
        // The cache tests expect the files under HOME/.cache, and a value inherited from the
        // environment could send them elsewhere.
        qunsetenv("XDG_CACHE_HOME");
        // Empty settings give the default palette, which is the starting point the colour checks
        // assume.
        Theme::load(tw::json());
        setup_scrollbar_style(qApp);
    }
    // Several tests change the accent or shorten the tooltip delay, and both are global. Resetting
    // them here rather than at the end of each test also covers tests that stop early at a failed
    // check.
    void cleanup() {
        Theme::load(tw::json());
        set_tooltip_hide_delay(4000);
    }

    // Styling the application again (as an accent change does) keeps its
    // style object: replacing it would re-polish every widget.
    void restyling_the_application_keeps_its_style() {
        // The comparison is by address: an equal but newly created style object would fail,
        // because installing one is what makes Qt polish every widget again.
        const QStyle* before = qApp->style();
        setup_scrollbar_style(qApp);
        QCOMPARE(qApp->style(), before);
    }

    // The pictures of the shared style sheet are drawn once into the cache
    // folder and found there by later runs; one that went missing is drawn
    // again.
    void style_pictures_are_kept_in_the_cache() {
        const QDir cache(_home.path() + "/.cache/tomewright/pictures-1");
        const QStringList pictures = cache.entryList({"*.png"}, QDir::Files);
        // The pictures are already there because initTestCase has styled the application once.
        // Several are needed below, as the first is deleted while the last must be left untouched.
        QVERIFY2(pictures.size() >= 5, qPrintable(pictures.join(' ')));
        QVERIFY(qApp->styleSheet().contains(cache.path()));
        const QString first = cache.filePath(pictures.front());
        // The time stamp of a picture that stays in place tells whether the second styling reuses
        // files or rewrites them all.
        const QDateTime drawn = QFileInfo(cache.filePath(pictures.back())).lastModified();
        QVERIFY(QFile::remove(first));
        // Without this pause a rewritten file could carry the same time stamp as the old one on a
        // coarse clock, and the last check would pass by accident.
        QTest::qWait(20);
        // Only the missing picture should be drawn now: the deleted one returns at 16 by 16
        // pixels, and the other keeps its time stamp.
        setup_scrollbar_style(qApp);
        QVERIFY(QFile::exists(first));
        QCOMPARE(QImage(first).size(), QSize(16, 16));
        QCOMPARE(QFileInfo(cache.filePath(pictures.back())).lastModified(), drawn);
    }

    // Walks one field through its whole cycle: hint, focus, typed text, blur, emptied, hint again.
    // Here the hint is the field's real text(), so code that wants the user's input must call
    // get_value(), which reports an empty string while the hint shows.
    void flat_entry_placeholder_cycle() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLineEdit(&window));  // takes the focus when the window shows
        auto* entry = new FlatEntry(&window, "model-name");
        auto* other = new FlatEntry(&window);
        layout->addWidget(entry);
        layout->addWidget(other);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QVERIFY(entry->showing_placeholder());
        QCOMPARE(entry->get_value(), QString());
        QCOMPARE(entry->text(), QString("model-name"));
        QCOMPARE(text_color(entry), Theme::FG_DIM);
        QVERIFY(!other->showing_placeholder());  // no placeholder: plain field

        // Focus has to take the hint away before the first key arrives, or the typed letters would
        // be mixed into it.
        focus(entry);
        QCOMPARE(entry->text(), QString());
        QCOMPARE(text_color(entry), Theme::FG);
        QTest::keyClicks(entry, "abc");
        focus(other);
        QCOMPARE(entry->get_value(), QString("abc"));
        QVERIFY(!entry->showing_placeholder());

        // Emptying the field by keyboard is not enough to bring the hint back; it returns when the
        // focus moves to the other field.
        focus(entry);
        entry->selectAll();
        QTest::keyClick(entry, Qt::Key_Backspace);
        focus(other);
        QVERIFY(entry->showing_placeholder());
        QCOMPARE(entry->get_value(), QString());
        QCOMPARE(text_color(entry), Theme::FG_DIM);

        // Untrimmed whole text.
        entry->set_value("  spaced ");
        // Blanks at both ends are part of the value, so a caller that wants them gone has to trim
        // them itself.
        QCOMPARE(entry->get_value(), QString("  spaced "));
    }

    // A placeholder with colour emoji is drawn over the empty field where
    // and as the field draws its text, and goes on focus like any other.
    void flat_entry_draws_an_emoji_placeholder() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLineEdit(&window));  // takes the focus when the window shows
        const QString hint = QString::fromUtf8("🔍 Search...");
        auto* entry = new FlatEntry(&window, hint);
        auto* reference = new FlatEntry(&window);
        // The reference holds the hint as ordinary text under the same style sheet, so it shows
        // how the field itself would draw those letters. The picture comparison below then checks
        // position, colour and emoji together.
        reference->setStyleSheet(entry->styleSheet());  // the placeholder's dim colour
        reference->setText(hint);
        // With the cursor at the start, the field shows the beginning of the text rather than
        // scrolling to its end when space is short.
        reference->setCursorPosition(0);
        for (QLineEdit* e : {static_cast<QLineEdit*>(entry), static_cast<QLineEdit*>(reference)})
            layout->addWidget(e);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(entry->showing_placeholder());
        QCOMPARE(entry->get_value(), QString());
        // Pictures compare equal only at the same size. The conversion to RGB32 gives both the
        // same pixel format, so that only the visible colours decide.
        entry->resize(reference->size());
        QCOMPARE(entry->grab().toImage().convertToFormat(QImage::Format_RGB32),
                 reference->grab().toImage().convertToFormat(QImage::Format_RGB32));

        focus(entry);
        QVERIFY(!entry->showing_placeholder());
        QTest::keyClicks(entry, "abc");
        QCOMPARE(entry->get_value(), QString("abc"));
        // The entry still has the focus here, so the empty value leaves it blank; the hint comes
        // back once the reference takes the focus on the next line.
        entry->set_value(QString());
        focus(reference);
        QVERIFY(entry->showing_placeholder());
        QCOMPARE(entry->get_value(), QString());
    }

    void flat_entry_set_value_and_mask() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLineEdit(&window));  // takes the focus when the window shows
        // The third argument is the mask character, here a bullet. It must apply to typed text and
        // not to the hint, so the field has to switch masking along with the hint.
        auto* key = new FlatEntry(&window, "API key", QChar(0x2022));
        auto* name = new FlatEntry(&window, "Entry name");
        layout->addWidget(key);
        layout->addWidget(name);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The placeholder is shown in clear letters, typed text masked.
        QCOMPARE(key->displayText(), QString("API key"));
        focus(key);
        QTest::keyClicks(key, "sk-1");
        // "sk-1" has four characters, so four bullets are shown, while get_value() still returns
        // the clear text.
        QCOMPARE(key->displayText(), QString(4, QChar(0x2022)));
        QCOMPARE(key->get_value(), QString("sk-1"));
        // A null character turns masking off. Both directions are checked on a field that already
        // holds text, since the switch must redraw what is there.
        key->set_mask_char(QChar());  // "show" toggle applies at once
        QCOMPARE(key->displayText(), QString("sk-1"));
        key->set_mask_char(QChar(0x2022));
        QCOMPARE(key->displayText(), QString(4, QChar(0x2022)));

        // Empty set_value on an unfocused field: the placeholder comes back.
        key->set_value("old");
        focus(name);
        // The field is unfocused at this point because the line above moved the focus to `name`.
        // An empty value set by code must bring the hint back just as a blur does.
        key->set_value({});
        QVERIFY(key->showing_placeholder());
        QCOMPARE(key->displayText(), QString("API key"));

        // On the focused field it stays empty, and typing is exactly the value.
        name->set_value({});
        QVERIFY(!name->showing_placeholder());
        QCOMPARE(name->text(), QString());
        QTest::keyClicks(name, "Ned");
        QCOMPARE(name->get_value(), QString("Ned"));
        // Moving the focus away from a field with text in it must not bring the hint back over the
        // value.
        focus(key);
        QCOMPARE(name->get_value(), QString("Ned"));
    }

    void flat_button_press_hover_disable() {
        // Checks when the command runs, then the fill and label colour in each state: resting,
        // hovered, disabled, enabled again and accent.
        QWidget window;
        int runs = 0;
        auto* plain = new FlatButton(
            &window, "Go", [&] { ++runs; }, false, 120, 32);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(plain->size(), QSize(120, 32));
        QCOMPARE(plain->focusPolicy(), Qt::NoFocus);

        // Runs on press, before any release; release elsewhere changes nothing.
        QTest::mousePress(plain, Qt::LeftButton);
        QCOMPARE(runs, 1);
        // The release goes to the window instead of the button, as when the pointer is dragged
        // off. The count stays at 1, which shows that the command depends on the press alone.
        QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(300, 300));
        QCOMPARE(runs, 1);
        // Only the left button runs the command.
        QTest::mousePress(plain, Qt::RightButton);
        QCOMPARE(runs, 1);

        const QColor normal = Theme::BG_CARD;
        send_leave(plain);  // the simulated press moved the pointer onto the button
        QCOMPARE(plain->current_fill(), normal);
        send_enter(plain);
        QCOMPARE(plain->current_fill(), Theme::BG_HOVER);
        send_leave(plain);
        QCOMPARE(plain->current_fill(), normal);

        plain->set_disabled(true);
        QCOMPARE(plain->current_fill(), Theme::BORDER);
        QCOMPARE(plain->label_color(), Theme::FG_DIM);
        // Hovering must not light up a disabled button, and the press that follows must not raise
        // the count.
        send_enter(plain);
        QCOMPARE(plain->current_fill(), Theme::BORDER);
        QTest::mousePress(plain, Qt::LeftButton);
        QCOMPARE(runs, 1);
        // Re-enabled under the pointer: normal fill until the pointer enters again.
        plain->set_disabled(false);
        QCOMPARE(plain->current_fill(), normal);
        QCOMPARE(plain->label_color(), Theme::FG);
        send_enter(plain);
        QCOMPARE(plain->current_fill(), Theme::BG_HOVER);

        auto* accent = new FlatButton(&window, "Save", {}, true);
        QCOMPARE(accent->current_fill(), Theme::ACCENT);
        QCOMPARE(accent->label_color(), Theme::BG);
        // The command is an empty function here. Calling an empty std::function throws, so the
        // button has to check for one before it runs it.
        QTest::mousePress(accent, Qt::LeftButton);  // no command: nothing happens
        send_enter(accent);
        QCOMPARE(accent->current_fill(), Theme::ACCENT_DIM);
    }

    // Commands that rebuild a panel may destroy the button they were started from. The press
    // handler must therefore not touch the button's members after the command returns.
    void flat_button_command_may_delete_button() {
        QWidget window;
        auto* button = new FlatButton(&window, "Rebuild");
        button->set_command([&] { delete button; });
        // A lone press is sent on purpose: a full click would follow with a release to a button
        // that no longer exists.
        QTest::mousePress(button, Qt::LeftButton);
        QCOMPARE(window.findChildren<FlatButton*>().size(), 0);
    }

    // The text colour of this button comes from its style sheet, so each hover change is followed
    // by ensurePolished() before the palette is read. Hovering swaps the accent-coloured text for
    // the background colour, and leaving swaps it back.
    void outline_button_hover_and_command() {
        QWidget window;
        int runs = 0;
        auto* accent = new OutlineButton(
            &window, "✨ AI Summarize", [&] { ++runs; }, true);
        accent->ensurePolished();
        QCOMPARE(accent->palette().color(QPalette::WindowText), Theme::ACCENT);
        send_enter(accent);
        accent->ensurePolished();
        QCOMPARE(accent->palette().color(QPalette::WindowText), Theme::BG);
        send_leave(accent);
        accent->ensurePolished();
        QCOMPARE(accent->palette().color(QPalette::WindowText), Theme::ACCENT);
        QTest::mousePress(accent, Qt::LeftButton);
        QCOMPARE(runs, 1);
    }

    // Each row gives a value, an optional caption, the filled width expected in a bar 300 wide and
    // 24 high, and the text expected on it.
    void progress_bar_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("filled");
        QTest::addColumn<QString>("shown");
        QTest::newRow("half") << 0.5 << QString() << 150 << "50%";
        // One percent of 300 is 3 pixels, but any progress above zero fills at least the bar's
        // height, 24.
        QTest::newRow("tiny keeps one height") << 0.01 << QString() << 24 << "1%";
        QTest::newRow("clamped high") << 1.7 << QString() << 300 << "100%";
        QTest::newRow("clamped low") << -0.2 << QString() << 0 << "0%";
        // The width is cut, not rounded: 0.333 * 300 = 99.9 gives 99. A caption replaces the
        // percentage text and has no effect on the width.
        QTest::newRow("caption wins") << 0.333 << QString("1/3") << 99 << "1/3";
        // Zero is exempt from the minimum width, so an idle bar looks empty.
        QTest::newRow("zero") << 0.0 << QString() << 0 << "0%";
        // Cutting applies to both numbers: 299.7 becomes 299 pixels and 99.9 becomes "99%", so the
        // bar does not claim to be full before the value reaches 1.
        QTest::newRow("truncated percent") << 0.999 << QString() << 299 << "99%";
        // NaN compares false with every number, so an ordinary clamp would let it through; the bar
        // has to treat it as zero explicitly.
        QTest::newRow("nan") << std::nan("") << QString() << 0 << "0%";
    }
    void progress_bar() {
        QFETCH(double, value);
        QFETCH(QString, caption);
        QFETCH(int, filled);
        QFETCH(QString, shown);
        ThemedProgressBar bar(nullptr, 300, 24);
        QCOMPARE(bar.size(), QSize(300, 24));
        bar.set_progress(value, caption);
        QCOMPARE(bar.filled_width(), filled);
        QCOMPARE(bar.caption_text(), shown);
        // Reset has to clear a custom caption as well as the width, which the "1/3" row checks.
        bar.reset();
        QCOMPARE(bar.filled_width(), 0);
        QCOMPARE(bar.caption_text(), QString("0%"));
    }

    // The menu is built without being opened, so its actions can be read and triggered without a
    // popup waiting for input. Each choice must call the change callback once.
    void filter_menu_marks_and_choices() {
        int changes = 0;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLineEdit(&window));
        auto& bar = *new FilterSearchBar(&window, [&] { ++changes; });
        layout->addWidget(&bar);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(bar.get_filter(), QString("All"));
        QCOMPARE(bar.get_sort(), QString("Alphabetical A-Z"));
        QCOMPARE(bar.get_search(), QString());

        QMenu* menu = bar.build_menu();
        // The positions matter further down: 0 and 5 are headings, 4 is the separator, 1 to 3 are
        // the filters and 6 to 9 the sort orders. The tick and the four blanks take the same
        // place, which keeps the names lined up.
        const QStringList expected = {"── Filter By ──",
                                      " ✓ All",
                                      "    Name",
                                      "    Content",
                                      "---",
                                      "── Sort By ──",
                                      " ✓ Alphabetical A-Z",
                                      "    Alphabetical Z-A",
                                      "    Token Health: High→Low",
                                      "    Token Health: Low→High"};
        QCOMPARE(action_texts(menu), expected);
        // The headings are disabled actions, so they cannot be chosen like the entries below them.
        QVERIFY(!menu->actions().at(0)->isEnabled());
        QVERIFY(!menu->actions().at(5)->isEnabled());
        menu->actions().at(2)->trigger();  // Name
        QCOMPARE(bar.get_filter(), QString("Name"));
        QCOMPARE(changes, 1);
        // The menu belongs to the caller after build_menu(). It is built anew for the next check,
        // where the tick has to have moved from All to Name.
        delete menu;

        menu = bar.build_menu();
        QCOMPARE(menu->actions().at(1)->text(), QString("    All"));
        QCOMPARE(menu->actions().at(2)->text(), QString(" ✓ Name"));
        menu->actions().at(9)->trigger();
        QCOMPARE(bar.get_sort(), QString("Token Health: Low→High"));
        QCOMPARE(changes, 2);
        delete menu;

        // Every key release in the search field reports a change.
        focus(bar.search_field());
        QTest::keyClicks(bar.search_field(), "ab");
        // Two menu choices plus two typed letters make 4.
        QCOMPARE(changes, 4);
        QCOMPARE(bar.get_search(), QString("ab"));
    }

    // With sorting switched off, the separator, the sort heading and the sort entries all
    // disappear. No entry carries a tick, because the current filter "All" is not among the two
    // offered.
    void filter_menu_without_sort_or_all() {
        FilterSearchBar bar(nullptr, {}, false, {"Pages", "Categories"});
        QCOMPARE(bar.get_filter(), QString("All"));  // even though not offered
        QMenu* menu = bar.build_menu();
        QCOMPARE(action_texts(menu), (QStringList{"── Filter By ──", "    Pages", "    Categories"}));
        delete menu;
    }

    void center_window_data() {
        QTest::addColumn<QRect>("parent");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("expected");
        // Centring adds half the size difference to the parent's corner: 100 + (1200 - 660) / 2 =
        // 370 and 50 + (800 - 520) / 2 = 190.
        QTest::newRow("dialog on main window")
            << QRect(100, 50, 1200, 800) << QSize(660, 520) << QPoint(370, 190);
        // Both differences, 201 and 201, halve to 100.5 and become 100.
        QTest::newRow("odd difference rounds down")
            << QRect(0, 0, 401, 301) << QSize(200, 100) << QPoint(100, 100);
        // The width difference is 399 - 660 = -261, whose half, -130.5, must round down to -131,
        // giving 100 - 131 = -31. Plain integer division in C++ cuts toward zero and would give
        // -30. The height gives 50 - 110 = -60.
        QTest::newRow("larger than parent goes left and above")
            << QRect(100, 50, 399, 300) << QSize(660, 520) << QPoint(-31, -60);
    }
    void center_window() {
        QFETCH(QRect, parent);
        QFETCH(QSize, size);
        QFETCH(QPoint, expected);
        // Neither window is shown, so no window manager can move them between the call and the
        // check.
        QWidget main;
        main.setGeometry(parent);
        QWidget dialog(&main, Qt::Dialog);
        tw::ui::center_window(&dialog, &main, size.width(), size.height());
        QCOMPARE(dialog.size(), size);
        QCOMPARE(dialog.pos(), expected);
    }

    void tooltip_shows_hides_and_keeps_hover() {
        // The short delay keeps the wait for the tip to hide by itself brief; cleanup sets it back
        // to 4000.
        set_tooltip_hide_delay(150);
        QWidget window;
        auto* button = new FlatButton(&window, "Hover me");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        add_tooltip(button, "First line\nsecond line");

        send_enter(button, QPoint(500, 400));
        // The guarded pointer turns null when the tip is destroyed, so the test can tell a tip
        // that is gone from one that is merely no longer current.
        QPointer<QWidget> tip = current_tooltip(button);
        QVERIFY(tip);
        QVERIFY(tip->isVisible());
        // The tip opens 12 pixels right of and below the pointer: (500, 400) gives (512, 412).
        QCOMPARE(tip->pos(), QPoint(512, 412));
        QCOMPARE(qobject_cast<QLabel*>(tip.data())->text(), QString("First line\nsecond line"));
        QCOMPARE(button->current_fill(), Theme::BG_HOVER);  // the button's own hover still works

        // Hides by itself while the pointer stays; no new tip until re-entry.
        QTRY_VERIFY(!current_tooltip(button));
        QTRY_VERIFY(!tip);
        send_enter(button);
        QTest::qWait(200);
        QVERIFY(!current_tooltip(button));

        // Leaving and entering again is what allows a new tip after one has timed out. A press
        // then closes it at once, before the delay runs out.
        send_leave(button);
        send_enter(button);
        QVERIFY(current_tooltip(button));
        QTest::mousePress(button, Qt::LeftButton);
        QVERIFY(!current_tooltip(button));

        send_leave(button);
        send_enter(button);
        // Called while a tip is showing: a second call must replace the text and not attach a
        // second tip. If an older one were left behind, the check after the leave event would find
        // it.
        add_tooltip(button, "Replaced");  // one tip per widget, text replaced
        send_leave(button);
        QVERIFY(!current_tooltip(button));
        send_enter(button);
        QCOMPARE(qobject_cast<QLabel*>(current_tooltip(button))->text(), QString("Replaced"));
    }

    void status_log_panel_records_from_threads() {
        // The log is declared first and the panel is deleted by hand further down, so the log
        // outlives the panel it reports to.
        tw::StatusLog log;
        // This record must not appear in the box: the 200 lines counted below are exactly the
        // worker's, so the panel shows what is logged after it was attached.
        log.info("before the panel");
        auto* panel = new StatusLogPanel(nullptr, log);
        QPlainTextEdit* box = panel->text_box();
        QVERIFY(box->isReadOnly());

        // Records come from a thread that must not touch widgets, so they have to reach the box
        // through the event loop of the main thread. Steps 7, 57, 107 and 157 are successes and 9,
        // 59, 109 and 159 errors, which gives the colour check known lines.
        std::thread worker([&] {
            for (int i = 0; i < 200; ++i) {
                if (i % 50 == 7) log.success("step " + std::to_string(i));
                else if (i % 50 == 9) log.error("step " + std::to_string(i));
                else log.info("step " + std::to_string(i));
            }
        });
        worker.join();
        // Joining the worker only means that the records were handed over. The retry serves events
        // until the last of them has been written.
        QTRY_COMPARE(box->document()->blockCount(), 200);
        // Samples steps 0, 37, 74, 111, 148 and 185. Block i must hold step i, so both lost and
        // reordered records are noticed.
        for (int i = 0; i < 200; i += 37) {
            const QString line = box->document()->findBlockByNumber(i).text();
            QVERIFY2(line.startsWith("[") && line.endsWith("] step " + QString::number(i)), qPrintable(line));
        }
        // Reads the colour of the first piece of text in a line. The colour is stored in the text
        // format itself and not in the widget's palette.
        auto color_of = [&](int block) {
            const QTextBlock b = box->document()->findBlockByNumber(block);
            return b.begin().fragment().charFormat().foreground().color();
        };
        QCOMPARE(color_of(7), Theme::SUCCESS);
        QCOMPARE(color_of(9), Theme::ERROR);
        QCOMPARE(color_of(8), Theme::FG);
        // The whole log can be selected and copied from the keyboard.
        box->show();
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("] step 199")));

        // Clearing from the panel empties the log too, which is why the count at the end of this
        // test starts from zero.
        QTest::mousePress(panel->clear_link(), Qt::LeftButton);
        QVERIFY(log.records().empty());
        QVERIFY(box->toPlainText().isEmpty());

        // A destroyed panel gets nothing more, though the log keeps its listener.
        log.warn("queued, never delivered");
        delete panel;
        std::thread late([&] { log.info("after the panel"); });
        late.join();
        // Serves what is still queued, so a delivery to the deleted panel would show up here and
        // not in a later test.
        QCoreApplication::processEvents();
        // The two records are the warning and the late line; the log keeps them with or without a
        // panel.
        QCOMPARE(log.records().size(), size_t(2));
    }

    void status_log_panel_keeps_as_many_lines_as_the_log() {
        tw::StatusLog log;
        auto* panel = new StatusLogPanel(nullptr, log);
        const int total = static_cast<int>(tw::MAX_STATUS_RECORDS) + 5;
        for (int i = 0; i < total; ++i) log.info("line " + std::to_string(i));
        // Waiting for the last line rather than for a line count matters, because the count
        // reaches the limit before the last lines have arrived.
        QTRY_VERIFY_WITH_TIMEOUT(panel->text_box()->document()->lastBlock().text().endsWith(
                                     "] line " + QString::number(total - 1)),
                                 30000);
        QTextDocument* doc = panel->text_box()->document();
        QCOMPARE(doc->blockCount(), static_cast<int>(tw::MAX_STATUS_RECORDS));
        QVERIFY(doc->firstBlock().text().endsWith("] line 5"));
        QCOMPARE(log.records().size(), tw::MAX_STATUS_RECORDS);
        QCOMPARE(log.records().front().message, std::string("line 5"));
        delete panel;
    }

    // The content counts as visible only if its window is visible too, so the window is shown
    // before the first check. A press on the header and a call to toggle() must have the same
    // effect on the section.
    void collapsible_section_toggles() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* section = new CollapsibleSection(&window, "Advanced", false);
        layout->addWidget(section);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!section->is_open());
        QCOMPARE(section->arrow_text(), QString("▶"));
        QVERIFY(!section->content()->isVisible());
        QTest::mousePress(section->header(), Qt::LeftButton);
        QVERIFY(section->is_open());
        QCOMPARE(section->arrow_text(), QString("▼"));
        QVERIFY(section->content()->isVisible());
        section->toggle();
        QVERIFY(!section->content()->isVisible());
    }

    void recolor_style_sheet_rules() {
        // The new accent is applied first, because the expected sheet is put together from the
        // palette that results from it. The map then leads from the default colours to the new
        // ones.
        tw::ui::apply_accent("#2196F3");
        const tw::Palette after = Theme::palette();
        const tw::ColorMap map = tw::recolor_map(tw::palette_from_settings(tw::json()), after);
        // The sheet mixes upper and lower case and holds cases that must survive. "#6ee7b7" turns
        // into the accent as a text colour but stays as it is under border-color, and the colour
        // names white and red are left alone.
        const QString in =
            "QFrame#x { background-color: #1D1B29; border: 1px solid #312f45; color: #6ee7b7; }"
            " QFrame#x:hover { background: #111111; color: white; border-color: #6ee7b7; }"
            " QTreeView { selection-background-color: red; }";
        const QString expected =
            QString(
                "QFrame#x { background-color: %1; border: 1px solid %2; color: %3; }"
                " QFrame#x:hover { background: %4; color: white; border-color: #6ee7b7; }"
                " QTreeView { selection-background-color: red; }")
                .arg(QString::fromStdString(after.bg_card), QString::fromStdString(after.border),
                     QString::fromStdString(after.accent), QString::fromStdString(after.bg));
        QCOMPARE(recolor_style_sheet(in, map), expected);
        // Bare declaration lists, and selection backgrounds always take the accent.
        QCOMPARE(recolor_style_sheet("color: #f87171; selection-background-color: #123456", map),
                 QString("color: #2196f3; selection-background-color: #2196f3"));
    }

    // Puts widgets that hold their colours in different ways into one tree: in a style sheet, in
    // the palette, or chosen from the theme when drawn. All have to follow a single call on the
    // window.
    void recolor_widget_tree() {
        QWidget window;
        auto* card = new Card(&window, 16);
        auto* success = new QLabel("Saved", card);
        success->setStyleSheet(QString("color: %1;").arg(Theme::hex(Theme::SUCCESS)));
        auto* dim = new QLabel("hint", card);
        dim->setStyleSheet(QString("color: %1;").arg(Theme::hex(Theme::FG_DIM)));
        auto* palette_label = new QLabel("palette", card);
        QPalette pal = palette_label->palette();
        // This label gets its colour through the palette and has no style sheet, so rewriting
        // sheets alone would miss it.
        pal.setColor(QPalette::WindowText, Theme::WARNING);
        palette_label->setPalette(pal);
        auto* accent = new FlatButton(card, "Save", {}, true);
        auto* plain = new FlatButton(card, "Cancel");
        auto* outline = new OutlineButton(card, "Tag", {}, true);
        auto* entry = new FlatEntry(card, "Search");
        auto* bar = new ThemedProgressBar(card);
        for (QWidget* w :
             std::initializer_list<QWidget*>{success, dim, palette_label, accent, plain, outline, entry, bar})
            card->layout()->addWidget(w);
        // Put into the hovered state before the change, to check that recolouring neither loses
        // the hover nor keeps its old tint.
        send_enter(plain);

        // The result maps old colours to new ones, written in lower-case hex even though the
        // accent was given in upper case. The same map must be handed on, since the widgets still
        // carry the old values that serve as its keys.
        const QHash<QString, QString> map = apply_accent("#2196F3");
        QCOMPARE(map.value("#a78bfa"), QString("#2196f3"));
        QCOMPARE(map.value("#7c5cbf"), QString("#15619d"));
        QCOMPARE(map.value("#15131d"), QString("#0f141c"));
        QCOMPARE(Theme::ACCENT, QColor("#2196f3"));
        apply_theme_to_widget(&window, map);

        success->ensurePolished();
        // Both the sheet text and the resulting palette are checked: a sheet could be rewritten
        // without the widget being polished with it.
        QCOMPARE(success->palette().color(QPalette::WindowText), QColor("#2196f3"));
        QCOMPARE(success->styleSheet(), QString("color: #2196f3;"));
        QCOMPARE(dim->styleSheet(), QString("color: #6b6e82;"));
        QCOMPARE(palette_label->palette().color(QPalette::WindowText), QColor("#2196f3"));
        QVERIFY(card->styleSheet().contains(Theme::hex(Theme::BG_CARD)));
        QVERIFY(card->styleSheet().contains(Theme::hex(Theme::BORDER)));
        QCOMPARE(accent->current_fill(), Theme::ACCENT);
        QCOMPARE(accent->label_color(), Theme::BG);
        QCOMPARE(plain->current_fill(), Theme::BG_HOVER);  // still hovered, new tint
        send_leave(plain);
        QCOMPARE(plain->current_fill(), Theme::BG_CARD);
        QVERIFY(outline->styleSheet().contains("#2196f3"));
        QVERIFY(entry->styleSheet().contains(Theme::hex(Theme::BG_INPUT)));
        QVERIFY(entry->styleSheet().contains(Theme::hex(Theme::FG_DIM)));  // placeholder stays grey
    }

    // The shared styles draw what plain style sheets leave blank: a tick in a
    // ticked check box, arrows on spin box buttons (also under a widget's own
    // sheet that sets a border), a slider trough with an outline.
    void shared_styles_draw_marks() {
        QWidget window;
        // The selector QWidget applies to the children too, so the marks have to be drawn even
        // below a parent with a sheet of its own.
        window.setStyleSheet(QString("QWidget { background: %1; }").arg(Theme::hex(Theme::BG_CARD)));
        auto* layout = new QVBoxLayout(&window);
        auto* ticked = new QCheckBox("ticked", &window);
        ticked->setChecked(true);
        auto* unticked = new QCheckBox("unticked", &window);
        auto* spin = new QSpinBox(&window);
        spin->setStyleSheet(
            QString("QSpinBox { background: %1; color: %2; border: 1px solid %3; }")
                .arg(Theme::hex(Theme::BG_INPUT), Theme::hex(Theme::FG), Theme::hex(Theme::BORDER)));
        spin->setFixedWidth(80);
        spin->setValue(50);  // both steps possible: both arrows lit
        auto* slider = new QSlider(Qt::Horizontal, &window);
        slider->setFixedWidth(150);
        for (QWidget* w : std::initializer_list<QWidget*>{ticked, unticked, spin, slider})
            layout->addWidget(w);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto indicator_marks = [](QCheckBox* box) {
            const QImage image = box->grab().toImage();
            // The tick is drawn in the background colour inside the indicator.
            return pixels_near(image, QRect(0, 0, 20, image.height()), Theme::BG);
        };
        QVERIFY(indicator_marks(ticked) > 3);
        QCOMPARE(indicator_marks(unticked), 0);

        const QImage spin_image = spin->grab().toImage();
        // The arrows are looked for in the right-hand 15 columns, one in each half. The lower half
        // is h - h / 2 high, so an odd height loses no row: 25 splits into 12 and 13.
        const int w = spin_image.width(), h = spin_image.height();
        QVERIFY(pixels_near(spin_image, QRect(w - 15, 0, 15, h / 2), Theme::FG) > 2);
        QVERIFY(pixels_near(spin_image, QRect(w - 15, h / 2, 15, h - h / 2), Theme::FG) > 2);

        // Value 0: the handle sits at the left, the rest is empty trough.
        const QImage slider_image = slider->grab().toImage();
        // Columns 40 to 139 lie clear of the handle, so the dim pixels counted there come from the
        // trough's outline.
        QVERIFY(pixels_near(slider_image, QRect(40, 0, 100, slider_image.height()), Theme::FG_DIM) > 50);
    }

    // An accent change recolours what shows at once and a hidden part when
    // it shows, from the colours it still has then (two changes while it is
    // hidden included); going back to the first accent gives back the first
    // sheets exactly.
    void accent_change_recolours_hidden_parts_when_shown() {
        // Two cards of the same make, one visible and one hidden, show the difference between
        // recolouring at once and recolouring later. The sheets are saved before the first change
        // for the round trip at the end.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* card = new Card(&window, 8);
        auto* shown = text_label(card, "shown", Theme::FONT, Theme::ACCENT);
        card->layout()->addWidget(shown);
        auto* hidden = new Card(&window, 8);
        auto* inner = text_label(hidden, "inner", Theme::FONT, Theme::ACCENT);
        hidden->layout()->addWidget(inner);
        layout->addWidget(card);
        layout->addWidget(hidden);
        hidden->hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString card_sheet = card->styleSheet(), inner_sheet = inner->styleSheet();

        recolor_program(&window, "#2196F3");
        QVERIFY(shown->styleSheet().contains("#2196f3"));
        QVERIFY(card->styleSheet().contains(Theme::hex(Theme::BG_CARD)));
        // The hidden card is only marked as pending, and the label inside it still carries its
        // original sheet.
        QVERIFY(recolor_pending(hidden));
        QCOMPARE(inner->styleSheet(), inner_sheet);
        // Second change with the card still hidden. Its sheets hold the very first colours, so a
        // map from the previous accent to this one would find nothing to replace; the change must
        // start from what the sheets really contain.
        recolor_program(&window, "#e91e63");
        hidden->show();
        // No events are served between show() and this check, so the recolouring has to happen
        // during the show itself and the old colours never appear.
        QVERIFY(!recolor_pending(hidden));
        QCOMPARE(inner->styleSheet(), QString("color: #e91e63; background: transparent;"));
        QCOMPARE(hidden->styleSheet(), card->styleSheet());

        hidden->hide();
        // This is the default accent, so the visible card must get its first sheet back exactly,
        // and the hidden one as soon as it is shown. Any rounding that builds up from change to
        // change would break the comparison.
        recolor_program(&window, "#a78bfa");
        QCOMPARE(card->styleSheet(), card_sheet);
        hidden->show();
        QCOMPARE(hidden->styleSheet(), card_sheet);
        QCOMPARE(inner->styleSheet(), inner_sheet);
    }

    // The shared styles follow the accent: a ticked box, a scroll bar (also
    // inside a list with its own sheet) and a box built after the change all
    // draw in the new colours, and the tick keeps the background colour.
    void shared_styles_follow_the_accent() {
        QWidget window;
        // The selector names the window alone, so the children get their look from the shared
        // styles and, for the list, from its own sheet.
        window.setStyleSheet(QString("QWidget#twWindow { background: %1; }").arg(Theme::hex(Theme::BG_CARD)));
        window.setObjectName("twWindow");
        auto* layout = new QVBoxLayout(&window);
        auto* ticked = new QCheckBox("ticked", &window);
        ticked->setChecked(true);
        auto* list = new QListWidget(&window);
        list->setStyleSheet(QString("QListWidget { background: %1; }").arg(Theme::hex(Theme::BG)));
        for (int i = 0; i < 50; ++i) list->addItem(QString("row %1").arg(i));
        // Fifty rows in a height of 80 force the vertical scroll bar to appear.
        list->setFixedHeight(80);
        layout->addWidget(ticked);
        layout->addWidget(list);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // These helpers read the theme when they are called, so the same call looks for the old
        // accent before the change and for the new one after it.
        auto accent_pixels = [](QWidget* w) {
            const QImage image = w->grab().toImage();
            return pixels_near(image, QRect(0, 0, 20, image.height()), Theme::ACCENT);
        };
        auto tick_pixels = [](QWidget* w) {
            const QImage image = w->grab().toImage();
            return pixels_near(image, QRect(0, 0, 20, image.height()), Theme::BG);
        };
        auto groove_pixels = [](QScrollBar* bar) {
            const QImage image = bar->grab().toImage();
            return pixels_near(image, image.rect(), Theme::BG_INPUT);
        };
        QVERIFY(accent_pixels(ticked) > 20);
        QScrollBar* bar = list->verticalScrollBar();
        QVERIFY(bar->isVisible());
        QVERIFY(groove_pixels(bar) > 50);

        recolor_program(&window, "#4caf50");
        QVERIFY(accent_pixels(ticked) > 20);
        QVERIFY(tick_pixels(ticked) > 3);
        QVERIFY(groove_pixels(bar) > 50);
        // Built after the change, so it shows whether the application's style sheet itself was
        // renewed and not merely the widgets that existed then.
        auto* later = new QCheckBox("later", &window);
        later->setChecked(true);
        layout->addWidget(later);
        later->show();
        QVERIFY(accent_pixels(later) > 20);
    }

    void combo_heading_row_is_passed_over() {
        QComboBox combo;
        combo.addItems({"OpenAI", "─── Local AI ───", "KoboldCpp"});
        // The heading in row 1 loses both flags: without "enabled" the arrow keys skip it, and it
        // cannot be picked in the list either.
        set_combo_row_unselectable(&combo, 1);
        const Qt::ItemFlags flags = combo.model()->flags(combo.model()->index(1, 0));
        QVERIFY(!(flags & Qt::ItemIsSelectable));
        QVERIFY(!(flags & Qt::ItemIsEnabled));
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        // Down from row 0 must land on row 2, and Up from there on row 0, so the heading is passed
        // over in both directions.
        QTest::keyClick(&combo, Qt::Key_Down);
        QCOMPARE(combo.currentIndex(), 2);
        QTest::keyClick(&combo, Qt::Key_Up);
        QCOMPARE(combo.currentIndex(), 0);
    }

    void tab_row_fits_one_row_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("roomy") << 1200;
        QTest::newRow("default window") << 960;
        QTest::newRow("minimum window") << 700;
        // Zero stands for a width that is not known until the buttons exist; the test replaces it
        // with the row's own minimum.
        QTest::newRow("the row's minimum") << 0;
    }

    // Whatever the width (down to the row's minimum), every button stands
    // in one row inside it with its whole label.
    void tab_row_fits_one_row() {
        QFETCH(int, width);
        QWidget window;
        auto* row = new TabRow(&window);
        for (const char* label : {"🔍 Discover", "✏ Editor", "📦 Presets", "📥 Import", "📜 Treatise", "📝 Notes",
                                  "📤 Export", "🧠 AI Brain", "🔧 Tools", "👤 User", "⚖ Rules"})
            row->add_button(QString::fromUtf8(label));
        if (width == 0) width = row->minimumSizeHint().width();
        // Guards the fixed widths: if the labels grew until the row needed more than 700, the test
        // would fail here with a clear cause.
        QVERIFY(row->minimumSizeHint().width() <= width);
        row->setGeometry(0, 0, width, row->sizeHint().height());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Holds the first column free after the buttons so far, which catches overlaps.
        // QRect::right() is the last column inside, hence the + 1: a button at 0 with width 80 has
        // right() 79 and leaves 80 as the next free column.
        int right = 0;
        for (TabButton* b : row->buttons()) {
            QCOMPARE(b->y(), 0);
            QVERIFY(b->x() >= right);
            QVERIFY(b->width() >= b->width_for(b->font(), 0));
            right = b->geometry().right() + 1;
        }
        QVERIFY(right <= width);
        // The widest step that fits is taken: a roomy row keeps the full padding.
        if (width >= row->sizeHint().width()) {
            QCOMPARE(row->buttons().front()->padding(), 14);
            QCOMPARE(row->buttons().front()->font(), Theme::FONT);
        }
    }

    void tab_button_hover_selection_and_emoji_size() {
        TabButton button(QString::fromUtf8("🔍 Discover"));
        QCOMPARE(button.emoji(), QString::fromUtf8("🔍"));
        QCOMPARE(button.words(), QString("Discover"));
        QCOMPARE(TabButton("Plain").emoji(), QString());
        button.resize(button.sizeHint());
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // The window may have opened under the real pointer, so the button is put into a known
        // state before its resting colour is checked.
        send_leave(&button);
        QCOMPARE(button.current_fill(), Theme::BG_CARD);
        send_enter(&button);
        QCOMPARE(button.current_fill(), Theme::BG_HOVER);
        button.set_selected(true);
        // Selection wins over hover: the pointer is still on the button at this point.
        QCOMPARE(button.current_fill(), Theme::ACCENT_DIM);
        send_leave(&button);
        button.set_selected(false);
        QCOMPARE(button.current_fill(), Theme::BG_CARD);
        QSignalSpy clicks(&button, &TabButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);
        // A new label is measured anew (widths are kept per font and text).
        const int short_width = button.width_for(Theme::FONT, 0);
        button.setText(QString::fromUtf8("🔍 Discover Wiki Pages"));
        QVERIFY(button.width_for(Theme::FONT, 0) > short_width);
        // Going back to the first label must give the first width again, so a stored width has to
        // be looked up by text and not simply kept from the last call.
        button.setText(QString::fromUtf8("🔍 Discover"));
        QCOMPARE(button.width_for(Theme::FONT, 0), short_width);

        // The emoji stands at least as tall as the capitals beside it.
        const QImage image = button.grab().toImage();
        // Works out where the drawn parts lie: the emoji starts after the padding, and the words
        // follow one space after it. Measuring in the wrong columns would compare parts of
        // neighbouring letters.
        const int emoji_right =
            button.padding() + QFontMetrics(button.emoji_font()).horizontalAdvance(button.emoji());
        const int emoji_h = drawn_height(image, button.padding(), emoji_right, Theme::BG_CARD);
        const int word_x = emoji_right + QFontMetrics(button.font()).horizontalAdvance(' ');
        const int d_h = drawn_height(
            image, word_x, word_x + QFontMetrics(button.font()).horizontalAdvance('D'), Theme::BG_CARD);
        // Both heights come from the same picture, so the check does not depend on the font size
        // in use. The message gives the two values, since they can differ with the fonts
        // installed.
        QVERIFY2(emoji_h >= d_h, qPrintable(QString("emoji %1 px, capital %2 px").arg(emoji_h).arg(d_h)));
    }

    void plain_label_hints_match_qlabel_data() {
        // The second column names a branch in the test below, and an empty one leaves the label
        // with its defaults. A name that matches no branch does the same without any warning, so a
        // new setup needs both a row and a branch.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("setup");
        QTest::newRow("emoji and words") << QString::fromUtf8("🔍 Discover Wiki Pages") << QString();
        QTest::newRow("right aligned with an indent") << QString("Pages") << QString("right indent");
        QTest::newRow("margin and contents margins") << QString("(0)") << QString("margins");
        QTest::newRow("frame indents by an x") << QString("Framed") << QString("frame");
        QTest::newRow("two lines") << QString("one\nsecond line") << QString();
        QTest::newRow("emoji on two lines, centred")
            << QString::fromUtf8("⚠ Keys stored locally.\nYou pay 🟡 costs.") << QString("centre");
        QTest::newRow("emoji alone") << QString::fromUtf8("📚") << QString();
        QTest::newRow("emoji right aligned")
            << QString::fromUtf8("🔌 Test 🧪") << QString("right indent");
        QTest::newRow("symbols in one colour") << QString::fromUtf8("a → b ✦ c") << QString();
        QTest::newRow("outlined and centred") << QString::fromUtf8("📜 History") << QString("outline");
        QTest::newRow("right aligned, words last")
            << QString::fromUtf8("📜 History") << QString("right indent");
        QTest::newRow("font with a leading") << QString::fromUtf8("one 🔍\ntwo") << QString("leading");
        QTest::newRow("minimum width") << QString("ab") << QString("minimum");
        QTest::newRow("style sheet font and padding") << QString("Styled") << QString("sheet");
        QTest::newRow("rich text") << QString("<b>bold</b> words") << QString();
        QTest::newRow("wrapped") << QString("a few words that wrap") << QString("wrap");
        QTest::newRow("empty") << QString() << QString();
    }

    // A plain label gives the size hints a QLabel gives in the same state,
    // draws as it draws (colour emoji from pictures too), and follows changes
    // of its text and font.
    void plain_label_hints_match_qlabel() {
        QFETCH(QString, text);
        QFETCH(QString, setup);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* reference = new QLabel(text, &window);
        auto* label = new PlainLabel(text, &window);
        // Each setting goes to both labels in one loop, so the plain QLabel remains a valid
        // reference. The cast gives the list a single element type, which the loop needs.
        for (QLabel* l : {reference, static_cast<QLabel*>(label)}) {
            l->setFont(Theme::FONT_SM);
            if (setup == "right indent") {
                l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                l->setIndent(6);
            } else if (setup == "margins") {
                l->setMargin(4);
                l->setContentsMargins(3, 2, 5, 1);
            } else if (setup == "frame") {
                l->setFrameStyle(QFrame::Box | QFrame::Plain);
                l->setLineWidth(2);
            } else if (setup == "minimum") {
                l->setMinimumSize(200, 40);
            } else if (setup == "outline") {
                l->setAlignment(Qt::AlignCenter);
                l->setStyleSheet("QLabel { border: 1px solid #444; padding: 3px 10px; }");
            } else if (setup == "leading") {
                QFont leading(QStringLiteral("Liberation Sans"));
                leading.setPixelSize(24);
                // Replaces the small font set at the top of the loop for this row alone.
                l->setFont(leading);
            } else if (setup == "centre") {
                l->setAlignment(Qt::AlignCenter);
                l->setMinimumSize(300, 60);
            } else if (setup == "sheet") {
                l->setStyleSheet("QLabel { padding: 3px 7px; font-size: 15px; }");
            } else if (setup == "wrap") {
                l->setWordWrap(true);
            }
            layout->addWidget(l);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Same hints, and drawn the same to the pixel (emoji from pictures
        // included), at the same size.
        auto same = [&] {
            // Hints are compared before the resize, and the resize gives both pictures the same
            // size for the comparison of pixels. These macros return from the lambda only, so the
            // caller asks currentTestFailed() after each round and stops there.
            QCOMPARE(label->sizeHint(), reference->sizeHint());
            QCOMPARE(label->minimumSizeHint(), reference->minimumSizeHint());
            label->resize(reference->size());
            const QImage drawn = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QImage expected = reference->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(drawn, expected);
        };
        same();
        if (QTest::currentTestFailed()) return;
        // The labels have already been measured and drawn once, so the new text shows whether
        // stored sizes and pictures are dropped. The font and the margins get the same treatment
        // after it.
        for (QLabel* l : {reference, static_cast<QLabel*>(label)})
            l->setText(text + QString::fromUtf8(" ⚙️ more"));
        same();
        if (QTest::currentTestFailed()) return;
        for (QLabel* l : {reference, static_cast<QLabel*>(label)}) l->setFont(Theme::FONT_LG_BOLD);
        same();
        if (QTest::currentTestFailed()) return;
        for (QLabel* l : {reference, static_cast<QLabel*>(label)}) l->setContentsMargins(6, 1, 9, 2);
        same();
    }

    // Emoji pictures are drawn once into the cache folder and read back by
    // later runs; a damaged file is drawn again; a symbol drawn in one colour
    // is left to the font.
    void emoji_pictures_come_back_from_the_cache() {
        const QString emoji = QString::fromUtf8("🔍");
        // Kept as a copy, because forget_emoji_pictures() empties the store it came from and the
        // copy has to serve all later comparisons.
        const EmojiPicture first = *emoji_picture(emoji, Theme::FONT_MD_BOLD, 1.0);
        QVERIFY(!first.image.isNull());
        QVERIFY(first.advance > 0 && first.ascent > 0 && first.line_ascent >= first.ascent);
        QVERIFY(!first.ink.isEmpty());
        const QDir cache(_home.path() + "/.cache/tomewright/emoji-1");
        const QStringList files = cache.entryList({"*.png"}, QDir::Files);
        QVERIFY(!files.isEmpty());
        auto same_as_first = [&](const EmojiPicture& again) {
            // A picture read from a file can have another pixel format than one just drawn, so
            // both are converted before they are compared. The measurements must survive the trip
            // through the cache as well, or the text beside the emoji would shift.
            QCOMPARE(again.image.convertToFormat(QImage::Format_ARGB32),
                     first.image.convertToFormat(QImage::Format_ARGB32));
            QCOMPARE(again.advance, first.advance);
            QCOMPARE(again.line_ascent, first.line_ascent);
            QCOMPARE(again.line_descent, first.line_descent);
            QCOMPARE(again.ink, first.ink);
        };
        // Emptying the store in memory imitates a new run of the program: the next request has to
        // go to the files.
        forget_emoji_pictures();
        same_as_first(*emoji_picture(emoji, Theme::FONT_MD_BOLD, 1.0));
        if (QTest::currentTestFailed()) return;
        for (const QString& name : files) {
            QFile damaged(cache.filePath(name));
            QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The bytes begin like a PNG file but hold no picture, so checking the start of the
            // file is not enough to notice the damage.
            damaged.write("\x89PNG\r\n not a picture");
        }
        forget_emoji_pictures();
        same_as_first(*emoji_picture(emoji, Theme::FONT_MD_BOLD, 1.0));
        if (QTest::currentTestFailed()) return;
        // The second round could have drawn the picture without saving it. Emptying the store once
        // more makes this third request depend on the file that was written back.
        forget_emoji_pictures();
        same_as_first(*emoji_picture(emoji, Theme::FONT_MD_BOLD, 1.0));  // saved again, whole
        if (QTest::currentTestFailed()) return;

        const auto star = emoji_picture(QString::fromUtf8("✦"), Theme::FONT_SM, 1.0);
        // A null image tells the caller to draw the symbol with the font. The advance is still
        // filled in, so the text after it can be placed.
        QVERIFY(star->image.isNull());
        QVERIFY(star->advance > 0);
        // One colour emoji is enough for a line to need pictures; a line with nothing but
        // one-colour symbols can be drawn as ordinary text.
        const EmojiText line(QString::fromUtf8("a ✦ b 🔍 c"), Theme::FONT_SM, 1.0);
        QVERIFY(line.has_pictures());
        QVERIFY(!EmojiText(QString::fromUtf8("a ✦ b → c"), Theme::FONT_SM, 1.0).has_pictures());
    }

    void emoji_check_box_matches_qcheckbox_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("state");
        const QString shield = QString::fromUtf8("🛡️ Safe Mode");
        QTest::newRow("resting") << shield << QString();
        QTest::newRow("ticked") << shield << QString("ticked");
        QTest::newRow("disabled") << QString::fromUtf8("⚡ Parallel") << QString("disabled");
        // Unlike the other states, this one is applied by the test just before each picture is
        // taken, since only one widget can have the focus at a time.
        QTest::newRow("keyboard focus") << QString::fromUtf8("⚙️ Advanced") << QString("focus");
        QTest::newRow("no emoji") << QString("Plain") << QString();
        // The ampersand marks a shortcut letter and is not drawn as a character, so it must not
        // add to the measured width.
        QTest::newRow("shortcut mark") << QString::fromUtf8("📁 &Archive") << QString();
    }

    // A check box with colour emoji from pictures is measured and drawn as a
    // QCheckBox with the same label, to the pixel.
    void emoji_check_box_matches_qcheckbox() {
        QFETCH(QString, text);
        QFETCH(QString, state);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* reference = new QCheckBox(text, &window);
        auto* box = new EmojiCheckBox(text, &window);
        for (QCheckBox* b : {reference, static_cast<QCheckBox*>(box)}) {
            b->setFont(Theme::FONT_SM);
            b->setStyleSheet(
                QString("QCheckBox { color: %1; background: transparent; }").arg(Theme::hex(Theme::FG)));
            b->setChecked(state == "ticked");
            b->setEnabled(state != "disabled");
            layout->addWidget(b);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(box->sizeHint(), reference->sizeHint());
        QCOMPARE(box->minimumSizeHint(), reference->minimumSizeHint());
        auto picture = [&](QCheckBox* b) {
            // The focus moves to the box about to be grabbed, and events are served so that the
            // focus change has taken effect before the picture is taken.
            if (state == "focus") {
                b->setFocus(Qt::TabFocusReason);
                QApplication::processEvents();
            }
            // A little larger than the hint, by 10 and 4 pixels, so the placing of the label in
            // spare room is compared too.
            b->resize(b->sizeHint() + QSize(10, 4));
            return b->grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        const QImage expected = picture(reference);
        const QImage drawn = picture(box);
        // The box was grabbed last and must still hold the focus. Without this check two pictures
        // without any focus mark would also compare equal.
        if (state == "focus") QVERIFY(box->hasFocus());
        QCOMPARE(drawn, expected);
    }

    // A styled combo box builds its drop-down list only when it is needed,
    // and measures, draws and lists its items as a QComboBox does.
    void flat_combo_builds_its_list_when_needed() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* reference = new QComboBox(&window);
        auto* combo = new FlatCombo(&window);
        // Three boxes: the stock one for reference, one whose closed look is compared, and one
        // kept unopened until its list is checked.
        auto* unopened = new FlatCombo(&window);
        for (QComboBox* c : {reference, static_cast<QComboBox*>(combo), static_cast<QComboBox*>(unopened)}) {
            style_combobox(c);
            c->addItems({"OpenAI", "A provider with a long name", "Ollama"});
            c->setCurrentIndex(1);
            layout->addWidget(c);
        }
        // Styling, filling and choosing an item must all work without creating the list, and so
        // must showing the window and asking for the size hints.
        QVERIFY(!combo->has_list());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!combo->has_list());
        QCOMPARE(combo->sizeHint(), reference->sizeHint());
        QCOMPARE(combo->minimumSizeHint(), reference->minimumSizeHint());
        QCOMPARE(combo->grab().toImage(), reference->grab().toImage());

        // A list built late shows as one built early.
        QVERIFY(!unopened->has_list());
        // Opening the popup is what builds the list here, after the styling was done. It therefore
        // has to pick up the font, size and look that an early list got when it was styled.
        for (QComboBox* c : {reference, static_cast<QComboBox*>(unopened)}) c->showPopup();
        QVERIFY(unopened->has_list());
        QCOMPARE(unopened->view()->font(), reference->view()->font());
        QCOMPARE(unopened->view()->size(), reference->view()->size());
        QCOMPARE(unopened->view()->grab().toImage(), reference->view()->grab().toImage());
        for (QComboBox* c : {reference, static_cast<QComboBox*>(unopened)}) c->hidePopup();

        // A font after the size is known is measured again.
        for (QComboBox* c : {reference, static_cast<QComboBox*>(combo)}) c->setFont(Theme::FONT_LG_BOLD);
        QCOMPARE(combo->sizeHint(), reference->sizeHint());
    }

    // Renders the kit into a picture for a look by eye:
    //   TW_GALLERY_PNG=/tmp/gallery.png ./widgets_test gallery
    void gallery() {
        // Without the variable the test is skipped and not failed, so ordinary runs neither write
        // a file nor depend on a path.
        const QByteArray out = qgetenv("TW_GALLERY_PNG");
        if (out.isEmpty()) QSKIP("set TW_GALLERY_PNG to render the gallery");
        QWidget window;
        window.resize(760, 900);
        auto* outer = new QVBoxLayout(&window);
        auto* card = new Card(&window, 16);
        outer->addWidget(card);
        auto* title = new QLabel("🐱 Tomewright ✨ widget kit", card);
        title->setFont(Theme::FONT_TITLE);
        title->setStyleSheet(QString("color: %1;").arg(Theme::hex(Theme::FG_BRIGHT)));
        card->layout()->addWidget(title);
        auto* row = new QHBoxLayout();
        row->addWidget(new FlatButton(card, "💾 Save", {}, true, 140, 36));
        row->addWidget(new FlatButton(card, "Cancel", {}, false, 120, 32));
        auto* disabled = new FlatButton(card, "Disabled", {}, false, 120, 32);
        disabled->set_disabled(true);
        row->addWidget(disabled);
        auto* hovered = new FlatButton(card, "Hovered", {}, false, 120, 32);
        // The hover is simulated, so the picture shows this state next to the others without a
        // pointer.
        send_enter(hovered);
        row->addWidget(hovered);
        row->addStretch(1);
        static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
        auto* row2 = new QHBoxLayout();
        row2->addWidget(new OutlineButton(card, "+ Add Entry"));
        row2->addWidget(new OutlineButton(card, "🗑 Delete"));
        row2->addWidget(new OutlineButton(card, "✨ AI Summarize", {}, true));
        row2->addStretch(1);
        static_cast<QVBoxLayout*>(card->layout())->addLayout(row2);
        card->layout()->addWidget(new FlatEntry(card, "model-name"));
        auto* filled = new FlatEntry(card, "API key", QChar(0x2022));
        // Set as a value and not as a hint, so the gallery shows the mask at work.
        filled->set_value("secret");
        card->layout()->addWidget(filled);
        card->layout()->addWidget(new FilterSearchBar(card));
        auto* bars = new QHBoxLayout();
        auto* p1 = new ThemedProgressBar(card);
        p1->set_progress(0.42);
        auto* p2 = new ThemedProgressBar(card, 260, 20);
        p2->set_progress(0.01, "1/100");
        bars->addWidget(p1);
        bars->addWidget(p2);
        bars->addStretch(1);
        static_cast<QVBoxLayout*>(card->layout())->addLayout(bars);
        auto* combo = new QComboBox(card);
        combo->addItems({"OpenAI", "Anthropic"});
        style_combobox(combo);
        card->layout()->addWidget(combo);
        auto* section = new CollapsibleSection(card, "Advanced options");
        auto* inner = new QVBoxLayout(section->content());
        inner->addWidget(new QLabel("Inside the section", section->content()));
        card->layout()->addWidget(section);
        auto* tree = new QTreeWidget(card);
        tree->setHeaderLabels({"Name", "Category"});
        for (int i = 0; i < 12; ++i) new QTreeWidgetItem(tree, {QString("Page %1").arg(i), "Character"});
        tree->setCurrentItem(tree->topLevelItem(1));
        tree->setFixedHeight(120);
        card->layout()->addWidget(tree);
        auto* text = new DarkScrolledText(card, 4);
        text->set(
            "Notes 📝 with emoji ✅ and a long line that wraps at word boundaries "
            "inside the dark scrolled text box.\nline 2\nline 3\nline 4\nline 5\nline 6");
        card->layout()->addWidget(text);
        tw::StatusLog log;
        auto* panel = new StatusLogPanel(card, log);
        card->layout()->addWidget(panel);
        // Logged after the panel was created, because a panel does not show earlier records. One
        // line of each kind puts all its colours into the picture.
        log.info("Loaded profile");
        log.success("✅ Found 12 pages");
        log.error("❌ API Error: HTTP 401");
        log.warn("warn level");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The log lines reach the panel through the event loop, so events are served for a moment
        // before the window is grabbed.
        QTest::qWait(50);
        // The file format follows from the ending of the given path; a path that cannot be
        // written, or has an unknown ending, fails the test.
        QVERIFY(window.grab().save(QString::fromLocal8Bit(out)));
    }

private:
    // Stands in for HOME during the whole run and holds both picture caches. It is deleted
    // together with the test object, so each run starts with empty caches.
    QTemporaryDir _home;
};

// Creates the QApplication that qApp refers to before any test runs. The generated file included
// below is needed because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
