#pragma once

#include <string_view>
#include <vector>

#include <QString>

#include "core/guidance/tooltip_table.h"

class QWidget;

namespace tw::app {

// The text a control shows, as the tooltip rules search it: a label's text,
// a button's or check box's text, a framed section's title, a flat button's
// label. Empty for a control without a label text.
QString shown_label(const QWidget* widget);

// The controls of `area` that `rule` names: the one with its object name, or
// every control whose shown text matches, depth first in creation order
// (only the first with `first_only`). Windows inside `area` (dialogs, tips)
// and the subtree of `skip` are not searched.
std::vector<QWidget*> find_rule_controls(QWidget* area, const TooltipRule& rule,
                                         const QWidget* skip = nullptr);

// Attaches the tooltip of every rule of `kind` (and of tab `tab_id` for tab
// rules) to the controls it finds in `area`. A rule that finds nothing is
// skipped.
void attach_tooltips(QWidget* area, TooltipArea kind, std::string_view tab_id = {},
                     const QWidget* skip = nullptr);

}  // namespace tw::app
