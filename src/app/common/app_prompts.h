#pragma once

#include <functional>

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace tw::app {

// The questions the application asks the user. The defaults show the real
// message boxes and file dialogs; tests replace them with scripted answers.
struct AppPrompts {
    std::function<QMessageBox::StandardButton(QWidget* parent, const QString& title, const QString& text,
                                              QMessageBox::StandardButtons buttons, QMessageBox::Icon icon)>
        ask;
    std::function<void(QWidget* parent, const QString& title, const QString& text, QMessageBox::Icon icon)>
        tell;
    // Returns the chosen path, or an empty string when cancelled; the dialog
    // offers `suggested` (a file name; empty for none) in its start folder.
    std::function<QString(QWidget* parent, const QString& caption, const QString& filter,
                          const QString& suggested)>
        save_path;
    std::function<QString(QWidget* parent, const QString& caption, const QString& filter)> open_path;
    // Offers `options` (button texts; the first is the default) and a
    // Cancel; returns the index chosen, -1 for Cancel. Without one set, the
    // default is taken.
    std::function<int(QWidget* parent, const QString& title, const QString& text, const QStringList& options)>
        choose;

    // True when save_path's dialog itself asks before replacing a file (the
    // interactive one does); otherwise the caller asks.
    bool dialogs_confirm_overwrite = false;

    static AppPrompts interactive();
};

// The folder a file dialog opens in: `last_folder` when it names an existing
// folder, else `home`. Never the working folder the program was started in.
QString dialog_start_folder(const QString& last_folder, const QString& home);

// The folder of the last file picked in a save or open dialog during this
// run (empty before the first); the interactive prompts keep it up to date.
QString& last_dialog_folder();

}  // namespace tw::app
