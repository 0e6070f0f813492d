#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/analyses/analysis_entries.h"

namespace tw {

// An entry whose content names another entry that none of its keys links.
struct UnlinkedReference {
    EntryRef source;
    EntryRef target;
    bool operator==(const UnlinkedReference&) const = default;
};

// A run of capitalised words in a source's content that is another entry's
// name: a possible alias of that entry.
struct AliasSuggestion {
    EntryRef source;
    std::string alias;  // as written in the content
    EntryRef target;
    bool operator==(const AliasSuggestion&) const = default;
};

struct CrossReferenceScan {
    // Sources in lorebook order; for one source, the targets in the order
    // their names first appear in the lorebook.
    std::vector<UnlinkedReference> references;
    // Sources in lorebook order; for one source, in the order the runs first
    // occur in its content.
    std::vector<AliasSuggestion> aliases;
    // `aliases` with one suggestion per (source name, alias): the first.
    std::vector<AliasSuggestion> merged_aliases;
};

inline constexpr std::size_t SHOWN_REFERENCES = 30;
inline constexpr std::size_t SHOWN_ALIASES = 20;

// Names (trimmed, at least 3 characters) are looked for in every other
// entry's content as plain lower-case substrings, all names at once.
CrossReferenceScan scan_cross_references(const Lorebook& book);
// The same result by testing every name against every content (for tests and
// benchmarks).
CrossReferenceScan scan_cross_references_naive(const Lorebook& book);

// "🔗 Found R unlinked refs, A alias suggestions".
std::string cross_reference_status(const CrossReferenceScan& scan);

// What the results panel shows of a scan: the first SHOWN_REFERENCES
// references and SHOWN_ALIASES merged aliases, the totals and the status
// line. Made on the worker, so that the whole result (hundreds of thousands
// of names on a large lorebook) never travels to the window's thread.
struct CrossReferenceSummary {
    std::vector<UnlinkedReference> references;
    std::size_t reference_count = 0;
    std::vector<AliasSuggestion> merged_aliases;
    std::size_t merged_alias_count = 0;
    std::string status;
};
CrossReferenceSummary summarize_cross_references(const CrossReferenceScan& scan);
// The same straight from the lorebook, without ever holding every
// reference: what the panel's worker runs.
CrossReferenceSummary scan_cross_reference_summary(const Lorebook& book);

// Every run of capitalised words in `text`, in order: words of one letter A-Z
// and one or more letters a-z, standing as whole words, joined by single
// white-space characters ("the Iron Duke said" holds "Iron Duke").
std::vector<std::string_view> capitalized_runs(std::string_view text);

}  // namespace tw
