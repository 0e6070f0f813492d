#include "core/helpers/undo.h"

#include <utility>

namespace tw {

namespace {
const std::string NO_LABEL;
}

void UndoManager::save_state(Snapshot state, std::string label) {
    undo_.push_back({std::move(state), std::move(label)});
    while (undo_.size() > max_history_) undo_.pop_front();
    redo_.clear();
}

std::optional<Snapshot> UndoManager::undo(const Snapshot& current) {
    if (undo_.empty()) return std::nullopt;
    Step step = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back({current, std::move(step.label)});
    return std::move(step.state);
}

std::optional<Snapshot> UndoManager::redo(const Snapshot& current) {
    if (redo_.empty()) return std::nullopt;
    Step step = std::move(redo_.back());
    redo_.pop_back();
    undo_.push_back({current, std::move(step.label)});
    return std::move(step.state);
}

const std::string& UndoManager::undo_label() const { return undo_.empty() ? NO_LABEL : undo_.back().label; }
const std::string& UndoManager::redo_label() const { return redo_.empty() ? NO_LABEL : redo_.back().label; }

void UndoManager::clear() {
    undo_.clear();
    redo_.clear();
}

}  // namespace tw
