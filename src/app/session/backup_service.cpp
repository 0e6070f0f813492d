#include "app/session/backup_service.h"

#include <exception>
#include <string>

#include <QTimer>

#include "app/session/app_session.h"
#include "core/config/profile_manager.h"
#include "core/formats/backups.h"
#include "core/helpers/logs.h"

namespace tw::app {

namespace {
constexpr int PARANOID_SAVE_MS = 120000;
}

BackupService::BackupService(AppSession& session) : QObject(&session), session_(session) {
    setObjectName(QStringLiteral("backupService"));
}

// --- paranoid mode -----------------------------------------------------------------

void BackupService::_toggle_paranoid_mode(bool on) {
    if (on == paranoid_mode()) return;
    if (on) {
        _paranoid_timer_id = new QTimer(this);
        _paranoid_timer_id->setSingleShot(true);
        connect(_paranoid_timer_id, &QTimer::timeout, this, [this] { _paranoid_save(); });
        _paranoid_timer_id->start(PARANOID_SAVE_MS);
        session_.set_status(QStringLiteral("🔒 Paranoid mode ON - auto-saving every 2 min"));
        STATUS_LOG().info("Paranoid mode enabled");
    } else {
        _paranoid_timer_id->stop();
        _paranoid_timer_id->deleteLater();
        _paranoid_timer_id = nullptr;
        session_.set_status(QStringLiteral("🔓 Paranoid mode OFF"));
        STATUS_LOG().info("Paranoid mode disabled");
    }
}

void BackupService::_paranoid_save() {
    if (!_paranoid_timer_id) return;
    if (!session_.can_save_unattended()) {
        // A dialog is open or a save runs: try again at the next turn.
        _paranoid_timer_id->start(PARANOID_SAVE_MS);
        return;
    }
    if (!session_.document().project_path()) {
        // Asking for a file name every two minutes would pop a dialog over
        // whatever the user is doing; the first save names the file.
        session_.set_status(
            QStringLiteral("⚠ Paranoid mode: save the project once (Ctrl+S) to start auto-saving"));
    } else if (session_.save_project()) {
        STATUS_LOG().info("🔒 Paranoid auto-save complete");
    }
    // The save may have asked for a file; the mode may have ended meanwhile.
    if (_paranoid_timer_id) _paranoid_timer_id->start(PARANOID_SAVE_MS);
}

// --- backups ----------------------------------------------------------------------

void BackupService::_save_backup(bool unattended) {
    auto saved = save_backup(session_.profile_manager().backups_dir(), session_.document().entries(),
                             session_.document().next_uid(), session_.profile_name);
    // The timer's backups speak in the status log only: the status bar may
    // be showing a running job's progress.
    if (!saved) {
        STATUS_LOG().error("Backup error: " + saved.error());
        if (!unattended)
            session_.set_status(QStringLiteral("❌ Backup failed: ") + QString::fromStdString(saved.error()));
        return;
    }
    if (!unattended)
        session_.set_status(QStringLiteral("💾 Backup saved: ") +
                            QString::fromStdString(saved->filename().string()));
    STATUS_LOG().success("Backup saved to " + saved->string());
    // The profile's oldest backups beyond the newest kept go; nothing else.
    const int keep = session_.settings_values().backups_to_keep();
    if (const std::size_t removed =
            prune_backups(saved->parent_path(), session_.profile_name, static_cast<std::size_t>(keep)))
        STATUS_LOG().info("Removed " + std::to_string(removed) + " old backups (the newest " +
                          std::to_string(keep) + " are kept)");
}

QTimer* BackupService::arm_auto_backup(int interval_ms) {
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("autoBackupTimer"));
    timer->setInterval(interval_ms);
    // A repeating timer: the next backup is due whatever happened to this one.
    connect(timer, &QTimer::timeout, this, [this] {
        try {
            // Never over an open dialog or a running save: the next turn comes.
            if (!session_.document().entries().empty() && session_.can_save_unattended()) _save_backup(true);
        } catch (const std::exception& e) {
            STATUS_LOG().error(std::string("Backup error: ") + e.what());
        } catch (...) {
            STATUS_LOG().error("Backup error: unknown error");
        }
    });
    timer->start();
    return timer;
}

}  // namespace tw::app
