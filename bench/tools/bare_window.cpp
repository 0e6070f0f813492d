// A bare Qt window that quits once it is painted: the baseline of the
// start-up benchmark.
#include <cstdlib>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {
class Window : public QWidget {
protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Paint) std::_Exit(0);
        return QWidget::event(e);
    }
};
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Window w;
    w.resize(1250, 900);
    w.show();
    return QApplication::exec();
}
