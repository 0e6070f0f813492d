// The main window's keyboard conveniences: the command palette and what its
// commands run, and focus mode with its bar of tab shortcuts.
#include <QBoxLayout>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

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

// The focus bar's shortcuts: emoji and tab id.
struct FocusShortcut {
    const char* emoji;
    const char* tab_id;
};
constexpr FocusShortcut FOCUS_SHORTCUTS[] = {
    {"🔍", "discover"}, {"✏️", "editor"},       {"📦", "presets"},     {"📜", "treatise"},
    {"📝", "notes"},    {"👁️", "view_export"}, {"🧠", "ai_brain"},
};

}  // namespace

void TomewrightApp::_show_command_palette() {
    if (_cmd_palette_win) {
        _cmd_palette_win->close_palette();
        return;
    }
    _cmd_palette_win = new CommandPalette(this, [this](const std::string& id) { run_palette_command(id); });
    connect(_cmd_palette_win, &CommandPalette::closed, this, [this] { _cmd_palette_win = nullptr; });
}

void TomewrightApp::run_palette_command(const std::string& id) {
    const std::string_view tab = palette_tab_id(id);
    if (!tab.empty()) {
        switch_tab(std::string(tab));
        return;
    }
    // Commands that are a tab's own action: the tab is built (and shown,
    // where its results appear) and asked to run it.
    auto tab_command = [this](const char* tab_id, const char* command, bool show) {
        if (show) switch_tab(tab_id);
        else if (!tab_page(tab_id)) _build_tab(tab_id);
        run_tab_command(tab_id, tab_page(tab_id), command);
    };
    AppSession& s = *session_;
    if (id == "save_project") s.save_project();
    else if (id == "open_project") s.open_project();
    else if (id == "export_lorebook") s.export_lorebook();
    else if (id == "undo") s.undo();
    else if (id == "redo") s.redo();
    else if (id == "toggle_focus_mode") _toggle_focus_mode();
    else if (id == "new_entry") tab_command("editor", "new_entry", true);
    else if (id == "summarize_all") tab_command("editor", "summarize_all", true);
    else if (id == "tutorial") _start_tutorial();
    // The settings panel's box follows the session.
    else if (id == "toggle_safe_mode") s._toggle_safe_mode(!s._safe_mode);
    else if (id == "trash_bin") tab_command("editor", "trash_bin", false);
    else if (id == "entry_history") tab_command("editor", "entry_history", false);
    else if (id == "health_check") tab_command("advanced_tools", "health_check", true);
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
    for (const FocusShortcut& s : FOCUS_SHORTCUTS) {
        const std::string id = s.tab_id;
        auto* link = new BarLink(bar, QString::fromUtf8(s.emoji), Theme::FONT_MD, Theme::FG, Theme::ACCENT,
                                 [this, id] { switch_tab(id); });
        link->setObjectName(QStringLiteral("focus_%1").arg(s.tab_id));
        if (const TabEntry* tab = find_tab(id)) ui::add_tooltip(link, QString::fromUtf8(tab->label));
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
