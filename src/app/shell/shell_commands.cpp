// The main window's commands (the actions its keys, the command palette and
// the focus bar run), the palette, and focus mode with its bar of tab
// shortcuts.
#include <QAction>
#include <QBoxLayout>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/common/action_registry.h"
#include "app/session/app_session.h"
#include "app/settings_panel/settings_panel.h"
#include "app/shell/command_palette.h"
#include "app/shell/tab_registry.h"
#include "app/shell/tomewright_app.h"
#include "core/commands/command_palette.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {

// A text of the focus bar that runs `on_click` on a left press and takes
// `hover` while the pointer is over it.
class BarLink : public QLabel {
public:
    BarLink(QWidget* parent, const QString& text, const QFont& font, QColor rest, QColor hover,
            std::function<void()> on_click)
        : QLabel(text, parent), _rest(rest), _hover(hover), _on_click(std::move(on_click)) {
        setFont(font);
        setCursor(Qt::PointingHandCursor);
        _paint(_rest);
    }

protected:
    void enterEvent(QEnterEvent* event) override {
        _paint(_hover);
        QLabel::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        _paint(_rest);
        QLabel::leaveEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && _on_click) {
            // The command may remove the bar, and this link with it.
            auto run = _on_click;
            QTimer::singleShot(0, parentWidget(), [run] { run(); });
        }
        QLabel::mousePressEvent(event);
    }

private:
    void _paint(const QColor& color) {
        setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(color)));
    }

    QColor _rest, _hover;
    std::function<void()> _on_click;
};

// The window's own commands. Their places in the palette sit among those of
// the tabs (see the tabs' command_defs).
constexpr CommandDef SAVE_PROJECT{.id = "save_project",
                                  .text = "💾  Save Project",
                                  .keywords = "save ctrl+s",
                                  .shortcut = Qt::CTRL | Qt::Key_S,
                                  .group = PaletteGroup::Project,
                                  .rank = 10};
constexpr CommandDef OPEN_PROJECT{.id = "open_project",
                                  .text = "📂  Open Project",
                                  .keywords = "open ctrl+o",
                                  .shortcut = Qt::CTRL | Qt::Key_O,
                                  .group = PaletteGroup::Project,
                                  .rank = 20};
constexpr CommandDef EXPORT_LOREBOOK{.id = "export_lorebook",
                                     .text = "📤  Export Lorebook",
                                     .keywords = "export ctrl+e",
                                     .shortcut = Qt::CTRL | Qt::Key_E,
                                     .group = PaletteGroup::Project,
                                     .rank = 30};
constexpr CommandDef UNDO{.id = "undo",
                          .text = "↩️  Undo",
                          .keywords = "undo ctrl+z",
                          .shortcut = Qt::CTRL | Qt::Key_Z,
                          .group = PaletteGroup::Project,
                          .rank = 40};
constexpr CommandDef REDO{.id = "redo",
                          .text = "↪️  Redo",
                          .keywords = "redo ctrl+y",
                          .shortcut = Qt::CTRL | Qt::Key_Y,
                          .group = PaletteGroup::Project,
                          .rank = 50};
constexpr CommandDef TOGGLE_FOCUS_MODE{.id = "toggle_focus_mode",
                                       .text = "🖥️  Toggle Focus Mode",
                                       .keywords = "focus f11 fullscreen",
                                       .shortcut = QKeyCombination(Qt::Key_F11),
                                       .group = PaletteGroup::Work,
                                       .rank = 10};
constexpr CommandDef TUTORIAL{.id = "tutorial",
                              .text = "📖  Launch Tutorial",
                              .keywords = "tutorial help guide",
                              .group = PaletteGroup::Work,
                              .rank = 40};
constexpr CommandDef TOGGLE_SAFE_MODE{.id = "toggle_safe_mode",
                                      .text = "🛡️  Toggle Safe Mode",
                                      .keywords = "safe mode network",
                                      .group = PaletteGroup::Tools,
                                      .rank = 10};
constexpr CommandDef COMMAND_PALETTE{
    .id = "command_palette", .text = "Command Palette", .shortcut = Qt::CTRL | Qt::Key_K};
constexpr CommandDef HELP{.id = "help", .text = "Help", .shortcut = QKeyCombination(Qt::Key_F1)};
constexpr CommandDef EXIT_FOCUS_MODE{
    .id = "exit_focus_mode", .text = "Exit Focus Mode", .shortcut = QKeyCombination(Qt::Key_Escape)};

}  // namespace

void TomewrightApp::_show_command_palette() {
    if (_cmd_palette_win) {
        _cmd_palette_win->close_palette();
        return;
    }
    _cmd_palette_win = new CommandPalette(this, *_commands);
    connect(_cmd_palette_win, &CommandPalette::closed, this, [this] { _cmd_palette_win = nullptr; });
}

void TomewrightApp::_register_commands() {
    _commands = new ActionRegistry(this, [this](const std::string& tab_id, bool show) {
        if (show) switch_tab(tab_id);
        else if (!tab_page(tab_id)) _build_tab(tab_id);
    });
    AppSession* s = session_;
    int rank = 0;
    for (const TabEntry& tab : tab_registry()) {
        const std::string id = std::string("tab:") + tab.id;
        const std::string tab_id = tab.id;
        _commands->add({.id = id.c_str(),
                        .text = tab.go_to,
                        .keywords = tab.keywords,
                        .tooltip = tab.label,
                        .group = PaletteGroup::Tabs,
                        .rank = rank++,
                        .on_focus_bar = tab.on_focus_bar},
                       [this, tab_id] { switch_tab(tab_id); });
    }
    _commands->add(SAVE_PROJECT, [s] { s->save_project(); });
    _commands->add(OPEN_PROJECT, [s] { s->open_project(); });
    _commands->add(EXPORT_LOREBOOK, [s] { s->exports().export_lorebook(); });
    _commands->add(UNDO, [s] { s->document().undo(); });
    _commands->add(REDO, [s] { s->document().redo(); });
    _commands->add(TOGGLE_FOCUS_MODE, [this] { _toggle_focus_mode(); });
    _commands->add(TUTORIAL, [this] { _start_tutorial(); });
    // The settings panel's box follows the session.
    _commands->add(TOGGLE_SAFE_MODE, [s] { s->_toggle_safe_mode(!s->_safe_mode); });
    _commands->add(COMMAND_PALETTE, [this] { _show_command_palette(); });
    _commands->add(HELP, [this] { _show_help(); });
    _commands->add(EXIT_FOCUS_MODE, [this] { _exit_focus_mode(); });
    for (const TabEntry& tab : tab_registry())
        if (tab.commands) _commands->add_tab_commands(tab.id, tab.commands());
}

QWidget* TomewrightApp::_build_focus_bar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("focusBar"));
    bar->setFixedHeight(28);
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("#focusBar { background: %1; }").arg(Theme::hex(Theme::BG_HOVER)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("🖥️ Focus Mode"), bar);
    title->setObjectName(QStringLiteral("focusTitle"));
    title->setFont(Theme::FONT_XS);
    title->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(Theme::ACCENT)));
    row->addWidget(title);
    row->addSpacing(8);
    // Each shortcut shows its command's emoji (the text before the two
    // blanks) and its tooltip.
    for (QAction* action : _commands->focus_bar_actions()) {
        const QString emoji = action->text().section(QStringLiteral("  "), 0, 0);
        QPointer<QAction> command = action;
        auto* link = new BarLink(bar, emoji, Theme::FONT_MD, Theme::FG, Theme::ACCENT, [command] {
            if (command) command->trigger();
        });
        const std::string id = action->objectName().toStdString();
        const std::string_view tab = palette_tab_id(id);
        link->setObjectName(
            QStringLiteral("focus_") +
            (tab.empty() ? action->objectName() : QString::fromUtf8(tab.data(), qsizetype(tab.size()))));
        ui::add_tooltip(link, action->toolTip());
        row->addWidget(link);
    }
    row->addStretch(1);
    auto* exit = new BarLink(bar, QStringLiteral("✕ Exit (F11/Esc)"), Theme::FONT_XS, Theme::FG_DIM,
                             Theme::FG, [this] { _exit_focus_mode(); });
    exit->setObjectName(QStringLiteral("focusExit"));
    row->addWidget(exit);
    return bar;
}

void TomewrightApp::_toggle_focus_mode() {
    if (_focus_mode) {
        _exit_focus_mode();
        return;
    }
    _focus_mode = true;
    settings_panel->hide();
    tab_bar->hide();
    _focus_bar = _build_focus_bar();
    auto* root = static_cast<QBoxLayout*>(layout());
    root->insertWidget(root->indexOf(_main_pane), _focus_bar);
    _focus_bar->show();
    session_->set_status(QStringLiteral("🖥️ Focus Mode - F11 or Esc to exit"));
}

void TomewrightApp::_exit_focus_mode() {
    if (!_focus_mode) return;
    _focus_mode = false;
    if (_focus_bar) {
        layout()->removeWidget(_focus_bar);
        _focus_bar->hide();
        _focus_bar->deleteLater();
        _focus_bar = nullptr;
    }
    settings_panel->show();
    tab_bar->show();
    // The current tab stays selected.
    switch_tab(current_tab_);
}

}  // namespace tw::app
