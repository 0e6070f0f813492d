#pragma once
// Answers for the program's dialogs in window tests: every question "No",
// every message dropped, every file dialog cancelled.

#include <QMessageBox>
#include <QString>

#include "app/common/app_prompts.h"

namespace tw::app {

inline AppPrompts quiet_prompts() {
    AppPrompts p;
    p.ask = [](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons, QMessageBox::Icon) {
        return QMessageBox::No;
    };
    p.tell = [](QWidget*, const QString&, const QString&, QMessageBox::Icon) {};
    p.save_path = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
    p.open_path = [](QWidget*, const QString&, const QString&) { return QString(); };
    return p;
}

}  // namespace tw::app
