#pragma once

#include <QPainterPath>

namespace tw::ui {

// The rounded outline shared by FlatButton and ThemedProgressBar: a closed
// quadratic B-spline over twelve control points, clockwise from the top edge.
// Edges are straight; each corner is a curve starting r/2 before the corner
// and ending r/2 after it.
QPainterPath round_rect_path(double x1, double y1, double x2, double y2, double r);

}  // namespace tw::ui
