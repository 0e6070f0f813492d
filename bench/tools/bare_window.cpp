// A bare Qt window that quits once it is painted: the baseline of the
// start-up benchmark.
#include <QApplication>

#include "first_paint_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstPaintWindow w;
    w.resize(1250, 900);
    w.show();
    return QApplication::exec();
}
