#pragma once

#include <functional>

#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;

namespace tw::app {

// "📂 Restore Backup": the newest backups by name; "Restore" hands the
// selected name to `on_restore`, which returns true when the window may close.
class RestoreBackupDialog : public QDialog {
    Q_OBJECT

public:
    // `kept` is the line under the list that says how many backups are kept.
    RestoreBackupDialog(QWidget* parent, const QStringList& names,
                        std::function<bool(const QString&)> on_restore, const QString& kept = {});

    QListWidget* list() const { return _list; }
    // "Restore": nothing without a selection.
    void restore_selected();

private:
    QListWidget* _list = nullptr;
    std::function<bool(const QString&)> _on_restore;
};

}  // namespace tw::app
