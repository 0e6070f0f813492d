#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/model/lorebook_state.h"
#include "core/util/result.h"

namespace tw {

// Find and replace across the names, keys and contents of a lorebook.
struct ReplaceOptions {
    std::string find;
    std::string replace;
    // A PCRE2 pattern (UTF and UCP mode) instead of plain text; the
    // replacement may name groups as $1 ... $9 ($0 the whole match, $$ a
    // dollar sign).
    bool regex = false;
    bool case_sensitive = false;
    bool in_name = true;     // `comment`
    bool in_keys = true;     // `key`: each key on its own, stored trimmed and lower-cased
    bool in_content = true;  // `content`
};

// One field of one entry as a replace would change it.
struct FieldReplace {
    std::string field;   // "comment", "key" or "content"
    std::string before;  // the field as shown: keys joined by ", "
    std::string after;
    std::size_t count = 0;  // matches replaced in it
};
struct EntryReplace {
    Uid uid = 0;
    std::vector<FieldReplace> fields;
};

// Every change a replace would make, in lorebook order, before anything is
// written: the preview and its count.
struct ReplacePlan {
    std::vector<EntryReplace> entries;
    std::size_t matches = 0;
    std::vector<Uid> uids() const;
};

// Works out the replace over `uids` (none: every entry), in lorebook order.
// Fails only for an empty search or a pattern that does not compile (the
// reason is PCRE2's).
Result<ReplacePlan> plan_replace(const Lorebook& book, const std::optional<std::vector<Uid>>& uids,
                                 const ReplaceOptions& options);

// Writes a plan: each entry whose planned fields still hold what the plan
// read gets them, with one history version of what it held (timed
// `saved_at`); an entry changed or removed since is skipped. Returns the uids
// written. The caller makes it one undo step.
std::vector<Uid> apply_replace(LorebookState& state, const ReplacePlan& plan, const std::string& saved_at);

}  // namespace tw
