#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include <QObject>
#include <QString>

#include "core/helpers/undo.h"
#include "core/model/lorebook_state.h"

namespace tw::app {

// One change of the lorebook as the views hear of it.
struct LoreChange {
    enum class Kind {
        Edit,     // through LoreDocument::change
        Undo,     // a step taken back
        Redo,     // a step made again
        Replaced  // a project opened or started: nothing of the old book is left
    };
    Kind kind = Kind::Edit;
    // The change's label; for undo and redo, the label of the step.
    QString label;
    // What changed. Empty for Replaced: a view rebuilds from scratch then.
    LoreDiff diff;
};

// The open project's lorebook: the entries, next_uid, the trash bin and the
// entry histories, with their undo history, the project file and its
// modified mark. The one way to change it is `change`, which takes the undo
// snapshot, applies the edit, marks the project modified and tells every view
// what changed; nobody refreshes a view by hand. Work done on a worker
// returns a value and applies it through `change` when it lands, so its undo
// step is taken then and covers that work alone. User-interface thread only.
class LoreDocument : public QObject {
    Q_OBJECT

public:
    explicit LoreDocument(QObject* parent = nullptr);

    // --- reading ------------------------------------------------------------
    const LorebookState& lore() const { return lore_; }
    const Lorebook& entries() const { return lore_.entries; }
    Uid next_uid() const { return lore_.next_uid; }
    const TrashBin& trash_bin() const { return lore_.trash_bin; }
    const EntryHistories& entry_history() const { return lore_.entry_history; }

    // --- changing -----------------------------------------------------------
    using Edit = std::function<void(LorebookState&)>;
    // Applies `edit` as one undo step named `label`. An edit that changes
    // nothing leaves no step, no modified mark and no signal. Returns what
    // changed. An edit must not call change itself.
    LoreDiff change(const QString& label, const Edit& edit);
    // The step a piece of long work adds its results to as they land.
    struct Step {
        std::uint64_t serial = 0;
    };
    // As change, but continues `step` when it is still the newest undo step:
    // the results of one batch land one by one and are undone together. When
    // another change, an undo or a redo came between, the work goes on in a
    // new step of its own, so each undo still takes back exactly its change.
    LoreDiff change(const QString& label, const Edit& edit, Step& step);
    // Takes back (makes again) the newest step; false when there is none.
    bool undo();
    bool redo();
    bool can_undo() const { return undo_manager_.undo_depth() > 0; }
    bool can_redo() const { return undo_manager_.redo_depth() > 0; }
    // The label of the step undo (redo) would take back; empty when none.
    QString undo_label() const { return QString::fromStdString(undo_manager_.undo_label()); }
    QString redo_label() const { return QString::fromStdString(undo_manager_.redo_label()); }
    std::size_t undo_depth() const { return undo_manager_.undo_depth(); }
    std::size_t redo_depth() const { return undo_manager_.redo_depth(); }

    // Makes `state` the open project, kept in `path` (none: not saved yet):
    // the undo history goes (an undo would otherwise bring back the previous
    // project's book, which a save would write into this one's file), the
    // project counts as unmodified and the views rebuild. The outgoing book
    // is freed on a worker.
    void replace(LorebookState state, std::optional<QString> path);

    // --- the project file ---------------------------------------------------
    const std::optional<QString>& project_path() const { return project_path_; }
    void set_project_path(std::optional<QString> path);
    // True after any change since the project was last saved or opened.
    bool project_modified() const { return project_modified_; }
    void set_project_modified(bool modified);

Q_SIGNALS:
    // After every change, undo, redo and replacement.
    void changed(const tw::app::LoreChange& change);
    void project_modified_changed(bool modified);
    // The project file the book is kept in changed (a save as, an open).
    void project_path_changed();
    // The undo or redo stack changed (their labels may have).
    void undo_stack_changed();

private:
    void _step(LoreChange::Kind kind);
    LoreDiff _apply(const QString& label, const Edit& edit, bool new_step);
    // Numbers the newest undo step; a change that continues a Step adds to it
    // only while the numbers agree.
    std::uint64_t top_serial_ = 0;
    std::uint64_t next_serial_ = 1;
    LorebookState lore_;
    UndoManager undo_manager_{50};
    std::optional<QString> project_path_;
    bool project_modified_ = false;
    bool changing_ = false;
};

}  // namespace tw::app
