#include "app/common/action_registry.h"

#include <algorithm>

#include <QAction>
#include <QKeySequence>
#include <QWidget>

namespace tw::app {

QAction* make_action(QObject* owner, const CommandDef& def, std::function<void()> run) {
    auto* action = new QAction(QString::fromUtf8(def.text), owner);
    action->setObjectName(QString::fromUtf8(def.id));
    if (def.shortcut.key() != Qt::Key_unknown) action->setShortcut(QKeySequence(def.shortcut));
    if (*def.tooltip) action->setToolTip(QString::fromUtf8(def.tooltip));
    if (run) QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] { run(); });
    return action;
}

ActionRegistry::ActionRegistry(QWidget* window, OpenTab open_tab)
    : QObject(window), _window(window), _open_tab(std::move(open_tab)) {
    setObjectName(QStringLiteral("actionRegistry"));
}

ActionRegistry::Command& ActionRegistry::_register(const CommandDef& def, QAction* action) {
    // The window's shortcuts: a key of an action of the window acts wherever
    // the focus is inside it, as a QShortcut of the window would.
    action->setShortcutContext(Qt::WindowShortcut);
    _window->addAction(action);
    Command command;
    command.id = def.id;
    command.action = action;
    command.keywords = QString::fromUtf8(def.keywords);
    command.group = def.group;
    command.rank = def.rank;
    command.on_focus_bar = def.on_focus_bar;
    command.shows_tab = def.shows_tab;
    _commands.push_back(std::move(command));
    return _commands.back();
}

QAction* ActionRegistry::add(const CommandDef& def, std::function<void()> run) {
    QAction* action = make_action(_window, def, std::move(run));
    _register(def, action);
    return action;
}

void ActionRegistry::add_tab_commands(const std::string& tab_id, std::span<const CommandDef> defs) {
    for (const CommandDef& def : defs) {
        const std::string id = def.id;
        QAction* action = make_action(_window, def, [this, id] {
            const Command* command = _find(id);
            if (!command) return;
            // The tab is built (and shown) first; building it binds `handler`.
            _open_tab(command->tab_id, command->shows_tab);
            command = _find(id);
            if (command && command->handler) command->handler->trigger();
        });
        _register(def, action).tab_id = tab_id;
    }
}

void ActionRegistry::tab_built(const std::string& tab_id, QWidget* page) {
    for (Command& command : _commands) {
        if (command.tab_id != tab_id || !command.action) continue;
        QAction* own = page->findChild<QAction*>(QString::fromStdString(command.id));
        command.handler = own;
        if (!own) continue;
        // The command can run when the tab's own action can.
        QPointer<QAction> proxy = command.action;
        proxy->setEnabled(own->isEnabled());
        connect(own, &QAction::changed, proxy, [proxy, own] { proxy->setEnabled(own->isEnabled()); });
    }
}

const ActionRegistry::Command* ActionRegistry::_find(std::string_view id) const {
    for (const Command& command : _commands)
        if (command.id == id && command.action) return &command;
    return nullptr;
}

QAction* ActionRegistry::action(std::string_view id) const {
    const Command* command = _find(id);
    return command ? command->action.data() : nullptr;
}

std::vector<QAction*> ActionRegistry::actions() const {
    std::vector<QAction*> out;
    for (const Command& command : _commands)
        if (command.action) out.push_back(command.action);
    return out;
}

std::vector<const ActionRegistry::Command*> ActionRegistry::_palette_order() const {
    std::vector<const Command*> order;
    for (const Command& command : _commands)
        if (command.action && command.group != PaletteGroup::None) order.push_back(&command);
    std::stable_sort(order.begin(), order.end(), [](const Command* a, const Command* b) {
        return a->group != b->group ? a->group < b->group : a->rank < b->rank;
    });
    return order;
}

std::vector<ActionRegistry::PaletteEntry> ActionRegistry::palette_entries() const {
    std::vector<PaletteEntry> rows;
    const Command* previous = nullptr;
    for (const Command* command : _palette_order()) {
        if (previous && previous->group != command->group) rows.push_back({});
        rows.push_back({command->action, command->keywords});
        previous = command;
    }
    return rows;
}

std::vector<QAction*> ActionRegistry::focus_bar_actions() const {
    std::vector<QAction*> out;
    for (const Command& command : _commands)
        if (command.action && command.on_focus_bar) out.push_back(command.action);
    return out;
}

}  // namespace tw::app
