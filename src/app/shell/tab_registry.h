#pragma once

#include <span>
#include <string_view>
#include <vector>

class QWidget;

namespace tw::app {

class AppSession;
struct CommandDef;

// One tab of the main window: its id, the label of its button, its place in
// the build order, the factory that builds its content (on first show), the
// palette's command that shows it with its search words and whether the
// focus bar has it, and the tab's own commands (declared before it is built;
// the tab makes their actions when it is).
struct TabEntry {
    const char* id;
    const char* label;
    int build_order;
    QWidget* (*factory)(AppSession& session, QWidget* parent);
    const char* go_to;
    const char* keywords;
    bool on_focus_bar;
    std::span<const CommandDef> (*commands)();
};

// Every tab, in the order of the buttons. The only place that knows them all.
const std::vector<TabEntry>& tab_registry();
// The tab with that id, or nullptr.
const TabEntry* find_tab(std::string_view id);

}  // namespace tw::app
