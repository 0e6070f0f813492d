#include "app/shell/tab_registry.h"

#include "app/tabs/advanced_tools/advanced_tools_tab.h"
#include "app/tabs/ai_brain/ai_brain_tab.h"
#include "app/tabs/discover/discover_tab.h"
#include "app/tabs/editor/editor_tab.h"
#include "app/tabs/import/import_tab.h"
#include "app/tabs/notes/notes_tab.h"
#include "app/tabs/presets/presets_tab.h"
#include "app/tabs/rules/rules_tab.h"
#include "app/tabs/treatise/treatise_tab.h"
#include "app/tabs/user/user_tab.h"
#include "app/tabs/view_export/view_export_tab.h"

namespace tw::app {

namespace {

template <class Tab>
QWidget* make_tab(AppSession& session, QWidget* parent) {
    return new Tab(session, parent);
}

// A tab whose class declares commands (a static `command_defs`) brings them
// along; the others have none.
template <class Tab>
TabEntry tab(const char* id, const char* label, int build_order, const char* go_to, const char* keywords,
             bool on_focus_bar) {
    TabEntry entry{id, label, build_order, &make_tab<Tab>, go_to, keywords, on_focus_bar, nullptr};
    if constexpr (requires { Tab::command_defs(); }) entry.commands = &Tab::command_defs;
    return entry;
}

}  // namespace

const std::vector<TabEntry>& tab_registry() {
    static const std::vector<TabEntry> table = {
        tab<DiscoverTab>("discover", "🔍 Discover", 0, "🔍  Go to Discover", "discover", true),
        tab<EditorTab>("editor", "✏ Editor", 1, "✏️  Go to Editor", "editor", true),
        tab<PresetsTab>("presets", "📦 Presets", 2, "📦  Go to Presets", "presets", true),
        tab<ImportTab>("import", "📥 Import", 3, "📥  Go to Import", "import", false),
        tab<TreatiseTab>("treatise", "📜 Treatise", 4, "📜  Go to Treatise", "treatise chatlog fanfic", true),
        tab<NotesTab>("notes", "📝 Notes", 5, "📝  Go to Notes", "notes", true),
        tab<ViewExportTab>("view_export", "📤 Export", 7, "👁️  Go to View & Export", "export", true),
        tab<AiBrainTab>("ai_brain", "🧠 AI Brain", 8, "🧠  Go to AI Brain", "brain", true),
        tab<AdvancedToolsTab>("advanced_tools", "🔧 Tools", 6, "🔧  Go to Advanced Tools", "tools", false),
        tab<UserTab>("user", "👤 User", 9, "👤  Go to User Settings", "user settings", false),
        tab<RulesTab>("rules", "⚖ Rules", 10, "⚖️  Go to Rules & Disclaimers", "rules disclaimers legal",
                      false),
    };
    return table;
}

const TabEntry* find_tab(std::string_view id) {
    for (const TabEntry& tab : tab_registry()) {
        if (id == tab.id) return &tab;
    }
    return nullptr;
}

}  // namespace tw::app
