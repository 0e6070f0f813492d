#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/commands/command_palette.h"

using namespace tw;

namespace {

// A few rows of the window's palette, in its shape: groups parted by
// separators, labels with two blanks after the emoji, keywords never shown.
const std::vector<PaletteRow>& rows() {
    static const std::vector<PaletteRow> table = {
        {"🔍  Go to Discover", "discover"},
        {"📜  Go to Treatise", "treatise chatlog fanfic"},
        {"🧠  Go to AI Brain", "brain"},
        {"", "", true},
        {"💾  Save Project", "save ctrl+s"},
        {"↩️  Undo", "undo ctrl+z"},
        {"", "", true},
        {"♻️  Open Trash Bin", "trash bin recover restore deleted"},
        {"📜  Entry History", "history version restore undo"},
    };
    return table;
}

// The labels a search leaves shown, separators written as "|".
std::vector<std::string> shown_labels(const std::string& typed) {
    const std::vector<bool> shown = palette_filter(rows(), typed);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rows().size(); ++i) {
        if (!shown[i]) continue;
        out.push_back(rows()[i].separator ? std::string("|") : rows()[i].label);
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
        {"ctrl", {"|", "💾  Save Project", "↩️  Undo", "|"}},
        {"restore", {"|", "|", "♻️  Open Trash Bin", "📜  Entry History"}},
        // Keywords are searched though never shown; upper case and blanks
        // around the search do not matter.
        {"  FANFIC ", {"📜  Go to Treatise", "|", "|"}},
        {"Ctrl+Z", {"|", "↩️  Undo", "|"}},
        // "undo" is a keyword of Entry History as well.
        {"undo", {"|", "↩️  Undo", "|", "📜  Entry History"}},
        // Inside a label, across the two blanks after the emoji.
        {"🧠  go", {"🧠  Go to AI Brain", "|", "|"}},
        {"zzz no such command", {"|", "|"}},
    };
    for (const Case& c : cases) EXPECT_EQ(shown_labels(c.typed), c.shown) << c.typed;

    // An empty or blank search shows every row.
    EXPECT_EQ(shown_labels("").size(), rows().size());
    EXPECT_EQ(shown_labels(" \t ").size(), rows().size());
    EXPECT_TRUE(palette_filter({}, "undo").empty());
}

TEST(CommandPaletteTest, TabIdOfATabSwitch) {
    EXPECT_EQ(palette_tab_id("tab:view_export"), "view_export");
    EXPECT_EQ(palette_tab_id("tab:"), "");
    EXPECT_EQ(palette_tab_id("save_project"), "");
    EXPECT_EQ(palette_tab_id("tabs:editor"), "");
}

TEST(CommandPaletteTest, HighlightStepsOverShownCommandsOnly) {
    // Rows 3 and 6 are the separators.
    const std::vector<bool> all = palette_filter(rows(), "");
    const std::vector<bool> restore = palette_filter(rows(), "restore");  // rows 7 and 8
    const std::vector<bool> nothing = palette_filter(rows(), "zzz");
    struct Case {
        const std::vector<bool>* shown;
        int current;
        int step;
        int expected;
    };
    const std::vector<Case> cases = {
        {&all, -1, +1, 0},                         // nothing highlighted: down goes to the first
        {&all, -1, -1, 8},                         // and up to the last
        {&all, 2, +1, 4},                          // over a separator
        {&all, 4, -1, 2},       {&all, 8, +1, 8},  // stops at the ends
        {&all, 0, -1, 0},       {&restore, 7, +1, 8},
        {&restore, 8, +1, 8},   {&restore, 1, +1, 7},  // a row the search hid counts as none
        {&restore, 3, -1, 8},                          // a separator counts as none
        {&nothing, -1, +1, -1}, {&nothing, 5, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(palette_step(rows(), *c.shown, c.current, c.step), c.expected)
            << c.current << " " << c.step;
}
