/*
 * Computes a lorebook's figures in one pass over its entries, then shapes them for display.
 * compute_stats gathers token counts, words, key uses and buckets as it goes, and derives
 * averages, median and shares once the number of entries is known. summarize_stats expects its
 * result, because cutting the keyword list keeps the most used keys only after they have been
 * sorted.
 */
#include "core/analyses/stats.h"

#include <algorithm>
#include <unordered_map>

#include "core/analyses/maintenance.h"
#include "core/helpers/tokens.h"
#include "core/util/utf8.h"

namespace tw {

namespace {

// Only a boolean true counts: a string "true" or a number 1 gives false, and get<bool> is reached
// only after the type check.
bool is_ai_generated(const Entry& e) {
    if (!e.is_object()) return false;
    auto p = e.find("_provenance");
    if (p == e.end() || !p->is_object()) return false;
    auto f = p->find("is_ai_generated");
    return f != p->end() && f->is_boolean() && f->get<bool>();
}

// Upper bounds are exclusive, so 100 tokens give bucket 1. The result indexes both LABELS and the
// buckets, so the three must change together.
int bucket_of(long long tokens) {
    if (tokens < 100) return 0;
    if (tokens < 300) return 1;
    if (tokens < 500) return 2;
    if (tokens < 1000) return 3;
    return 4;
}

}  // namespace

std::string group_digits(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    const std::size_t len = digits.size();
    for (std::size_t i = 0; i < len; ++i) {
        // Commas go where a multiple of three digits remains: 1234567 gets them before the 2 and
        // the 5. The sign is added afterwards so that it never counts as a digit.
        if (i > 0 && (len - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

LorebookStats compute_stats(const Lorebook& book) {
    static const char* const LABELS[5] = {"< 100t", "100-300t", "300-500t", "500-1000t", "1000t+"};
    LorebookStats s;
    for (int b = 0; b < 5; ++b) s.buckets[static_cast<std::size_t>(b)].label = LABELS[b];
    std::vector<long long> tokens;
    tokens.reserve(book.size());
    long long total_words = 0;
    std::unordered_map<std::string, std::size_t> key_index;  // key -> position in s.keywords
    book.for_each([&](Uid uid, const Entry& e) {
        static const std::string NONE;
        // An entry without string content is counted as empty text, so it still enters the totals
        // and the median.
        const std::string* text = &NONE;
        if (e.is_object()) {
            auto c = e.find("content");
            if (c != e.end() && c->is_string()) text = &c->get_ref<const std::string&>();
        }
        const std::string& content = *text;
        const long long t = estimate_tokens(content);
        tokens.push_back(t);
        s.total_tokens += t;
        total_words += word_count(content);
        for (auto& k : entry_keys(e)) {
            // Holds a position, not a pointer, since s.keywords may reallocate as it grows. The
            // map copies k before the next line moves it.
            auto [it, added] = key_index.emplace(k, s.keywords.size());
            if (added) s.keywords.emplace_back(std::move(k), 0);
            ++s.keywords[it->second].second;
        }
        if (is_ai_generated(e)) ++s.ai_generated;
        if (is_blank(content)) ++s.empty_entries;
        if (t > s.longest_tokens) {
            s.longest_tokens = t;
            s.longest = EntryRef{uid, entry_display_name(e, uid)};
        }
        ++s.buckets[static_cast<std::size_t>(bucket_of(t))].count;
    });
    const long long n = static_cast<long long>(tokens.size());
    s.total_entries = n;
    // Guards the divisions below; the buckets keep their labels and zero counts.
    if (n == 0) return s;
    s.average_tokens = s.total_tokens / n;
    s.average_words = total_words / n;
    // Partial ordering is enough for the median: 10, 40, 20, 30 puts 30 at index 2.
    std::nth_element(tokens.begin(), tokens.begin() + n / 2, tokens.end());
    s.median_tokens = tokens[static_cast<std::size_t>(n / 2)];
    s.ai_share = s.ai_generated * 100 / n;
    // Multiplying first keeps the fraction: 1 of 3 gives 33, and three such shares add up to 99.
    for (auto& b : s.buckets) b.share = b.count * 100 / n;
    // Stability keeps tied keys in first-seen order. The positions in key_index no longer hold
    // after this.
    std::stable_sort(s.keywords.begin(), s.keywords.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return s;
}

LorebookStats summarize_stats(LorebookStats stats) {
    if (stats.keywords.size() > TOP_KEYWORD_COUNT) {
        stats.keywords.resize(TOP_KEYWORD_COUNT);
        stats.keywords.shrink_to_fit();
    }
    return stats;
}

std::string stats_status(const LorebookStats& stats) {
    return "📊 Stats: " + std::to_string(stats.total_entries) + " entries, " +
           group_digits(stats.total_tokens) + " tokens";
}

}  // namespace tw
