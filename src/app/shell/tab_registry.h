#pragma once

#include <string_view>
#include <vector>

class QWidget;

namespace tw::app {

class AppSession;

// One tab of the main window: its id, the label of its button, its place in
// the build order and the factory that builds its content (on first show).
struct TabEntry {
    const char* id;
    const char* label;
    int build_order;
    QWidget* (*factory)(AppSession& session, QWidget* parent);
};

// Every tab, in the order of the buttons. The only place that knows them all.
const std::vector<TabEntry>& tab_registry();
// The tab with that id, or nullptr.
const TabEntry* find_tab(std::string_view id);

// Runs a tab's own action on its built page `page` (the command palette's
// tab commands): "new_entry", "summarize_all", "trash_bin" and
// "entry_history" on the editor, "health_check" on the tools. False for a
// command the tab does not have.
bool run_tab_command(std::string_view tab_id, QWidget* page, std::string_view command);

}  // namespace tw::app
