#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QWidget;

namespace tw::app {

// The groups of the command palette, in its order; a rule parts one group
// from the next. `None` keeps a command out of the palette.
enum class PaletteGroup { None, Tabs, Project, Work, Tools };

// A command as the code that implements it declares it. The id is the
// action's object name and stays the same from release to release.
struct CommandDef {
    const char* id;
    const char* text;            // as the palette shows it
    const char* keywords = "";   // searched by the palette, never shown
    QKeyCombination shortcut{};  // none by default
    const char* tooltip = "";    // the text when empty
    PaletteGroup group = PaletteGroup::None;
    int rank = 0;  // the place inside the group, lowest first
    // A tab's command: the tab is shown before it runs (else only built).
    bool shows_tab = false;
    // Also one of the focus bar's shortcuts, shown as the text's emoji.
    bool on_focus_bar = false;
};

// Makes the action of `def`, owned by `owner`, that runs `run`.
QAction* make_action(QObject* owner, const CommandDef& def, std::function<void()> run);

// The commands of the main window, each a QAction found by its id: the
// shell's own and those of the tabs. The window's shortcuts, the command
// palette and the focus bar read them from here.
//
// A tab declares its commands before it is built (they are listed and their
// keys work from the start) and makes their actions, with the same ids, when
// it is built. The registry's action of such a command builds the tab through
// `open_tab` (showing it first where the command says so) and then triggers
// the tab's own action, whose enabled state it follows once the tab exists.
class ActionRegistry : public QObject {
    Q_OBJECT

public:
    // Builds the tab `tab_id` when it has not been built yet, and shows it
    // when `show`; the registry hears of a new page through tab_built.
    using OpenTab = std::function<void(const std::string& tab_id, bool show)>;

    // Every action is added to `window`, so that its shortcut acts wherever
    // the focus is inside the window (a text field keeps the keys it edits
    // with, such as its own undo).
    ActionRegistry(QWidget* window, OpenTab open_tab);

    // Registers a command the window implements; the action is a child of
    // the window.
    QAction* add(const CommandDef& def, std::function<void()> run);
    // Registers the commands of the tab `tab_id`, built or not.
    void add_tab_commands(const std::string& tab_id, std::span<const CommandDef> defs);
    // The page of `tab_id` has just been built: its commands now run the
    // actions it made.
    void tab_built(const std::string& tab_id, QWidget* page);

    // The action of the command `id`, or nullptr.
    QAction* action(std::string_view id) const;
    // Every registered action, in the order of registration.
    std::vector<QAction*> actions() const;

    // A row of the palette: a command and its search words, or a separator
    // (no action).
    struct PaletteEntry {
        QAction* action = nullptr;
        QString keywords;
    };
    // The palette's rows: the commands of each group by rank (then in the
    // order of registration), a separator between two groups.
    std::vector<PaletteEntry> palette_entries() const;
    // The focus bar's commands, in the order of registration.
    std::vector<QAction*> focus_bar_actions() const;

private:
    struct Command {
        std::string id;
        QPointer<QAction> action;
        QString keywords;
        PaletteGroup group = PaletteGroup::None;
        int rank = 0;
        bool on_focus_bar = false;
        // A tab's command: its tab, whether it shows the tab, and the built
        // tab's own action.
        std::string tab_id;
        bool shows_tab = false;
        QPointer<QAction> handler;
    };
    Command& _register(const CommandDef& def, QAction* action);
    const Command* _find(std::string_view id) const;
    std::vector<const Command*> _palette_order() const;

    QWidget* _window;
    OpenTab _open_tab;
    std::vector<Command> _commands;
};

}  // namespace tw::app
