#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw {

// A row of the command palette: a command (the label shown and the keywords
// searched but never shown) or a separator between groups.
struct PaletteRow {
    std::string label;
    std::string keywords;
    bool separator = false;
};

// The tab id of a "tab:<id>" command (the palette's tab switches), or "" for
// any other id.
std::string_view palette_tab_id(std::string_view command_id);

// The search text as it is matched: lower-cased and trimmed.
std::string palette_query(std::string_view typed);

// Which of `rows` `typed` leaves shown, one flag per row: everything for an
// empty search; otherwise a command whose lower-cased label or keywords
// contain the search. Separators always stay. Rows keep their order.
std::vector<bool> palette_filter(const std::vector<PaletteRow>& rows, std::string_view typed);

// The row the highlight moves to from `current` by `step` (+1 down, -1 up)
// over the shown commands of `rows`, separators skipped; it stops at either
// end. With `current` not a shown command it goes to the first shown command
// (or the last one going up). -1 when no command is shown.
int palette_step(const std::vector<PaletteRow>& rows, const std::vector<bool>& shown, int current, int step);

}  // namespace tw
