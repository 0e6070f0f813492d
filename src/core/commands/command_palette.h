#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// A row of the command palette: a command (label shown, keywords searched
// but never shown, and the id of what it runs) or a separator between groups.
// Command ids are "tab:<tab id>" for the tab switches, else the action's name:
// save_project, open_project, export_lorebook, undo, redo, toggle_focus_mode,
// new_entry, summarize_all, tutorial, toggle_safe_mode, trash_bin,
// entry_history, health_check.
struct PaletteCommand {
    std::string_view label;
    std::string_view keywords;
    std::string_view id;
    bool separator = false;
};

// Every row in display order: eleven tab switches, a separator, five file and
// undo commands, a separator, four editing commands, a separator, four tools.
const std::vector<PaletteCommand>& palette_commands();

// The tab id of a "tab:<id>" command, or "" for any other id.
std::string_view palette_tab_id(std::string_view command_id);

// The search text as it is matched: lower-cased and trimmed.
std::string palette_query(std::string_view typed);

// Which rows `typed` leaves shown, one flag per row of palette_commands():
// everything for an empty search; otherwise a command whose lower-cased label
// or keywords contain the search. Separators always stay. Rows keep their
// order.
std::vector<bool> palette_filter(std::string_view typed);

// The row the highlight moves to from `current` by `step` (+1 down, -1 up)
// over the shown commands, separators skipped; it stops at either end. With
// `current` not a shown command it goes to the first shown command (or the
// last one going up). -1 when no command is shown.
int palette_step(const std::vector<bool>& shown, int current, int step);

}  // namespace tw
