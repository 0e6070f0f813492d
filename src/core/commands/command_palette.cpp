/*
 * Matches the command palette's rows against the typed search and moves the highlight over what is
 * left. palette_filter returns one flag per row, and palette_step takes those flags with the same
 * rows, so an index means the same row in both. No state is kept between calls.
 */
#include "core/commands/command_palette.h"

#include <algorithm>

#include "core/util/utf8.h"

namespace tw {

// The view returned points into the text of command_id and must not outlive it: "tab:notes" gives
// "notes".
std::string_view palette_tab_id(std::string_view command_id) {
    constexpr std::string_view prefix = "tab:";
    return command_id.substr(0, prefix.size()) == prefix ? command_id.substr(prefix.size())
                                                         : std::string_view{};
}

std::string palette_query(std::string_view typed) { return trim(utf8_lower(typed)); }

std::vector<bool> palette_filter(const std::vector<PaletteRow>& rows, std::string_view typed) {
    const std::string query = palette_query(typed);
    std::vector<bool> shown(rows.size(), true);
    if (query.empty()) return shown;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].separator) continue;
        shown[i] = utf8_lower(rows[i].label).find(query) != std::string::npos ||
                   utf8_lower(rows[i].keywords).find(query) != std::string::npos;
    }
    return shown;
}

int palette_step(const std::vector<PaletteRow>& rows, const std::vector<bool>& shown, int current, int step) {
    const int n = static_cast<int>(std::min(shown.size(), rows.size()));
    auto is_command = [&](int i) {
        return i >= 0 && i < n && shown[static_cast<std::size_t>(i)] &&
               !rows[static_cast<std::size_t>(i)].separator;
    };
    if (!is_command(current)) {
        if (step >= 0) {
            for (int i = 0; i < n; ++i)
                if (is_command(i)) return i;
        } else {
            for (int i = n - 1; i >= 0; --i)
                if (is_command(i)) return i;
        }
        return -1;
    }
    // Only the sign of step counts, and 0 moves down. With a command, a separator and a command
    // shown, +1 from 0 passes 1 and returns 2; another +1 stays at 2.
    const int dir = step >= 0 ? 1 : -1;
    for (int i = current + dir; i >= 0 && i < n; i += dir)
        if (is_command(i)) return i;
    return current;
}

}  // namespace tw
