#include "widgets/round_rect.h"

#include <QPointF>
#include <array>

namespace tw::ui {

QPainterPath round_rect_path(double x1, double y1, double x2, double y2, double r) {
    const std::array<QPointF, 12> p = {
        QPointF(x1 + r, y1), QPointF(x2 - r, y1), QPointF(x2, y1),     QPointF(x2, y1 + r),
        QPointF(x2, y2 - r), QPointF(x2, y2),     QPointF(x2 - r, y2), QPointF(x1 + r, y2),
        QPointF(x1, y2),     QPointF(x1, y2 - r), QPointF(x1, y1 + r), QPointF(x1, y1),
    };
    const size_t n = p.size();
    auto mid = [&](size_t i) { return (p[i % n] + p[(i + 1) % n]) / 2.0; };
    QPainterPath path;
    path.moveTo(mid(0));
    for (size_t i = 0; i < n; ++i) path.quadTo(p[(i + 1) % n], mid(i + 1));
    path.closeSubpath();
    return path;
}

}  // namespace tw::ui
