// The tooltip rules' label matching and the help pages' contents.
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

TEST(TooltipRules, LabelMatching) {
    const TooltipRule& discover = rule_starting(TooltipArea::Tab, "discover", "Scan the URL");
    const TooltipRule& batch = rule_starting(TooltipArea::Tab, "editor", "Batch-summarize");
    const TooltipRule& single = rule_starting(TooltipArea::Tab, "editor", "AI-condense");
    const TooltipRule& ephemeral = rule_starting(TooltipArea::Tab, "user", "Nothing is saved");
    const TooltipRule& persistent = rule_starting(TooltipArea::Tab, "user", "Saves your work");
    const TooltipRule& help = rule_starting(TooltipArea::Window, "", "Open the Help Center");
    const TooltipRule& model = rule_starting(TooltipArea::SettingsPanel, "", "The AI model");

    struct Case {
        const TooltipRule* rule;
        const char* label;
        bool matches;
    };
    const Case cases[] = {
        {&discover, "🔍 Discover", true},
        {&discover, "🔍 Discover Wiki Pages", true},  // the heading too
        {&discover, "🔍 discover", false},            // letters compared exactly
        {&discover, "", false},
        {&batch, "✨ AI Summarize All", true},
        {&batch, "✨ AI Summarize", false},
        {&single, "✨ AI Summarize", true},
        {&single, "✨ AI Summarize All", false},
        {&ephemeral, "Ephemeral", true},
        {&ephemeral, "Current Mode: 🌙 Ephemeral", false},  // "mode" in any letter case
        {&ephemeral, "🌙 Ephemeral MODE", false},
        {&ephemeral, "ephemeral", false},
        {&persistent, "💾 Persistent", true},
        {&persistent, "Current Mode: 💾 Persistent  |  Profile: Ana", false},
        {&help, "Help", true},
        {&help, "help", false},
        {&model, "modelEntry", false},  // a direct rule never matches by label
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tooltip_label_matches(*c.rule, c.label), c.matches) << c.label;
    }
}

TEST(TooltipRules, TablesAreWellFormed) {
    std::set<std::string> buttons;
    for (const TooltipRule& r : tooltip_rules()) {
        EXPECT_FALSE(r.text.empty());
        // A tab button is named by its tab; any other control directly or by
        // its label, not both.
        if (r.area == TooltipArea::TabButton) {
            EXPECT_TRUE(r.object_name.empty() && r.label.empty());
        } else {
            EXPECT_NE(r.object_name.empty(), r.label.empty()) << r.text;
        }
        if (r.area == TooltipArea::Tab || r.area == TooltipArea::TabButton) {
            EXPECT_FALSE(r.tab_id.empty());
        }
        if (r.area == TooltipArea::TabButton) buttons.insert(std::string(r.tab_id));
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
