// The Tools tab's commands, listed by the command palette before the tab is
// built; the tab makes their actions when it is.
#include <QAction>

#include "app/common/action_registry.h"
#include "app/tabs/advanced_tools/advanced_tools_tab.h"

namespace tw::app {

namespace {

constexpr CommandDef HEALTH_CHECK{.id = "health_check",
                                  .text = "🏥  Health Check",
                                  .keywords = "health check scan fix modules",
                                  .group = PaletteGroup::Tools,
                                  .rank = 40,
                                  .shows_tab = true};
constexpr CommandDef ACTIONS[] = {HEALTH_CHECK};

}  // namespace

std::span<const CommandDef> AdvancedToolsTab::command_defs() { return ACTIONS; }

void AdvancedToolsTab::_make_actions() {
    make_action(this, HEALTH_CHECK, [this] { _run_health_check(); });
}

}  // namespace tw::app
