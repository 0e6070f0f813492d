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

// One row of the tooltip tables: the controls it names by their object names
// (a tab button by its tab), and its text.
struct TooltipRule {
    TooltipArea area;
    std::string_view tab_id;                     // Tab and TabButton rules
    std::vector<std::string_view> object_names;  // the controls; none for a TabButton rule
    // When set, a control gets the tooltip only when it shows exactly this
    // text as the tooltips are attached (the profile name reads "Ephemeral"
    // in an ephemeral run).
    std::string_view while_showing;
    std::string_view text;  // the tooltip, lines joined by "\n"
};

// Every rule, in table order: settings panel, tabs, window, tab buttons.
const std::vector<TooltipRule>& tooltip_rules();

// Whether a control of `rule` that shows `shown_text` gets the tooltip.
bool tooltip_applies(const TooltipRule& rule, std::string_view shown_text);

}  // namespace tw
