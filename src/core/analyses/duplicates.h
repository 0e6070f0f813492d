#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/analyses/analysis_entries.h"

namespace tw {

struct DuplicatePair {
    EntryRef first;  // the earlier entry in lorebook order
    EntryRef second;
    bool operator==(const DuplicatePair&) const = default;
};

struct DuplicateResult {
    unsigned long long total_pairs = 0;
    // The first pairs in order (each entry with every later one), up to the
    // limit asked for.
    std::vector<DuplicatePair> pairs;
};

inline constexpr std::size_t SHOWN_DUPLICATES = 20;

// Pairs of entries whose lower-case names are equal or one contains the
// other. Blank names take no part. Distinct names are matched against each
// other with one automaton; pairs are counted per name, not enumerated.
DuplicateResult find_duplicates(const Lorebook& book, std::size_t limit = SHOWN_DUPLICATES);
// Every pair in order; `fn` returns false to stop.
void for_each_duplicate(const Lorebook& book, const std::function<bool(const DuplicatePair&)>& fn);
// The same result by comparing every pair (for tests and benchmarks).
DuplicateResult find_duplicates_naive(const Lorebook& book, std::size_t limit = SHOWN_DUPLICATES);

// "Found N potential duplicates" or "✅ No duplicates found".
std::string duplicates_status(const DuplicateResult& result);
// "Duplicates: [('A', 'B'), ...]" with the first five pairs.
std::string duplicates_log_line(const DuplicateResult& result);

}  // namespace tw
