#pragma once

#include <string_view>
#include <vector>

namespace tw {

// The reference texts of the Help Center, page by page.

// A titled paragraph (Quick Start steps, tutorials, tips).
struct HelpSection {
    std::string_view title;
    std::string_view body;
};

// A tab's (or the program's) list of features on "All Features".
struct HelpFeatureGroup {
    std::string_view title;
    std::vector<std::string_view> items;
};

// One row of "Keyboard Shortcuts".
struct HelpShortcut {
    std::string_view group;
    std::string_view keys;
    std::string_view description;
};

// The six steps of "Quick Start".
const std::vector<HelpSection>& help_quick_start();
// The eleven groups of "All Features".
const std::vector<HelpFeatureGroup>& help_feature_groups();
// The eight in-depth tutorials.
const std::vector<HelpSection>& help_tutorials();
// The eighteen tips; titles without the "💡 " shown before them.
const std::vector<HelpSection>& help_tips();
// The shortcut rows, grouped in order: "General", "Editor", "Navigation".
const std::vector<HelpShortcut>& help_shortcuts();

}  // namespace tw
