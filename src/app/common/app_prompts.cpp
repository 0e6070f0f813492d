#include "app/common/app_prompts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

#include <vector>

namespace tw::app {

namespace {

QString start_folder() { return dialog_start_folder(last_dialog_folder(), QDir::homePath()); }

// Keeps the folder of a picked file for the next dialog; returns `path`.
QString remember_folder(const QString& path) {
    if (!path.isEmpty()) last_dialog_folder() = QFileInfo(path).absolutePath();
    return path;
}

}  // namespace

AppPrompts AppPrompts::interactive() {
    AppPrompts p;
    p.dialogs_confirm_overwrite = true;
    p.ask = [](QWidget* parent, const QString& title, const QString& text,
               QMessageBox::StandardButtons buttons, QMessageBox::Icon icon) {
        QMessageBox box(icon, title, text, buttons, parent);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    };
    p.tell = [](QWidget* parent, const QString& title, const QString& text, QMessageBox::Icon icon) {
        QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
        box.exec();
    };
    p.save_path = [](QWidget* parent, const QString& caption, const QString& filter,
                     const QString& suggested) {
        const QString start =
            suggested.isEmpty() ? start_folder() : start_folder() + QLatin1Char('/') + suggested;
        return remember_folder(QFileDialog::getSaveFileName(parent, caption, start, filter));
    };
    p.choose = [](QWidget* parent, const QString& title, const QString& text, const QStringList& options) {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
        std::vector<QAbstractButton*> buttons;
        for (const QString& option : options)
            buttons.push_back(box.addButton(option, QMessageBox::AcceptRole));
        box.addButton(QMessageBox::Cancel);
        if (!buttons.empty()) box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
        box.exec();
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
        return -1;
    };
    p.open_path = [](QWidget* parent, const QString& caption, const QString& filter) {
        return remember_folder(QFileDialog::getOpenFileName(parent, caption, start_folder(), filter));
    };
    return p;
}

QString dialog_start_folder(const QString& last_folder, const QString& home) {
    if (!last_folder.isEmpty() && QFileInfo(last_folder).isDir()) return last_folder;
    return home;
}

QString& last_dialog_folder() {
    static QString folder;
    return folder;
}

}  // namespace tw::app
