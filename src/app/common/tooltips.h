#pragma once

#include <string_view>
#include <vector>

#include <QString>

#include "core/guidance/tooltip_table.h"

class QWidget;

namespace tw::app {

// The text a control shows: a label's text, a button's or check box's text, a
// framed section's title, a flat button's label. Empty for a control without
// a label text.
QString shown_label(const QWidget* widget);

// The controls of `area` that `rule` names: for each of its object names the
// first control with that name, depth first in creation order. Windows inside
// `area` (dialogs, tips) and the subtree of `skip` are not searched.
std::vector<QWidget*> find_rule_controls(QWidget* area, const TooltipRule& rule,
                                         const QWidget* skip = nullptr);

// Attaches the tooltip of every rule of `kind` (and of tab `tab_id` for tab
// rules) to the controls it finds in `area` that it applies to as they show
// now. A rule that finds nothing is skipped.
void attach_tooltips(QWidget* area, TooltipArea kind, std::string_view tab_id = {},
                     const QWidget* skip = nullptr);

}  // namespace tw::app
