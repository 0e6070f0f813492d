#include "core/helpers/undo.h"

namespace tw {

void UndoManager::save_state(const Snapshot& state) {
    undo_.push_back(state);
    while (undo_.size() > max_history_) undo_.pop_front();
    redo_.clear();
}

std::optional<Snapshot> UndoManager::undo(const Snapshot& current) {
    if (undo_.empty()) return std::nullopt;
    redo_.push_back(current);
    Snapshot s = std::move(undo_.back());
    undo_.pop_back();
    return s;
}

std::optional<Snapshot> UndoManager::redo(const Snapshot& current) {
    if (redo_.empty()) return std::nullopt;
    undo_.push_back(current);
    Snapshot s = std::move(redo_.back());
    redo_.pop_back();
    return s;
}

void UndoManager::clear() {
    undo_.clear();
    redo_.clear();
}

}  // namespace tw
