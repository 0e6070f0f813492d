#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/analyses/analysis_entries.h"

namespace tw {

struct DuplicatePair {
    EntryRef first;  // the earlier entry in lorebook order
    EntryRef second;
    double likeness = 0;  // 0 to 1: how alike the two entries are (entry_likeness)
    bool operator==(const DuplicatePair&) const = default;
};

struct DuplicateResult {
    unsigned long long total_pairs = 0;
    // How many pairs were weighed for the ranking: all of them, or the first
    // RANKED_DUPLICATES_LIMIT in lorebook order when there are more.
    unsigned long long ranked_pairs = 0;
    // The most alike pairs first (ties in lorebook order), up to the limit
    // asked for.
    std::vector<DuplicatePair> pairs;
};

inline constexpr std::size_t SHOWN_DUPLICATES = 20;
inline constexpr unsigned long long RANKED_DUPLICATES_LIMIT = 2'000'000;

// How alike two entries are, 0 to 1: their contents' words (the share of
// distinct words they have in common, estimated from 64 sampled words when
// a text has more), their trigger keys (the share in common, case and blanks
// aside) and their names (1 when equal case aside, the shorter's share of
// the longer's length when one contains the other), weighted 0.6, 0.25 and
// 0.15. A part that both entries lack (no keys on either, no content on
// either) is left out and the others weigh for it.
double entry_likeness(const Entry& a, const Entry& b);
// "87% alike" (rounded down, so only entries alike in every part show 100%).
std::string likeness_text(double likeness);

// Pairs of entries whose lower-case names are equal or one contains the
// other, ranked by likeness. Blank names take no part. Distinct names are
// matched against each other with one automaton; pairs are counted per
// name, and only the weighed ones are enumerated.
DuplicateResult find_duplicates(const Lorebook& book, std::size_t limit = SHOWN_DUPLICATES);
// Every pair in lorebook order (each entry with every later one), with its
// likeness; `fn` returns false to stop.
void for_each_duplicate(const Lorebook& book, const std::function<bool(const DuplicatePair&)>& fn);
// The same result by comparing every pair (for tests and benchmarks).
DuplicateResult find_duplicates_naive(const Lorebook& book, std::size_t limit = SHOWN_DUPLICATES);

// "Found N potential duplicates" or "✅ No duplicates found".
std::string duplicates_status(const DuplicateResult& result);
// "Duplicates: [('A', 'B'), ...]" with the first five pairs.
std::string duplicates_log_line(const DuplicateResult& result);

}  // namespace tw
