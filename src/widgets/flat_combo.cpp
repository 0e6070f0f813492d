#include "widgets/flat_combo.h"

#include <QEvent>
#include <QFrame>

namespace tw::ui {

bool FlatCombo::has_list() const {
    // The list's frame is the combo box's only child frame.
    return findChild<QFrame*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

QSize FlatCombo::sizeHint() const {
    _measured = true;
    return QComboBox::sizeHint();
}

QSize FlatCombo::minimumSizeHint() const {
    _measured = true;
    return QComboBox::minimumSizeHint();
}

void FlatCombo::changeEvent(QEvent* event) {
    // QComboBox passes a new font or style on to its list, building the list
    // to do so, and forgets its size. Before the list and the size exist there
    // is nothing to update. An editable combo box also places its line edit.
    const bool font_or_style = event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange;
    if (font_or_style && !_measured && !isEditable() && !has_list()) {
        QWidget::changeEvent(event);
        return;
    }
    QComboBox::changeEvent(event);
}

}  // namespace tw::ui
