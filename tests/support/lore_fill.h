#pragma once

// How window tests and tools fill the lorebook before they act: the state is
// set as a project just opened holds it, with no undo step and no modified
// mark, and the views rebuild.
#include <functional>
#include <utility>

#include "app/session/lore_document.h"

namespace tw::test {

inline void set_lore(app::LoreDocument& doc, LorebookState state) {
    doc.replace(std::move(state), doc.project_path());
}

inline void set_entries(app::LoreDocument& doc, Lorebook book) {
    LorebookState state;
    state.next_uid = book.max_uid() + 1;
    state.entries = std::move(book);
    set_lore(doc, std::move(state));
}

inline void fill_lore(app::LoreDocument& doc, const std::function<void(LorebookState&)>& fill) {
    LorebookState state = doc.lore();
    fill(state);
    doc.replace(std::move(state), doc.project_path());
}

}  // namespace tw::test
