#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/lorebook_state.h"

namespace tw {

// What an import does with entries already in the lorebook.
enum class OnExisting {
    Skip,    // leave them; add only the new ones (the default)
    Update,  // write the changed ones' name, keys and content into their entry
    Add      // add them all again as new entries
};
// "skip", "update", "add"; none for anything else.
std::optional<OnExisting> on_existing_from_name(std::string_view name);

// How entries about to be imported meet the lorebook: for each, in order,
// the entry already there that is the same one, and whether they differ.
// The same one: the same name and keys (case and spaces aside), or the same
// content.
struct ExistingMatch {
    std::optional<Uid> existing;  // none: a new entry
    bool changed = false;         // name, keys or content differ
};
struct MergePlan {
    std::vector<ExistingMatch> matches;
    std::size_t fresh = 0;
    std::size_t existing = 0;
    std::size_t changed = 0;
};
MergePlan plan_import_merge(const Lorebook& book, const Lorebook& incoming);

// "12 new, 3 already in the lorebook (2 changed)".
std::string merge_counts_text(const MergePlan& plan);

struct MergeOutcome {
    std::size_t added = 0;
    std::size_t updated = 0;
    std::size_t skipped = 0;
};
// Adds the incoming entries after the others with fresh uids, as `choice`
// says for those already there (an update writes a history version; an
// entry gone since the plan was made is added as new).
MergeOutcome apply_import_merge(LorebookState& state, Lorebook incoming, const MergePlan& plan,
                                OnExisting choice, const std::string& saved_at);

}  // namespace tw
