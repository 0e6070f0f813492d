#pragma once

// How window tests act as a user does, on controls found by their object
// names: a click on a button, keys typed into a field, a choice in a search
// bar's gear menu.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include "widgets/filter_search_bar.h"

namespace tw::test {

// Clicks the control named `name` inside `root` with the left button; false
// when there is none. The kit's buttons act on the press and may be gone by
// the release, which then goes nowhere.
inline bool click(QObject& root, const QString& name) {
    auto* control = root.findChild<QWidget*>(name);
    if (!control) return false;
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->click();
        return true;
    }
    QPointer<QWidget> alive(control);
    QTest::mousePress(control, Qt::LeftButton);
    if (alive) QTest::mouseRelease(control, Qt::LeftButton);
    return true;
}

// Types `text` into `field` as a user does: its window (shown) becomes the
// active one, the field takes the focus a click into it gives, and then the
// keys come one by one. False when the window is hidden or does not become
// active. In a window already active nothing else runs meanwhile (no event
// is served), so that work still under way finishes only after the keys.
inline bool type_into(QLineEdit* field, const QString& text) {
    QWidget* window = field->window();
    if (!window->isVisible()) return false;
    if (!window->isActiveWindow()) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window)) return false;
    }
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field, text);
    return true;
}

// Opens the gear menu of `bar` and chooses `option` (a filter or a sort as
// the menu lists it, the current one ticked); false when the menu has no
// such choice.
inline bool choose_in_menu(ui::FilterSearchBar* bar, const QString& option) {
    QTest::mousePress(bar->gear_button(), Qt::LeftButton);
    const auto menus = bar->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    if (menus.isEmpty()) return false;
    QMenu* menu = menus.last();
    QAction* chosen = nullptr;
    for (QAction* a : menu->actions()) {
        QString shown = a->text().trimmed();
        if (shown.startsWith(QChar(0x2713))) shown = shown.mid(1).trimmed();
        if (a->isEnabled() && shown == option) chosen = a;
    }
    if (chosen) chosen->trigger();
    delete menu;
    return chosen != nullptr;
}

}  // namespace tw::test
