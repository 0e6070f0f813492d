#pragma once

#include <QObject>
#include <QString>

class QTimer;

namespace tw::app {

class AppSession;

// The saves nobody asks for each time: paranoid mode, which saves the
// project two minutes after it was switched on and every two minutes after
// that, and the time-stamped backups of a persistent run.
class BackupService : public QObject {
    Q_OBJECT

public:
    explicit BackupService(AppSession& session);

    // Starts or stops the project-save timer of paranoid mode.
    void _toggle_paranoid_mode(bool on);
    bool paranoid_mode() const { return _paranoid_timer_id != nullptr; }
    // The timer's turn: saves the project (once it has a file) unless a
    // dialog is open or a save runs, then waits for the next turn.
    void _paranoid_save();

    // Writes a time-stamped backup of the lorebook into the profile's
    // backups folder; the status line says where or why not, unless
    // `unattended` (the timer's), which tells the status log only.
    void _save_backup(bool unattended = false);
    // Backs the lorebook up every `interval_ms` while it holds entries,
    // never over an open dialog or a running save. Returns the timer.
    QTimer* arm_auto_backup(int interval_ms);

private:
    AppSession& session_;
    // Paranoid mode's two-minute timer; null while the mode is off.
    QTimer* _paranoid_timer_id = nullptr;
};

}  // namespace tw::app
