#pragma once

#include <QFrame>

class QVBoxLayout;

namespace tw::ui {

// A flat panel in BG_CARD with a 1-pixel BORDER ring. It owns a vertical
// layout whose margins are the inner padding.
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(QWidget* parent, int padding = 0);

    QVBoxLayout* vbox() const { return _layout; }

private:
    QVBoxLayout* _layout;
};

}  // namespace tw::ui
