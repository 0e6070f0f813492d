#pragma once

#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "core/commands/command_palette.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QStandardItemModel;

namespace tw::app {

class ActionRegistry;

// The command palette: a borderless panel over the main window with a
// search field over the window's commands (the palette rows of its action
// registry, as they are when it opens); typing narrows the list, the arrows move
// the highlight, Enter or a click runs the highlighted command, Escape, Ctrl+K
// or a click beside the panel closes it. It covers its parent with a
// transparent backdrop and deletes itself when closed.
class CommandPalette : public QWidget {
    Q_OBJECT

public:
    static constexpr int WIDTH = 520;
    static constexpr int HEIGHT = 440;
    static constexpr int TOP = 80;
    // Delay between the closing and the command, so it runs on a window
    // without the panel.
    static constexpr int RUN_DELAY_MS = 50;

    // A row runs its action once the panel is closed.
    CommandPalette(QWidget* main_window, const ActionRegistry& actions);

    QLineEdit* search_field() const { return _search; }
    QListView* command_list() const { return _list; }
    QFrame* panel() const { return _panel; }
    // The labels of the shown rows, separators as "|".
    std::vector<std::string> shown_labels() const;
    // The highlighted command's label, or "" when none.
    std::string highlighted_label() const;

    void _filter(const QString& text);
    // Moves the highlight by `step` over the shown commands.
    void _step(int step);
    // Closes the panel and runs the highlighted command (Enter).
    void _run_highlighted();
    void _run_row(int row);
    void close_palette();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _place();
    void _check_focus();

    // One per row; no action for a separator.
    std::vector<PaletteRow> _rows;
    std::vector<QPointer<QAction>> _actions;
    QFrame* _panel = nullptr;
    QLineEdit* _search = nullptr;
    QListView* _list = nullptr;
    QStandardItemModel* _model = nullptr;
    std::vector<bool> _shown;
    bool _closing = false;
};

}  // namespace tw::app
