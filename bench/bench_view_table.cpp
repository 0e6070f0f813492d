// The View & Export table's rows at 10,000 and 20,000 entries: a full rebuild
// (sorted A-Z, as after every change) and one search keystroke.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/review/view_table.h"
#include "core/util/memory_policy.h"

using namespace tw;
using tw::bench::best_ms;

namespace {

const char* const WORDS[] = {"ancient", "dragon", "keep",   "river", "oath",  "silver", "tower",
                             "storm",   "harbor", "ranger", "crown", "ember", "veil",   "lantern",
                             "Mara’s",  "café",   "north",  "tide",  "glass", "shadow"};
constexpr int WORD_COUNT = sizeof WORDS / sizeof WORDS[0];

Lorebook make_book(int n, unsigned seed) {
    std::mt19937 rng(seed);
    Lorebook book;
    Uid next = 0;
    for (int i = 0; i < n; ++i) {
        Entry e = make_default_entry();
        e["comment"] = std::string(WORDS[rng() % WORD_COUNT]) + " " + WORDS[rng() % WORD_COUNT];
        std::string content;
        const std::size_t size = 1024 + rng() % 3072;
        while (content.size() < size) content += std::string(WORDS[rng() % WORD_COUNT]) + " ";
        e["content"] = content;
        e["_trigger_pct"] = static_cast<int>(rng() % 101);
        add_entry(book, next, e);
    }
    return book;
}

}  // namespace

int main() {
    tw::use_memory_policy();
    const Lorebook b10 = make_book(10000, 3), b20 = make_book(20000, 3);
    const double r10 = best_ms(5, [&] { build_view_table(b10, "", DEFAULT_VIEW_SORT); });
    const double r20 = best_ms(5, [&] { build_view_table(b20, "", DEFAULT_VIEW_SORT); });
    ViewTableCache c10, c20;
    build_view_table(b10, "", DEFAULT_VIEW_SORT, &c10);
    build_view_table(b20, "", DEFAULT_VIEW_SORT, &c20);
    const double w10 = best_ms(5, [&] { build_view_table(b10, "", DEFAULT_VIEW_SORT, &c10); });
    const double w20 = best_ms(5, [&] { build_view_table(b20, "", DEFAULT_VIEW_SORT, &c20); });
    build_view_table(b10, "lant", DEFAULT_VIEW_SORT, &c10);  // contents lowered once
    const double s10 = best_ms(5, [&] { build_view_table(b10, "lante", DEFAULT_VIEW_SORT, &c10); });
    std::printf("View & Export table rows (goal: at most 100 ms, ratio at most 2.2)\n");
    std::printf("  rebuild A-Z  10,000: %6.1f ms  20,000: %6.1f ms  ratio %.2f\n", r10, r20, r20 / r10);
    std::printf("  rebuild with the cache (the tab's case)  10,000: %6.1f ms  20,000: %6.1f ms  ratio %.2f\n",
                w10, w20, w20 / w10);
    std::printf("  search keystroke at 10,000, cached: %6.1f ms\n", s10);
    return 0;
}
