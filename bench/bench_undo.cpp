// Undo snapshots of a large lorebook: memory with 50 snapshots against 1, and
// the time one snapshot takes.
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/helpers/undo.h"
#include "core/model/entry.h"
#include "core/model/lorebook.h"
#include "core/util/memory_policy.h"

using namespace tw;

namespace {

// Takes the second field of statm, the resident page count, and multiplies it by the page size:
// 25,600 pages of 4,096 bytes give 100 MB. If the file can't be read, both counts stay 0 and so
// does the result.
double rss_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages_total = 0, pages_resident = 0;
    statm >> pages_total >> pages_resident;
    return static_cast<double>(pages_resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// Exactly 4,096 bytes of text that depends only on i % 8, since the next word is picked from i
// plus the length so far. For i = 2 it starts "keep " (index 2), then "storm " (2 + 5 = 7), then
// "silver " (13 % 8 = 5).
std::string content_of(int i) {
    std::string s;
    s.reserve(4096);
    const char* words[] = {"ancient ", "dragon ", "keep ", "river ", "oath ", "silver ", "tower ", "storm "};
    while (s.size() < 4096) s += words[(i + s.size()) % 8];
    // The last word can run up to 7 bytes past the end.
    s.resize(4096);
    return s;
}

}  // namespace

int main() {
    tw::use_memory_policy();
    constexpr int kEntries = 10000;
    constexpr int kSnapshots = 50;
    Snapshot live;
    for (int i = 0; i < kEntries; ++i) {
        Entry e = make_default_entry();
        e["comment"] = "Entry name " + std::to_string(i);
        e["key"] = json::array({"key" + std::to_string(i), "alias" + std::to_string(i)});
        e["content"] = content_of(i);
        add_entry(live.entries, live.next_uid, std::move(e));
    }

    UndoManager undo(kSnapshots);
    std::mt19937 rng(42);
    std::vector<double> times_us;
    // Only save_state lies between the two clock readings; growing times_us is not counted.
    auto snapshot = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        undo.save_state(live);
        const auto t1 = std::chrono::steady_clock::now();
        times_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    };
    // Between snapshots the user changes the lorebook the way the snapshotting
    // operations do: a new entry, a deleted entry, an edited entry.
    auto change = [&](int step) {
        switch (step % 3) {
            case 0: add_entry(live.entries, live.next_uid, make_default_entry()); break;
            case 1: live.entries.erase(static_cast<Uid>(rng() % kEntries)); break;
            default: {
                // An earlier step may have erased the same uid, so the pointer is tested before
                // use.
                Uid uid = static_cast<Uid>(rng() % kEntries);
                if (Entry* e = live.entries.edit(uid)) (*e)["content"] = content_of(step + 1);
            }
        }
    };

    // The baseline holds the live lorebook, one snapshot and the first change after it.
    snapshot();
    change(0);
    const double rss_one = rss_mb();
    // Starts at 1 because one snapshot is already taken: 49 more make 50, the bound given to the
    // UndoManager.
    for (int i = 1; i < kSnapshots; ++i) {
        snapshot();
        change(i);
    }
    const double rss_fifty = rss_mb();

    // For scale: what a single full deep copy of the lorebook adds.
    std::vector<Entry> deep;
    // Reserved up front so that regrowing the vector doesn't add to the memory measured.
    deep.reserve(live.entries.size());
    live.entries.for_each([&](Uid, const Entry& e) { deep.push_back(e); });
    const double rss_deep = rss_mb();

    std::sort(times_us.begin(), times_us.end());
    // With 50 samples this is index 25, the upper of the two middle values.
    const double median_us = times_us[times_us.size() / 2];
    std::printf("undo: %d entries x 4 KB, %d snapshots (bound %zu)\n", kEntries, kSnapshots,
                undo.max_history());
    std::printf("  resident memory, 1 snapshot:   %8.1f MB\n", rss_one);
    std::printf("  resident memory, 50 snapshots: %8.1f MB\n", rss_fifty);
    std::printf("  ratio 50/1:                    %8.3f  (goal <= 1.2)\n", rss_fifty / rss_one);
    std::printf("  one deep copy would add:       %8.1f MB (x50 = %.0f MB)\n", rss_deep - rss_fifty,
                (rss_deep - rss_fifty) * 50);
    std::printf("  median time of one snapshot:   %8.1f us\n", median_us);
    return 0;
}
