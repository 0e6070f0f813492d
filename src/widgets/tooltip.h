#pragma once

#include <QString>

class QWidget;

namespace tw::ui {

// The hover tips of add_tooltip() (kit_functions.h): what a widget's tip says
// and how tips show across the whole program.

// The text add_tooltip() gave `widget`, or an empty text.
QString tooltip_text(QWidget* widget);

// "On Hover" (the default) hides a tip after the hide delay; "Always" keeps
// it up while the pointer stays on the widget; "Never" shows no tip and
// hides any tip shown now.
enum class TooltipMode { Always, OnHover, Never };
void set_tooltip_mode(TooltipMode mode);
TooltipMode tooltip_mode();

}  // namespace tw::ui
