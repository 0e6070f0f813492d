// The tooltip tables and the help pages' contents.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/guidance/help_pages.h"
#include "core/guidance/tooltip_table.h"

using namespace tw;

namespace {

// The rule of `area` / `tab` whose tooltip begins with `text_start`.
const TooltipRule& rule_starting(TooltipArea area, std::string_view tab, std::string_view text_start) {
    for (const TooltipRule& r : tooltip_rules()) {
        if (r.area == area && r.tab_id == tab && r.text.substr(0, text_start.size()) == text_start) return r;
    }
    throw std::runtime_error("no rule " + std::string(text_start));
}

}  // namespace

TEST(TooltipRules, ShownTextDecidesOnlyForTheProfileName) {
    const TooltipRule& ephemeral = rule_starting(TooltipArea::Tab, "user", "Nothing is saved");
    const TooltipRule& persistent = rule_starting(TooltipArea::Tab, "user", "Saves your work");
    const TooltipRule& discover = rule_starting(TooltipArea::Tab, "discover", "Scan the URL");
    const TooltipRule& help = rule_starting(TooltipArea::Window, "", "Open the Help Center");
    // The profile name names the mode in an ephemeral run only.
    for (const TooltipRule* mode : {&ephemeral, &persistent}) {
        EXPECT_EQ(mode->object_names, (std::vector<std::string_view>{"avatarProfileName"}));
    }

    struct Case {
        const TooltipRule* rule;
        const char* shown;
        bool applies;
    };
    const Case cases[] = {
        {&ephemeral, "Ephemeral", true},
        {&ephemeral, "Ana", false},
        {&ephemeral, "ephemeral", false},  // letters compared exactly
        {&ephemeral, "", false},
        {&persistent, "Persistent", true},
        {&persistent, "Ephemeral", false},
        {&discover, "🔍 Discover Wiki Pages", true},  // every other rule, whatever the control shows
        {&discover, "", true},
        {&help, "Help", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tooltip_applies(*c.rule, c.shown), c.applies) << c.shown;
    }
}

TEST(TooltipRules, TablesAreWellFormed) {
    std::set<std::string> buttons;
    // Object names per search area: a control has one tooltip, so one rule.
    std::set<std::string> named;
    for (const TooltipRule& r : tooltip_rules()) {
        EXPECT_FALSE(r.text.empty());
        // A tab button is named by its tab; any other control by its object
        // name.
        EXPECT_EQ(r.area == TooltipArea::TabButton, r.object_names.empty()) << r.text;
        if (r.area == TooltipArea::Tab || r.area == TooltipArea::TabButton) {
            EXPECT_FALSE(r.tab_id.empty());
        }
        if (r.area == TooltipArea::TabButton) buttons.insert(std::string(r.tab_id));
        for (std::string_view name : r.object_names) {
            EXPECT_FALSE(name.empty()) << r.text;
            const std::string key = std::to_string(int(r.area)) + "/" + std::string(r.tab_id) + "/" +
                                    std::string(name) + "/" + std::string(r.while_showing);
            EXPECT_TRUE(named.insert(key).second) << "named twice: " << key;
        }
        EXPECT_EQ(r.text.find("\n\n"), std::string_view::npos) << r.text;
        EXPECT_NE(r.text.back(), '\n') << r.text;
    }
    EXPECT_EQ(buttons.size(), 11u);
    // The In-World example line is quoted.
    EXPECT_NE(rule_starting(TooltipArea::SettingsPanel, "", "Writes as if")
                  .text.find("\n\"The sword glows with ancient power...\""),
              std::string_view::npos);
}

TEST(HelpPages, OutlineOfEveryPage) {
    EXPECT_EQ(help_quick_start().size(), 6u);
    EXPECT_EQ(help_tutorials().size(), 8u);
    EXPECT_EQ(help_tips().size(), 18u);
    const std::pair<std::string_view, size_t> groups[] = {
        {"🔍 Discover Tab", 10}, {"✏ Editor Tab", 17},          {"📥 Import Tab", 6},
        {"📜 Treatise Tab", 5},  {"📦 Presets Tab", 3},          {"📝 Notes Tab", 3},
        {"📤 Export Tab", 6},    {"🧠 AI Brain Tab", 7},      {"🔧 Advanced Tools Tab", 6},
        {"👤 User Tab", 10},     {"🛡️ System Features", 7}};
    ASSERT_EQ(help_feature_groups().size(), std::size(groups));
    for (size_t i = 0; i < std::size(groups); ++i) {
        EXPECT_EQ(help_feature_groups()[i].title, groups[i].first);
        EXPECT_EQ(help_feature_groups()[i].items.size(), groups[i].second) << groups[i].first;
    }
    // The token-health tip gives the bands.
    const HelpSection& health = help_tips()[3];
    EXPECT_EQ(health.title, "Check token health");
    for (const char* band : {"500", "1000"}) EXPECT_NE(health.body.find(band), std::string_view::npos);
    // The voice tutorial names the voices in order.
    const std::string_view voices = help_tutorials()[2].body;
    size_t at = 0;
    for (const char* voice :
         {"Neutral", "Serious", "Deadpan", "Comedic", "Dramatic", "Lyrical", "Narrative", "Murkwell"}) {
        const size_t found = voices.find(voice, at);
        ASSERT_NE(found, std::string_view::npos) << voice;
        at = found;
    }
    // Shortcut groups come in order and are not interleaved.
    std::vector<std::string_view> order;
    for (const HelpShortcut& s : help_shortcuts()) {
        if (order.empty() || order.back() != s.group) order.push_back(s.group);
    }
    EXPECT_EQ(order, (std::vector<std::string_view>{"General", "Editor", "Navigation"}));
    EXPECT_EQ(help_shortcuts().size(), 15u);
}
