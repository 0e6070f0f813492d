// The editor list and its safety nets on large lorebooks: memory of 50 undo
// snapshots that also hold the trash and the histories, the time to build the
// list's rows at 10,000 and 20,000 entries, and one search keystroke.
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/editor/editor_rows.h"
#include "core/editor/entry_ops.h"
#include "core/helpers/undo.h"
#include "editor_bench_data.h"
#include "core/util/memory_policy.h"

using namespace tw;
using tw::bench::best_ms;
using tw::bench::make_state;

namespace {

double rss_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages_total = 0, pages_resident = 0;
    statm >> pages_total >> pages_resident;
    return static_cast<double>(pages_resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// The best of several runs: on a shared machine the other runs measure the
// neighbours.
struct RowTimes {
    double cold = 0;  // first build, nothing cached
    double warm = 0;  // a refresh: the cache holds every entry
    double search = 0;
};

RowTimes time_rows(const LorebookState& s) {
    RowTimes r;
    EditorListOptions o;
    r.cold = best_ms(5, [&] {
        EditorRowCache fresh;
        build_editor_rows(s.entries, o, &fresh);
    });
    EditorRowCache cache;
    build_editor_rows(s.entries, o, &cache);
    r.warm = best_ms(9, [&] { build_editor_rows(s.entries, o, &cache); });
    EditorListOptions typed = o;
    typed.search = "lante";  // name and content searched
    r.search = best_ms(9, [&] { build_editor_rows(s.entries, typed, &cache); });
    return r;
}

}  // namespace

int main() {
    tw::use_memory_policy();
    // --- memory: 50 snapshots of lorebook, trash and histories -------------
    constexpr int ENTRIES = 10000;
    constexpr int SNAPSHOTS = 50;
    double rss_one = 0, rss_fifty = 0;
    std::size_t trash_size = 0, versions = 0;
    {
        LorebookState live = make_state(ENTRIES, 7);
        std::mt19937 rng(11);
        // A lived-in project: 500 entries in the trash, 2,000 with three versions.
        std::vector<Uid> gone;
        for (int i = 0; i < 500; ++i) gone.push_back(static_cast<Uid>(i * 20));
        move_to_trash(live, gone, "2026-01-01T10:00:00");
        for (int i = 0; i < 2000; ++i) {
            const Uid uid = static_cast<Uid>(1 + i * 5);
            if (!live.entries.contains(uid)) continue;
            for (int v = 0; v < 3; ++v) {
                EntryFields f = entry_fields(live.entries.at(uid));
                f.content += " revised " + std::to_string(v);
                save_entry_fields(live, uid, f, "2026-01-01T10:00:00");
            }
        }
        UndoManager undo(SNAPSHOTS);
        // Between snapshots the user does what snapshots protect, and saves.
        auto change = [&](int step) {
            const auto uids = live.entries.uids();
            const Uid uid = uids[rng() % uids.size()];
            switch (step % 4) {
                case 0: move_to_trash(live, {uid}, "2026-01-02T10:00:00"); break;
                case 1: restore_from_trash(live, rng() % live.trash_bin.size()); break;
                case 2: create_entry(live); break;
                default: {
                    EntryFields f = entry_fields(live.entries.at(uid));
                    f.content += " edited";
                    save_entry_fields(live, uid, f, "2026-01-02T10:00:00");
                }
            }
        };
        undo.save_state(live);
        change(0);
        rss_one = rss_mb();
        for (int i = 1; i < SNAPSHOTS; ++i) {
            undo.save_state(live);
            change(i);
        }
        rss_fifty = rss_mb();
        trash_size = live.trash_bin.size();
        versions = live.entry_history.version_count();
    }
    std::printf("editor: %d entries of 1-4 KB, trash %zu records, %zu versions in histories\n", ENTRIES,
                trash_size, versions);
    std::printf("  resident memory, 1 snapshot:   %8.1f MB\n", rss_one);
    std::printf("  resident memory, 50 snapshots: %8.1f MB\n", rss_fifty);
    std::printf("  ratio 50/1:                    %8.3f  (goal <= 1.2)\n", rss_fifty / rss_one);

    // --- rows ----------------------------------------------------------------
    const LorebookState s10 = make_state(10000, 1);
    const LorebookState s20 = make_state(20000, 1);
    const RowTimes t10 = time_rows(s10);
    const RowTimes t20 = time_rows(s20);
    std::printf("  rows, 10k entries: first build %7.2f ms, refresh %7.2f ms, search keystroke %7.2f ms\n",
                t10.cold, t10.warm, t10.search);
    std::printf("  rows, 20k entries: first build %7.2f ms, refresh %7.2f ms, search keystroke %7.2f ms\n",
                t20.cold, t20.warm, t20.search);
    std::printf("  ratio 20k/10k: refresh %.2f, first build %.2f, search %.2f  (goal <= 2.2)\n",
                t20.warm / t10.warm, t20.cold / t10.cold, t20.search / t10.search);
    return 0;
}
