#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "core/model/lorebook.h"

namespace tw {

// A saved state of the lorebook. Copying is cheap; every copy behaves as its
// own deep copy (see Lorebook).
struct Snapshot {
    Lorebook entries;
    Uid next_uid = 0;
};

// Bounded undo/redo stacks of lorebook snapshots.
class UndoManager {
public:
    explicit UndoManager(std::size_t max_history = 50) : max_history_(max_history) {}

    void save_state(const Snapshot& state);
    std::optional<Snapshot> undo(const Snapshot& current);
    std::optional<Snapshot> redo(const Snapshot& current);

    std::size_t undo_depth() const { return undo_.size(); }
    std::size_t redo_depth() const { return redo_.size(); }
    std::size_t max_history() const { return max_history_; }
    void clear();

private:
    std::size_t max_history_;
    std::deque<Snapshot> undo_;
    std::deque<Snapshot> redo_;
};

}  // namespace tw
