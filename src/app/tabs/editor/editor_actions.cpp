// The Editor tab's commands, listed by the command palette before the tab is
// built; the tab makes their actions when it is.
#include <QAction>

#include "app/common/action_registry.h"
#include "app/tabs/editor/editor_tab.h"

namespace tw::app {

namespace {

constexpr CommandDef NEW_ENTRY{.id = "new_entry",
                               .text = "➕  New Entry",
                               .keywords = "new entry add create",
                               .group = PaletteGroup::Work,
                               .rank = 20,
                               .shows_tab = true};
constexpr CommandDef SUMMARIZE_ALL{.id = "summarize_all",
                                   .text = "✨  AI Summarize All",
                                   .keywords = "summarize batch ai",
                                   .group = PaletteGroup::Work,
                                   .rank = 30,
                                   .shows_tab = true};
constexpr CommandDef TRASH_BIN{.id = "trash_bin",
                               .text = "♻️  Open Trash Bin",
                               .keywords = "trash bin recover restore deleted",
                               .group = PaletteGroup::Tools,
                               .rank = 20};
constexpr CommandDef ENTRY_HISTORY{.id = "entry_history",
                                   .text = "📜  Entry History",
                                   .keywords = "history version restore undo",
                                   .group = PaletteGroup::Tools,
                                   .rank = 30};
constexpr CommandDef ACTIONS[] = {NEW_ENTRY, SUMMARIZE_ALL, TRASH_BIN, ENTRY_HISTORY};

}  // namespace

std::span<const CommandDef> EditorTab::command_defs() { return ACTIONS; }

void EditorTab::_make_actions() {
    make_action(this, NEW_ENTRY, [this] { new_entry(); });
    make_action(this, SUMMARIZE_ALL, [this] { _summarize_all_confirm(); });
    make_action(this, TRASH_BIN, [this] { _show_trash_bin(); });
    make_action(this, ENTRY_HISTORY, [this] { _show_entry_history(); });
}

}  // namespace tw::app
