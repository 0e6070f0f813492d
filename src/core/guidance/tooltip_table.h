#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Where a tooltip rule looks for its controls.
enum class TooltipArea {
    SettingsPanel,  // the AI settings column
    Tab,            // one tab's content (`tab_id`), when that tab is built
    Window,         // the main window outside the tabs' content
    TabButton,      // the tab bar's button of `tab_id`
};

// One row of the tooltip tables. A rule either names its control directly
// (`object_name`) or finds every control whose shown text contains `label`,
// depth first in creation order, letters compared exactly.
struct TooltipRule {
    TooltipArea area;
    std::string_view tab_id;               // Tab and TabButton rules
    std::string_view object_name;          // a direct rule: the control's object name
    std::string_view label;                // a label rule: text the label contains
    std::string_view also_contains;        // the label must contain this too
    std::string_view never_contains;       // the label must not contain this
    bool never_contains_any_case = false;  // `never_contains` compared without case
    bool first_only = false;               // only the first control found
    std::string_view text;                 // the tooltip, lines joined by "\n"
};

// Every rule, in table order: settings panel, tabs, window, tab buttons.
const std::vector<TooltipRule>& tooltip_rules();

// Whether a control showing `label_text` is one of `rule`'s label matches.
// False for a direct rule and for an empty label.
bool tooltip_label_matches(const TooltipRule& rule, std::string_view label_text);

}  // namespace tw
