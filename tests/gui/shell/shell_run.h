#pragma once

// What the main window's tests share: a temporary home with its profile
// manager, questions and file dialogs answered by script, and the window
// itself, opened once the test has set up the profiles it needs.
#include <memory>
#include <optional>
#include <string>

#include <QList>
#include <QMessageBox>
#include <QString>

#include "app/common/app_prompts.h"
#include "app/shell/tomewright_app.h"
#include "core/config/profile_manager.h"
#include "support/temp_home.h"

namespace tw::test {

// Answers every question with `answer` and records its title; the save
// dialog answers `save_path` and counts how often it was asked.
struct ShellPrompts {
    QList<QString> asked;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    QString save_path;
    int save_asks = 0;

    app::AppPrompts make() {
        app::AppPrompts p;
        p.ask = [this](QWidget*, const QString& title, const QString&, QMessageBox::StandardButtons,
                       QMessageBox::Icon) {
            asked << title;
            return answer;
        };
        p.tell = [this](QWidget*, const QString& title, const QString&, QMessageBox::Icon) {
            asked << title;
        };
        p.save_path = [this](QWidget*, const QString&, const QString&, const QString&) {
            ++save_asks;
            return save_path;
        };
        p.open_path = [](QWidget*, const QString&, const QString&) { return QString(); };
        return p;
    }
};

struct ShellRun {
    TempHome home;
    ProfileManager pm{home.settings_dir()};
    ShellPrompts sp;
    std::unique_ptr<app::TomewrightApp> app;

    // Opens the window of a run in `mode` ("ephemeral" or "persistent").
    app::TomewrightApp& open(const std::string& mode = "ephemeral",
                             std::optional<std::string> profile = std::nullopt) {
        app = std::make_unique<app::TomewrightApp>(mode, std::move(profile), &pm, sp.make());
        return *app;
    }
};

}  // namespace tw::test
