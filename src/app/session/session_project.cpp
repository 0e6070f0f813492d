// Project files, backups and the exit check of the run.
#include <QFileInfo>

#include "app/session/app_session.h"
#include "core/config/profile_manager.h"
#include "core/formats/backups.h"
#include "core/formats/project_file.h"
#include "core/formats/project_state.h"
#include "core/helpers/logs.h"

namespace tw::app {

namespace {
const QString PROJECT_FILTER = QStringLiteral("Tomewright Project (*.twproj)");
}

Result<void> AppSession::write_project(const QString& path) {
    return save_project_file(path.toStdString(), project_from_state(lore));
}

bool AppSession::save_project() {
    QString path = project_path
                       ? *project_path
                       : prompts.save_path(dialog_parent(), QStringLiteral("Save Project"), PROJECT_FILTER);
    if (path.isEmpty()) return false;
    if (!project_path && QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".twproj");
    _saving = true;
    auto written = write_project(path);
    _saving = false;
    if (!written) {
        set_status(QStringLiteral("❌ Save failed: ") + QString::fromStdString(written.error()));
        STATUS_LOG().error("Project save error: " + written.error());
        return false;
    }
    project_path = path;
    set_project_modified(false);
    set_status(QStringLiteral("💾 Saved: ") + QFileInfo(path).fileName());
    return true;
}

void AppSession::open_project() {
    const QString path = prompts.open_path(dialog_parent(), QStringLiteral("Open Project"), PROJECT_FILTER);
    if (path.isEmpty()) return;
    auto loaded = load_project_file(path.toStdString());
    if (!loaded) {
        set_status(QStringLiteral("❌ Failed to open project: ") + QString::fromStdString(loaded.error()));
        STATUS_LOG().error("Project load error: " + loaded.error());
        return;
    }
    _replace_project(state_from_project(*loaded), path);
    QString status = QStringLiteral("📂 Opened: ") + QFileInfo(path).fileName();
    if (!lore.trash_bin.empty()) status += QStringLiteral(" (%1 in trash)").arg(lore.trash_bin.size());
    set_status(status);
}

void AppSession::_replace_project(LorebookState state, std::optional<QString> path) {
    lore = std::move(state);
    // An undo now would bring back the previous project's lorebook, which a
    // save would then write into this project's file.
    undo_manager.clear();
    project_path = std::move(path);
    set_project_modified(false);
    _refresh_editor();
    _update_entry_count();
}

void AppSession::_save_backup() {
    auto saved = save_backup(profiles_.backups_dir(), entries, next_uid, profile_name);
    if (!saved) {
        STATUS_LOG().error("Backup error: " + saved.error());
        set_status(QStringLiteral("❌ Backup failed: ") + QString::fromStdString(saved.error()).left(30));
        return;
    }
    set_status(QStringLiteral("💾 Backup saved: ") + QString::fromStdString(saved->filename().string()));
    STATUS_LOG().success("Backup saved to " + saved->string());
}

bool AppSession::_restore_backup_file(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    auto loaded = load_backup_file(path.toStdString());
    if (!loaded) {
        STATUS_LOG().error("Restore error: " + loaded.error());
        set_status(QStringLiteral("❌ Restore failed: ") + QString::fromStdString(loaded.error()).left(100));
        return false;
    }
    _save_undo_state();
    entries = std::move(loaded->entries);
    next_uid = loaded->next_uid;
    _refresh_editor();
    _update_entry_count();
    set_status(QStringLiteral("✅ Restored from ") + name);
    STATUS_LOG().success("Restored backup: " + name.toStdString());
    return true;
}

bool AppSession::_safe_exit() {
    if (project_modified && !entries.empty()) {
        const auto answer =
            prompts.ask(dialog_parent(), QStringLiteral("Unsaved Changes"),
                        QStringLiteral("You have unsaved changes.\n\nSave before exiting?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Warning);
        if (answer == QMessageBox::Yes) {
            // Close only when the save really happened; otherwise nothing is lost.
            return save_project();
        }
        return answer == QMessageBox::No;
    }
    return true;
}

}  // namespace tw::app
