#include "app/session/lore_document.h"

#include <memory>
#include <utility>

#include "app/common/async.h"
#include "core/helpers/logs.h"

namespace tw::app {

LoreDocument::LoreDocument(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("loreDocument"));
}

LoreDiff LoreDocument::change(const QString& label, const Edit& edit) { return _apply(label, edit, true); }

LoreDiff LoreDocument::change(const QString& label, const Edit& edit, Step& step) {
    const bool continues = step.serial != 0 && step.serial == top_serial_ && can_undo();
    const LoreDiff diff = _apply(label, edit, !continues);
    if (!continues && !diff.empty()) step.serial = top_serial_;
    return diff;
}

LoreDiff LoreDocument::_apply(const QString& label, const Edit& edit, bool new_step) {
    Q_ASSERT_X(!changing_, "LoreDocument::change", "a change inside a change");
    // The edit works on a copy (sharing every entry until it writes one), so
    // an edit that throws leaves the book as it was.
    LorebookState next = lore_;
    {
        changing_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{changing_};
        edit(next);
    }
    LorebookState before = std::exchange(lore_, std::move(next));
    LoreChange out;
    out.kind = LoreChange::Kind::Edit;
    out.label = label;
    out.diff = diff_lore(before, lore_);
    if (out.diff.empty()) return out.diff;
    if (new_step) {
        undo_manager_.save_state(std::move(before), label.toStdString());
        top_serial_ = next_serial_++;
    }
    set_project_modified(true);
    Q_EMIT changed(out);
    if (new_step) Q_EMIT undo_stack_changed();
    return out.diff;
}

void LoreDocument::_step(LoreChange::Kind kind) {
    const bool is_undo = kind == LoreChange::Kind::Undo;
    LoreChange out;
    out.kind = kind;
    out.label = is_undo ? undo_label() : redo_label();
    auto snap = is_undo ? undo_manager_.undo(lore_) : undo_manager_.redo(lore_);
    if (!snap) return;
    out.diff = diff_lore(lore_, *snap);
    lore_ = std::move(*snap);
    top_serial_ = next_serial_++;  // no work continues a step across an undo or redo
    // The book now differs from what a save wrote, whichever way it went.
    set_project_modified(true);
    Q_EMIT changed(out);
    Q_EMIT undo_stack_changed();
    STATUS_LOG().info(is_undo ? "Undo" : "Redo");
}

bool LoreDocument::undo() {
    if (!can_undo()) return false;
    _step(LoreChange::Kind::Undo);
    return true;
}

bool LoreDocument::redo() {
    if (!can_redo()) return false;
    _step(LoreChange::Kind::Redo);
    return true;
}

void LoreDocument::replace(LorebookState state, std::optional<QString> path) {
    auto outgoing =
        std::make_shared<std::pair<LorebookState, UndoManager>>(std::move(lore_), std::move(undo_manager_));
    lore_ = std::move(state);
    undo_manager_ = UndoManager(outgoing->second.max_history());
    top_serial_ = next_serial_++;
    const bool moved = path != project_path_;
    project_path_ = std::move(path);
    set_project_modified(false);
    if (moved) Q_EMIT project_path_changed();
    LoreChange out;
    out.kind = LoreChange::Kind::Replaced;
    Q_EMIT changed(out);
    Q_EMIT undo_stack_changed();
    // Freeing a large book takes tens of milliseconds; a worker does it once
    // the views have followed, so it does not compete with them for the heap.
    start_job([outgoing = std::move(outgoing)]() mutable { outgoing.reset(); });
}

void LoreDocument::set_project_modified(bool modified) {
    const bool flipped = project_modified_ != modified;
    project_modified_ = modified;
    if (flipped) Q_EMIT project_modified_changed(modified);
}

void LoreDocument::set_project_path(std::optional<QString> path) {
    if (path == project_path_) return;
    project_path_ = std::move(path);
    Q_EMIT project_path_changed();
}

}  // namespace tw::app
