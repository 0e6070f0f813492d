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

}  // namespace

const std::vector<TabEntry>& tab_registry() {
    static const std::vector<TabEntry> table = {
        {"discover", "🔍 Discover", 0, &make_tab<DiscoverTab>},
        {"editor", "✏ Editor", 1, &make_tab<EditorTab>},
        {"presets", "📦 Presets", 2, &make_tab<PresetsTab>},
        {"import", "📥 Import", 3, &make_tab<ImportTab>},
        {"treatise", "📜 Treatise", 4, &make_tab<TreatiseTab>},
        {"notes", "📝 Notes", 5, &make_tab<NotesTab>},
        {"view_export", "📤 Export", 7, &make_tab<ViewExportTab>},
        {"ai_brain", "🧠 AI Brain", 8, &make_tab<AiBrainTab>},
        {"advanced_tools", "🔧 Tools", 6, &make_tab<AdvancedToolsTab>},
        {"user", "👤 User", 9, &make_tab<UserTab>},
        {"rules", "⚖ Rules", 10, &make_tab<RulesTab>},
    };
    return table;
}

const TabEntry* find_tab(std::string_view id) {
    for (const TabEntry& tab : tab_registry()) {
        if (id == tab.id) return &tab;
    }
    return nullptr;
}

bool run_tab_command(std::string_view tab_id, QWidget* page, std::string_view command) {
    if (!page) return false;
    if (tab_id == "editor") {
        auto* editor = qobject_cast<EditorTab*>(page);
        if (!editor) return false;
        if (command == "new_entry") editor->new_entry();
        else if (command == "summarize_all") editor->_summarize_all_confirm();
        else if (command == "trash_bin") editor->_show_trash_bin();
        else if (command == "entry_history") editor->_show_entry_history();
        else return false;
        return true;
    }
    if (tab_id == "advanced_tools" && command == "health_check") {
        auto* tools = qobject_cast<AdvancedToolsTab*>(page);
        if (!tools) return false;
        tools->_run_health_check();
        return true;
    }
    return false;
}

}  // namespace tw::app
