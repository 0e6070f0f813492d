// The project chest of the run and the loading of a project by path.
#include <QApplication>
#include <QFileInfo>

#include "app/session/app_session.h"
#include "app/session/settings_object.h"
#include "core/config/profile_manager.h"
#include "core/config/project_chest.h"
#include "core/formats/project_file.h"
#include "core/formats/project_state.h"
#include "core/helpers/logs.h"
#include "core/util/clock.h"

namespace tw::app {

namespace {
const QString CHEST_FILTER = QStringLiteral("JSON Files (*.json);;All Files (*.*)");

QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

std::vector<AppSession::ChestRow> AppSession::chest_rows() const {
    std::vector<ChestRow> rows;
    if (const auto& project_path = document_.project_path())
        rows.push_back(
            {QStringLiteral("⭐ ") + QFileInfo(*project_path).fileName() + QStringLiteral(" (current)"),
             *project_path, true});
    for (const ChestItem& item : chest_items(settings_values().project_chest))
        rows.push_back({q(chest_row_text(item, chest_file_state(item.path))), q(item.path), false});
    return rows;
}

QString AppSession::chest_status_text() const {
    std::size_t count = chest_items(settings_values().project_chest).size();
    if (document_.project_path()) ++count;
    return QStringLiteral("%1 projects in chest").arg(count);
}

void AppSession::_add_to_chest(const QString& path) {
    // Written into the profile at once (see _on_setting_changed).
    _settings->add_to_chest(path.toStdString(), static_cast<long long>(document_.entries().size()), iso_now());
}

bool AppSession::_load_project_file(const QString& path) {
    return _start_lorebook_load(path, read_project_state, [this, path](Result<LorebookState> loaded) {
        if (!loaded) {
            prompts.tell(dialog_parent(), QStringLiteral("Load Error"),
                         QStringLiteral("Could not load project:\n") + q(loaded.error()),
                         QMessageBox::Critical);
            STATUS_LOG().error("Project load error: " + loaded.error());
            set_status(QStringLiteral("❌ Could not load ") + QFileInfo(path).fileName());
            return false;
        }
        _replace_project(std::move(*loaded), path);
        set_status(QStringLiteral("Opened: ") + QFileInfo(path).fileName());
        STATUS_LOG().info("Loaded project: " + path.toStdString());
        return true;
    });
}

void AppSession::_chest_open_project(int row) {
    const auto rows = chest_rows();
    // The chest list follows when the project has been opened.
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        open_project();
        return;
    }
    const ChestRow& chosen = rows[static_cast<std::size_t>(row)];
    if (chosen.current) {
        set_status(QStringLiteral("Already editing this project"));
        return;
    }
    // An item whose file is gone or unreadable stays listed until the user
    // removes it: the file may be on a drive that is not mounted just now.
    const ChestFileState state = chest_file_state(chosen.path.toStdString());
    if (state != ChestFileState::Ok) {
        const QString title =
            state == ChestFileState::Missing ? QStringLiteral("Not Found") : QStringLiteral("Cannot Open");
        prompts.tell(dialog_parent(), title,
                     QStringLiteral("Project file cannot be opened:\n") + chosen.path +
                         QStringLiteral("\n\n") + q(chest_problem_text(state)) +
                         QStringLiteral("\n\nIt stays in the chest until you remove it."),
                     QMessageBox::Warning);
        set_status(QStringLiteral("⚠ ") + q(chest_problem_text(state)));
        _refresh_project_chest();
        return;
    }
    _load_project_file(chosen.path);
}

void AppSession::_chest_new_project() {
    if (!document_.entries().empty() && document_.project_modified()) {
        const auto answer = prompts.ask(dialog_parent(), QStringLiteral("Save First?"),
                                        QStringLiteral("Save current project before starting new?"),
                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::Question);
        // A save that did not happen (cancelled or failed) keeps everything.
        if (answer == QMessageBox::Yes && !save_project()) return;
    }
    if (const auto path = document_.project_path()) _add_to_chest(*path);
    _replace_project(LorebookState{}, std::nullopt);
    set_status(QStringLiteral("New project started"));
    _refresh_project_chest();
}

void AppSession::_chest_save_as() {
    QString path = prompts.save_path(dialog_parent(), QStringLiteral("Save Project As"), CHEST_FILTER);
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".json");
    if (save_would_replace(path.toStdString()) && !prompts.dialogs_confirm_overwrite) {
        const auto answer =
            prompts.ask(dialog_parent(), QStringLiteral("Replace File?"),
                        QStringLiteral("'") + QFileInfo(path).fileName() +
                            QStringLiteral("' already exists.\nReplace it with this project?"),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning);
        if (answer != QMessageBox::Yes) return;
    }
    const std::optional<QString> before = document_.project_path();
    document_.set_project_path(path);
    if (!save_project()) {
        document_.set_project_path(before);
        return;
    }
    _add_to_chest(path);
    _refresh_project_chest();
}

void AppSession::_chest_remove_project(int row) {
    const auto rows = chest_rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    const ChestRow& chosen = rows[static_cast<std::size_t>(row)];
    if (chosen.current) {
        set_status(QStringLiteral("Can't remove current project from chest"));
        return;
    }
    const QString name = QFileInfo(chosen.path).fileName();
    const auto answer = prompts.ask(
        dialog_parent(), QStringLiteral("Remove"),
        QStringLiteral("Remove '") + name + QStringLiteral("' from chest?\n(File won't be deleted)"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Question);
    if (answer != QMessageBox::Yes) return;
    _settings->remove_from_chest(chosen.path.toStdString());
    _refresh_project_chest();
}

bool AppSession::can_save_unattended() const {
    return !_saving && QApplication::activeModalWidget() == nullptr;
}

}  // namespace tw::app
