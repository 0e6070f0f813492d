#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "core/model/lorebook_state.h"

namespace tw {

// A saved state: the lorebook, next_uid, the trash bin and the entry
// histories. Copying is cheap; every copy behaves as its own deep copy (see
// Lorebook), so undo and redo cover deletes to the trash and restores from it.
using Snapshot = LorebookState;

// Bounded undo/redo stacks of snapshots. Each step carries the label of the
// change it undoes ("Delete entry", "Crawl", ...), which moves with it
// between the two stacks.
class UndoManager {
public:
    explicit UndoManager(std::size_t max_history = 50) : max_history_(max_history) {}

    void save_state(Snapshot state, std::string label = {});
    std::optional<Snapshot> undo(const Snapshot& current);
    std::optional<Snapshot> redo(const Snapshot& current);

    std::size_t undo_depth() const { return undo_.size(); }
    std::size_t redo_depth() const { return redo_.size(); }
    std::size_t max_history() const { return max_history_; }
    // The label of the step undo (redo) would take back; empty when none.
    const std::string& undo_label() const;
    const std::string& redo_label() const;
    void clear();

private:
    struct Step {
        Snapshot state;
        std::string label;
    };
    std::size_t max_history_;
    std::deque<Step> undo_;
    std::deque<Step> redo_;
};

}  // namespace tw
