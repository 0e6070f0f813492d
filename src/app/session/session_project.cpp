// Project files, backups and the exit check of the run.
#include <QApplication>
#include <QFileInfo>
#include <memory>
#include <utility>

#include "app/common/async.h"
#include "app/session/app_session.h"
#include "core/config/profile_manager.h"
#include "core/editor/editor_rows.h"
#include "core/formats/backups.h"
#include "core/formats/project_file.h"
#include "core/formats/project_state.h"
#include "core/helpers/logs.h"

namespace tw::app {

namespace {
const QString PROJECT_FILTER = QStringLiteral("Tomewright Project (*.twproj)");

QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

Result<FileStamp> AppSession::write_project(const QString& path, const FileStamp& read) {
    return save_project_file(path.toStdString(), project_from_state(document_.lore()), read);
}

bool AppSession::save_project() {
    const std::optional<QString>& project_path = document_.project_path();
    QString path =
        project_path ? *project_path
                     : prompts.save_path(dialog_parent(), QStringLiteral("Save Project"), PROJECT_FILTER, {});
    if (path.isEmpty()) return false;
    if (!project_path && QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".twproj");
    // A file this window did not read is replaced as the user chose it.
    const FileStamp read = path == _project_stamp_path ? _project_stamp : file_stamp(path.toStdString());
    _saving = true;
    auto written = write_project(path, read);
    _saving = false;
    if (!written && written.error_info().brief == CHANGED_ON_DISK) return _save_over_changed_project(path);
    if (!written) {
        set_status(QStringLiteral("❌ Save failed: ") + QString::fromStdString(written.error()));
        STATUS_LOG().error("Project save error: " + written.error());
        return false;
    }
    _project_stamp_path = path;
    _project_stamp = *written;
    document_.set_project_path(path);
    document_.set_project_modified(false);
    set_status(QStringLiteral("💾 Saved: ") + QFileInfo(path).fileName());
    return true;
}

bool AppSession::_save_over_changed_project(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    STATUS_LOG().warn("Project changed on disk since it was read: " + path.toStdString());
    const int answer =
        prompts.choose ? prompts.choose(dialog_parent(), QStringLiteral("Project Changed on Disk"),
                                        QStringLiteral("'%1' was changed on disk by another program since "
                                                       "this window read it.\n\nReload it (your changes "
                                                       "here are lost), overwrite it with this window's "
                                                       "version, or save this version under another name?")
                                            .arg(name),
                                        {QStringLiteral("Reload"), QStringLiteral("Overwrite"),
                                         QStringLiteral("Save As...")})
                       : -1;
    if (answer == 0) {
        open_project_file(path);
        return false;
    }
    QString target = path;
    if (answer == 2) {
        target = prompts.save_path(dialog_parent(), QStringLiteral("Save Project As"), PROJECT_FILTER, name);
        if (!target.isEmpty() && QFileInfo(target).suffix().isEmpty()) target += QStringLiteral(".twproj");
    }
    if ((answer != 1 && answer != 2) || target.isEmpty()) {
        set_status(QStringLiteral("⚠ Not saved: %1 was changed on disk").arg(name));
        return false;
    }
    // Overwriting replaces what is there now; another name is a file of its own.
    const std::optional<QString> before = document_.project_path();
    _project_stamp_path = target;
    _project_stamp = file_stamp(target.toStdString());
    document_.set_project_path(target);
    if (save_project()) return true;
    document_.set_project_path(before);
    return false;
}

void AppSession::open_project() {
    // Asked before the file dialog, so the user does not pick a file in vain.
    if (_refuse_second_load()) return;
    const QString path = prompts.open_path(dialog_parent(), QStringLiteral("Open Project"), PROJECT_FILTER);
    if (path.isEmpty()) return;
    open_project_file(path);
}

void AppSession::open_project_file(const QString& path) {
    _start_lorebook_load(path, _stamped_project_reader(), [this, path](Result<LorebookState> loaded) {
        if (!loaded) {
            set_status(QStringLiteral("❌ Failed to open project: ") + QString::fromStdString(loaded.error()));
            STATUS_LOG().error("Project load error: " + loaded.error());
            return false;
        }
        _replace_project(std::move(*loaded), path);
        QString status = QStringLiteral("📂 Opened: ") + QFileInfo(path).fileName();
        const TrashBin& trash = document_.trash_bin();
        if (!trash.empty()) status += QStringLiteral(" (%1 in trash)").arg(trash.size());
        set_status(status);
        return true;
    });
}

AppSession::StateReader AppSession::_stamped_project_reader() {
    return [stamp = _pending_stamp](const std::filesystem::path& file) {
        *stamp = file_stamp(file);  // before the read: a change meanwhile is noticed at the save
        return read_project_state(file);
    };
}

Result<LorebookState> AppSession::read_project_state(const std::filesystem::path& file) {
    auto loaded = load_project_file(file);
    if (!loaded) return loaded.error_info();
    return state_from_project(*loaded);
}

bool AppSession::_refuse_second_load() {
    if (!_lorebook_loading) return false;
    set_status(QStringLiteral("⚠ Still opening %1 - wait for it to finish").arg(_loading_name));
    return true;
}

bool AppSession::_start_lorebook_load(const QString& path, StateReader read, StateInstaller install) {
    if (_refuse_second_load()) return false;
    _lorebook_loading = true;
    _loading_name = QFileInfo(path).fileName();
    set_status(QStringLiteral("⏳ Opening %1...").arg(_loading_name));
    const std::filesystem::path file(path.toStdString());
    struct Loaded {
        Result<LorebookState> state = make_error("not read");
        std::shared_ptr<EditorRowCache> rows;
    };
    run_async(
        this,
        [file, read] {
            Loaded out;
            out.state = read(file);
            // What the editor's list needs of each entry, worked out here
            // rather than in the step that shows the book.
            if (out.state) {
                out.rows = std::make_shared<EditorRowCache>();
                out.rows->prime(out.state->entries);
            }
            return out;
        },
        [this, install = std::move(install)](Loaded loaded) {
            _lorebook_loading = false;
            _loading_name.clear();
            _primed_rows = std::move(loaded.rows);
            const bool ok = install(std::move(loaded.state));
            _primed_rows.reset();
            Q_EMIT lorebook_loaded(ok);
        });
    return true;
}

void AppSession::_replace_project(LorebookState state, std::optional<QString> path) {
    if (path) {
        _project_stamp_path = *path;
        _project_stamp = *_pending_stamp;
    }
    document_.replace(std::move(state), std::move(path));
    chest_->_refresh_project_chest();
}

bool AppSession::_restore_backup_file(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    auto read_backup = [](const std::filesystem::path& file) -> Result<LorebookState> {
        auto loaded = load_backup_file(file);
        if (!loaded) return loaded.error_info();
        LorebookState state;
        state.entries = std::move(loaded->entries);
        state.next_uid = loaded->next_uid;
        return state;
    };
    return _start_lorebook_load(path, read_backup, [this, name](Result<LorebookState> loaded) {
        if (!loaded) {
            STATUS_LOG().error("Restore error: " + loaded.error());
            set_status(QStringLiteral("❌ Restore failed: ") + QString::fromStdString(loaded.error()));
            return false;
        }
        // One undo step brings the outgoing entries back; the trash and the
        // histories stay as they are.
        document_.change(QStringLiteral("Restore backup"), [&](LorebookState& lore) {
            lore.entries = std::move(loaded->entries);
            lore.next_uid = loaded->next_uid;
        });
        set_status(QStringLiteral("✅ Restored from ") + name);
        STATUS_LOG().success("Restored backup: " + name.toStdString());
        return true;
    });
}

bool AppSession::_safe_exit() {
    if (document_.project_modified() && !document_.entries().empty()) {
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

bool AppSession::_load_project_file(const QString& path) {
    return _start_lorebook_load(path, _stamped_project_reader(), [this, path](Result<LorebookState> loaded) {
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

bool AppSession::can_save_unattended() const {
    return !_saving && QApplication::activeModalWidget() == nullptr;
}

}  // namespace tw::app
