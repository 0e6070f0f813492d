/*
 * Builds the chest list on demand and carries out the actions behind its buttons. The rows are put
 * together afresh from the document's project path and the stored chest items, so opening and
 * removing rebuild the same list and use the row number as an index into it. Stored items change
 * through the session's settings, the open project through the session and its document. Adding an
 * item does not announce itself, so the actions here that add one emit chest_changed afterwards.
 */
#include "app/session/chest_service.h"

#include <QFileInfo>
#include <QMessageBox>

#include "app/session/app_session.h"
#include "app/session/settings_object.h"
#include "core/config/project_chest.h"
#include "core/util/clock.h"

namespace tw::app {

namespace {
const QString CHEST_FILTER = QStringLiteral("JSON Files (*.json);;All Files (*.*)");

QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

ChestService::ChestService(AppSession& session) : QObject(&session), session_(session) {
    setObjectName(QStringLiteral("chestService"));
}

std::vector<ChestService::ChestRow> ChestService::chest_rows() const {
    std::vector<ChestRow> rows;
    // A project without a file gets no row, so row 0 is then the first stored item and not the
    // open project.
    if (const auto& project_path = session_.document().project_path())
        rows.push_back(
            {QStringLiteral("⭐ ") + QFileInfo(*project_path).fileName() + QStringLiteral(" (current)"),
             *project_path, true});
    // The state of each file is looked up on every call, so a row's text tells how the file was
    // when the list was built.
    for (const ChestItem& item : chest_items(session_.settings_values().project_chest))
        rows.push_back({q(chest_row_text(item, chest_file_state(item.path))), q(item.path), false});
    return rows;
}

QString ChestService::chest_status_text() const {
    std::size_t count = chest_items(session_.settings_values().project_chest).size();
    // Counted the same way as the rows: three stored items and an open project with a file give 4.
    if (session_.document().project_path()) ++count;
    return QStringLiteral("%1 projects in chest").arg(count);
}

// The entry count comes from the open document whatever `path` is, so call this while the document
// still holds the book that belongs to `path`.
void ChestService::_add_to_chest(const QString& path) {
    // Written into the profile at once (see _on_setting_changed).
    session_.settings().add_to_chest(path.toStdString(),
                                     static_cast<long long>(session_.document().entries().size()), iso_now());
}

void ChestService::_chest_open_project(int row) {
    // With three rows, 0 to 2 pick a row; -1 or 3 falls through to the session's general
    // open_project.
    const auto rows = chest_rows();
    // The chest list follows when the project has been opened.
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        session_.open_project();
        return;
    }
    // Refers into the local `rows`, so it stays valid when a dialog or a signal makes the view
    // build its own list meanwhile.
    const ChestRow& chosen = rows[static_cast<std::size_t>(row)];
    if (chosen.current) {
        session_.set_status(QStringLiteral("Already editing this project"));
        return;
    }
    // An item whose file is gone or unreadable stays listed until the user
    // removes it: the file may be on a drive that is not mounted just now.
    const ChestFileState state = chest_file_state(chosen.path.toStdString());
    if (state != ChestFileState::Ok) {
        const QString title =
            state == ChestFileState::Missing ? QStringLiteral("Not Found") : QStringLiteral("Cannot Open");
        session_.prompts.tell(session_.dialog_parent(), title,
                              QStringLiteral("Project file cannot be opened:\n") + chosen.path +
                                  QStringLiteral("\n\n") + q(chest_problem_text(state)) +
                                  QStringLiteral("\n\nIt stays in the chest until you remove it."),
                              QMessageBox::Warning);
        session_.set_status(QStringLiteral("⚠ ") + q(chest_problem_text(state)));
        // The stored items are unchanged, but rebuilding the rows lets this one show the state
        // just found.
        _refresh_project_chest();
        return;
    }
    session_._load_project_file(chosen.path);
}

void ChestService::_chest_new_project() {
    // The question comes only for a modified book that has entries. Answering No goes on without
    // saving.
    if (!session_.document().entries().empty() && session_.document().project_modified()) {
        const auto answer = session_.prompts.ask(session_.dialog_parent(), QStringLiteral("Save First?"),
                                                 QStringLiteral("Save current project before starting new?"),
                                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Question);
        // A save that did not happen (cancelled or failed) keeps everything.
        if (answer == QMessageBox::Yes && !session_.save_project()) return;
    }
    // Has to come before _replace_project: afterwards the path would be gone and the entry count
    // would be that of the empty new book.
    if (const auto path = session_.document().project_path()) _add_to_chest(*path);
    session_._replace_project(LorebookState{}, std::nullopt);
    session_.set_status(QStringLiteral("New project started"));
    _refresh_project_chest();
}

void ChestService::_chest_save_as() {
    QString path = session_.prompts.save_path(session_.dialog_parent(), QStringLiteral("Save Project As"),
                                              CHEST_FILTER, {});
    if (path.isEmpty()) return;
    // "book" becomes "book.json", while "book.v2" already has a suffix and stays. Done before the
    // check below, so that it looks at the name really written.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".json");
    if (save_would_replace(path.toStdString()) && !session_.prompts.dialogs_confirm_overwrite) {
        const auto answer =
            session_.prompts.ask(session_.dialog_parent(), QStringLiteral("Replace File?"),
                                 QStringLiteral("'") + QFileInfo(path).fileName() +
                                     QStringLiteral("' already exists.\nReplace it with this project?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning);
        if (answer != QMessageBox::Yes) return;
    }
    // save_project takes no path, so the new one is put into the document first and the old one is
    // kept for going back. After a failed save, listeners of project_path_changed have heard both
    // the change and its reversal.
    const std::optional<QString> before = session_.document().project_path();
    session_.document().set_project_path(path);
    if (!session_.save_project()) {
        session_.document().set_project_path(before);
        return;
    }
    _add_to_chest(path);
    _refresh_project_chest();
}

void ChestService::_chest_remove_project(int row) {
    const auto rows = chest_rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    const ChestRow& chosen = rows[static_cast<std::size_t>(row)];
    // This row comes from the document's path and not from a stored item, so there is nothing to
    // take out for it.
    if (chosen.current) {
        session_.set_status(QStringLiteral("Can't remove current project from chest"));
        return;
    }
    const QString name = QFileInfo(chosen.path).fileName();
    const auto answer = session_.prompts.ask(
        session_.dialog_parent(), QStringLiteral("Remove"),
        QStringLiteral("Remove '") + name + QStringLiteral("' from chest?\n(File won't be deleted)"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Question);
    if (answer != QMessageBox::Yes) return;
    // Removed by path because row numbers are shifted by the open project's row: with one open,
    // row 1 is the first stored item.
    session_.settings().remove_from_chest(chosen.path.toStdString());
    _refresh_project_chest();
}

}  // namespace tw::app
