#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/commands/command_palette.h"

using namespace tw;

namespace {

// The labels a search leaves shown, separators written as "|".
std::vector<std::string> shown_labels(const std::string& typed) {
    const auto& rows = palette_commands();
    const std::vector<bool> shown = palette_filter(typed);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!shown[i]) continue;
        out.push_back(rows[i].separator ? std::string("|") : std::string(rows[i].label));
    }
    return out;
}

}  // namespace

TEST(CommandPaletteTest, SearchOverLabelsAndKeywords) {
    struct Case {
        const char* typed;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"ctrl",
         {"|", "💾  Save Project", "📂  Open Project", "📤  Export Lorebook", "↩️  Undo", "↪️  Redo",
          "|", "|"}},
        {"export", {"👁️  Go to View & Export", "|", "📤  Export Lorebook", "|", "|"}},
        {"restore", {"|", "|", "|", "♻️  Open Trash Bin", "📜  Entry History"}},
        // Keywords are searched though never shown; upper case and blanks
        // around the search do not matter.
        {"  FANFIC ", {"📜  Go to Treatise", "|", "|", "|"}},
        {"Ctrl+Z", {"|", "↩️  Undo", "|", "|"}},
        // "undo" is a keyword of Entry History as well.
        {"undo", {"|", "↩️  Undo", "|", "|", "📜  Entry History"}},
        // Inside a label, across the two blanks after the emoji.
        {"🧠  go", {"🧠  Go to AI Brain", "|", "|", "|"}},
        {"zzz no such command", {"|", "|", "|"}},
    };
    for (const Case& c : cases) EXPECT_EQ(shown_labels(c.typed), c.shown) << c.typed;

    // An empty or blank search shows every row.
    const std::size_t all = palette_commands().size();
    EXPECT_EQ(shown_labels("").size(), all);
    EXPECT_EQ(shown_labels(" \t ").size(), all);
}

TEST(CommandPaletteTest, TableShape) {
    const auto& rows = palette_commands();
    ASSERT_EQ(rows.size(), 27u);
    int separators = 0;
    std::vector<std::string> tabs;
    for (const auto& row : rows) {
        if (row.separator) {
            ++separators;
            continue;
        }
        // Two blanks between the emoji and the words, no more.
        const std::size_t gap = row.label.find("  ");
        ASSERT_NE(gap, std::string_view::npos) << row.label;
        EXPECT_NE(row.label[gap + 2], ' ') << row.label;
        if (!palette_tab_id(row.id).empty()) tabs.emplace_back(palette_tab_id(row.id));
    }
    EXPECT_EQ(separators, 3);
    EXPECT_EQ(tabs, (std::vector<std::string>{"discover", "editor", "presets", "import", "treatise", "notes",
                                              "view_export", "ai_brain", "advanced_tools", "user", "rules"}));
    EXPECT_EQ(palette_tab_id("save_project"), "");
}

TEST(CommandPaletteTest, HighlightStepsOverShownCommandsOnly) {
    // Rows 11, 17 and 22 are the separators.
    const std::vector<bool> all = palette_filter("");
    const std::vector<bool> restore = palette_filter("restore");  // rows 24 and 25
    const std::vector<bool> nothing = palette_filter("zzz");
    struct Case {
        const std::vector<bool>* shown;
        int current;
        int step;
        int expected;
    };
    const std::vector<Case> cases = {
        {&all, -1, +1, 0},                           // nothing highlighted: down goes to the first
        {&all, -1, -1, 26},                          // and up to the last
        {&all, 10, +1, 12},                          // over a separator
        {&all, 12, -1, 10},     {&all, 26, +1, 26},  // stops at the ends
        {&all, 0, -1, 0},       {&restore, 24, +1, 25},
        {&restore, 25, +1, 25}, {&restore, 3, +1, 24},  // a row the search hid counts as none
        {&nothing, -1, +1, -1}, {&nothing, 5, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(palette_step(*c.shown, c.current, c.step), c.expected) << c.current << " " << c.step;
}
