#pragma once

#include <vector>

#include <QObject>
#include <QString>

namespace tw::app {

class AppSession;

// The project chest: the projects the user keeps at hand, listed in the
// profile (the open project first), and the chest's buttons: open, new,
// save as and remove.
class ChestService : public QObject {
    Q_OBJECT

public:
    explicit ChestService(AppSession& session);

    // One row of the chest list: the open project first ("(current)"), then
    // the chest's items, oldest first.
    struct ChestRow {
        QString text;
        QString path;
        bool current = false;
    };
    std::vector<ChestRow> chest_rows() const;
    // "N projects in chest" (the open project counts).
    QString chest_status_text() const;
    void _refresh_project_chest() { Q_EMIT chest_changed(); }
    void _add_to_chest(const QString& path);
    // The chest buttons; `row` indexes chest_rows(), -1 for no selection.
    void _chest_open_project(int row);
    void _chest_new_project();
    void _chest_save_as();
    void _chest_remove_project(int row);

Q_SIGNALS:
    // The chest or the open project changed (the chest list follows).
    void chest_changed();

private:
    AppSession& session_;
};

}  // namespace tw::app
