#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/analyses/analysis_entries.h"

namespace tw {

// Entries per token range: "< 100t", "100-300t", "300-500t", "500-1000t", "1000t+".
struct TokenBucket {
    std::string label;
    long long count = 0;
    long long share = 0;  // whole percent of all entries, rounded down
};

// The lorebook's vital signs.
struct LorebookStats {
    long long total_entries = 0;
    long long total_tokens = 0;
    long long average_tokens = 0;  // rounded down
    long long median_tokens = 0;   // the upper middle for an even count
    long long average_words = 0;   // rounded down
    long long ai_generated = 0;
    long long ai_share = 0;       // whole percent
    long long empty_entries = 0;  // blank content
    // The first entry with the most tokens; none when every entry has 0.
    std::optional<EntryRef> longest;
    long long longest_tokens = 0;
    std::array<TokenBucket, 5> buckets;
    // Every key as written with its number of uses, most used first, ties in
    // the order the keys first occur (the panel shows the first 10).
    std::vector<std::pair<std::string, long long>> keywords;
};

inline constexpr std::size_t TOP_KEYWORD_COUNT = 10;

LorebookStats compute_stats(const Lorebook& book);

// What the results panel shows: the same figures with only the first
// TOP_KEYWORD_COUNT keywords. Made on the worker, so that every key of a
// large lorebook never travels to the window's thread.
LorebookStats summarize_stats(LorebookStats stats);

// "📊 Stats: N entries, T tokens".
std::string stats_status(const LorebookStats& stats);

// Digits grouped in threes by commas.
std::string group_digits(long long n);

}  // namespace tw
