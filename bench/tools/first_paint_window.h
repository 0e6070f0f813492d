#pragma once

// The window of the start-up benchmark's comparison programs: it ends the
// process at its first paint, as the program does when TW_EXIT_WHEN_SHOWN is
// set.
#include <cstdlib>

#include <QEvent>
#include <QWidget>

class FirstPaintWindow : public QWidget {
protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Paint) std::_Exit(0);
        return QWidget::event(e);
    }
};
