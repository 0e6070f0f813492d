#include "widgets/card.h"

#include <QVBoxLayout>

#include "widgets/theme.h"

namespace tw::ui {

Card::Card(QWidget* parent, int padding) : QFrame(parent) {
    setStyleSheet(QString("tw--ui--Card { background: %1; border: 1px solid %2; }")
                      .arg(Theme::hex(Theme::BG_CARD), Theme::hex(Theme::BORDER)));
    _layout = new QVBoxLayout(this);
    // The ring takes one pixel inside the frame; padding starts inside it.
    _layout->setContentsMargins(padding + 1, padding + 1, padding + 1, padding + 1);
    _layout->setSpacing(0);
}

}  // namespace tw::ui
