/*
 * Holds the fixed table of palette rows and works out which rows a search leaves and where the
 * highlight moves. The row index ties it together: the folded search strings, the flags from
 * palette_filter and the positions in palette_step all refer to the order of palette_commands().
 * The tables are built on first use and not changed afterwards, so references to them stay valid.
 */
#include "core/commands/command_palette.h"

#include <algorithm>

#include "core/util/utf8.h"

namespace tw {

const std::vector<PaletteCommand>& palette_commands() {
    // The views point at string literals, so they live as long as the program. Command rows leave
    // out the fourth value and get `separator` false.
    static const std::vector<PaletteCommand> rows = {
        {"🔍  Go to Discover", "discover", "tab:discover"},
        {"✏️  Go to Editor", "editor", "tab:editor"},
        {"📦  Go to Presets", "presets", "tab:presets"},
        {"📥  Go to Import", "import", "tab:import"},
        {"📜  Go to Treatise", "treatise chatlog fanfic", "tab:treatise"},
        {"📝  Go to Notes", "notes", "tab:notes"},
        {"👁️  Go to View & Export", "export", "tab:view_export"},
        {"🧠  Go to AI Brain", "brain", "tab:ai_brain"},
        {"🔧  Go to Advanced Tools", "tools", "tab:advanced_tools"},
        {"👤  Go to User Settings", "user settings", "tab:user"},
        {"⚖️  Go to Rules & Disclaimers", "rules disclaimers legal", "tab:rules"},
        {"", "", "", true},
        {"💾  Save Project", "save ctrl+s", "save_project"},
        {"📂  Open Project", "open ctrl+o", "open_project"},
        {"📤  Export Lorebook", "export ctrl+e", "export_lorebook"},
        {"↩️  Undo", "undo ctrl+z", "undo"},
        {"↪️  Redo", "redo ctrl+y", "redo"},
        {"", "", "", true},
        {"🖥️  Toggle Focus Mode", "focus f11 fullscreen", "toggle_focus_mode"},
        {"➕  New Entry", "new entry add create", "new_entry"},
        {"✨  AI Summarize All", "summarize batch ai", "summarize_all"},
        {"📖  Launch Tutorial", "tutorial help guide", "tutorial"},
        {"", "", "", true},
        {"🛡️  Toggle Safe Mode", "safe mode network", "toggle_safe_mode"},
        {"♻️  Open Trash Bin", "trash bin recover restore deleted", "trash_bin"},
        {"📜  Entry History", "history version restore undo", "entry_history"},
        {"🏥  Health Check", "health check scan fix modules", "health_check"},
    };
    return rows;
}

std::string_view palette_tab_id(std::string_view command_id) {
    constexpr std::string_view prefix = "tab:";
    // substr shortens the count for ids under four characters, so they simply fail the comparison.
    // The result is a view into `command_id`: "tab:editor" gives "editor".
    return command_id.substr(0, prefix.size()) == prefix ? command_id.substr(prefix.size())
                                                         : std::string_view{};
}

std::string palette_query(std::string_view typed) { return trim(utf8_lower(typed)); }

namespace {

// Labels and keywords lower-cased once, in row order.
const std::vector<std::string>& folded_rows() {
    // Row i has its label at 2 * i and its keywords at 2 * i + 1. Separators add two empty strings
    // as well, or the later rows would shift.
    static const std::vector<std::string> folded = [] {
        std::vector<std::string> out;
        for (const PaletteCommand& row : palette_commands()) {
            out.push_back(utf8_lower(row.label));
            out.push_back(utf8_lower(row.keywords));
        }
        return out;
    }();
    return folded;
}

}  // namespace

std::vector<bool> palette_filter(std::string_view typed) {
    const auto& rows = palette_commands();
    const std::string query = palette_query(typed);
    // Starting from true covers both the empty search and the separators, which the loop leaves
    // alone.
    std::vector<bool> shown(rows.size(), true);
    if (query.empty()) return shown;
    const auto& folded = folded_rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].separator) continue;
        // The search is one substring, not separate words: "save ctrl" finds Save Project through
        // its keywords, "ctrl save" finds nothing. Label and keywords are searched apart, so a
        // match cannot span them.
        shown[i] = folded[2 * i].find(query) != std::string::npos ||
                   folded[2 * i + 1].find(query) != std::string::npos;
    }
    return shown;
}

int palette_step(const std::vector<bool>& shown, int current, int step) {
    const auto& rows = palette_commands();
    // A flag list shorter than the table limits the walk, so neither list is read past its end.
    const int n = static_cast<int>(std::min(shown.size(), rows.size()));
    auto is_command = [&](int i) { return i >= 0 && i < n && shown[i] && !rows[i].separator; };
    // Covers -1, an index out of range, a separator and a row the search has just hidden.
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
    // Only the sign of `step` counts: 3 moves to the next shown command as 1 does, and 0 counts as
    // down.
    const int dir = step >= 0 ? 1 : -1;
    // From row 10, with everything shown, a step down passes the separator at 11 and lands on 12,
    // Save Project.
    for (int i = current + dir; i >= 0 && i < n; i += dir)
        if (is_command(i)) return i;
    return current;
}

}  // namespace tw
