// The bulk edit and find and replace on large lorebooks: each step the
// window's thread takes for one bulk edit or replace of every entry (the
// edit or the plan, the write, the undo comparison and the list's refresh),
// at 10,000 and 20,000 entries side by side, with their ratios.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/editor/activation_fields.h"
#include "core/editor/editor_rows.h"
#include "core/editor/find_replace.h"
#include "core/util/memory_policy.h"
#include "editor_bench_data.h"

using namespace tw;
using tw::bench::best_cpu_ms;
using tw::bench::make_state;

namespace {

struct Times {
    double bulk = 0;          // set order, position and depth, add a key, on every entry (with history)
    double plan = 0;          // the replace's preview: every change and its count
    double apply = 0;         // writing the planned changes (with history)
    double pattern = 0;       // the preview with a PCRE2 pattern
    double diff = 0;          // what changed, for the views (after the bulk edit)
    double rows = 0;          // the editor list rebuilt after the bulk edit
    double take = 0;          // the window's thread moving a worker's bulk edit in
    double take_replace = 0;  // the same for a replace
    std::size_t matches = 0;
};

Times measure(int n) {
    Times t;
    const LorebookState base = make_state(n, 7);
    const std::vector<Uid> all = base.entries.uids();
    BulkEdit edit;
    edit.fields = json{{"order", 5}, {"position", 4}, {"depth", 2}};
    edit.add_keys = {"harbor master"};
    LorebookState edited;
    t.bulk = best_cpu_ms(5, [&] {
        edited = base;
        (void)set_fields(edited, all, edit, "2026-01-01T10:00:00");
    });
    t.diff = best_cpu_ms(5, [&] { (void)diff_lore(base, edited); });
    // Only the move is timed: the worker's part is made ready first.
    t.take = 1e18;
    for (int run = 0; run < 5; ++run) {
        PreparedEdit p{base, base, {}};
        p.uids = set_fields(p.worked, all, edit, "2026-01-01T10:00:00");
        LorebookState live = base;
        t.take = std::min(t.take, best_cpu_ms(1, [&] { (void)take_over(live, p); }));
    }
    EditorListOptions o;
    EditorRowCache cache;
    build_editor_rows(base.entries, o, &cache);
    t.rows = best_cpu_ms(5, [&] {
        EditorRowCache warm = cache;  // rows of the entries as they were
        build_editor_rows(edited.entries, o, &warm);
    });

    ReplaceOptions r;
    r.find = "dragon";
    r.replace = "wyrm";
    ReplacePlan plan;
    t.plan = best_cpu_ms(5, [&] { plan = *plan_replace(base.entries, std::nullopt, r); });
    t.matches = plan.matches;
    t.apply = best_cpu_ms(5, [&] {
        LorebookState s = base;
        (void)apply_replace(s, plan, "2026-01-01T10:00:00");
    });
    t.take_replace = 1e18;
    for (int run = 0; run < 5; ++run) {
        PreparedEdit pe{base, base, {}};
        pe.uids = apply_replace(pe.worked, plan, "2026-01-01T10:00:00");
        LorebookState live = base;
        t.take_replace = std::min(t.take_replace, best_cpu_ms(1, [&] { (void)take_over(live, pe); }));
    }
    ReplaceOptions p = r;
    p.regex = true;
    p.find = "\\b(dragon|tower)s?\\b";
    p.replace = "$1";
    t.pattern = best_cpu_ms(5, [&] { (void)plan_replace(base.entries, std::nullopt, p); });
    return t;
}

}  // namespace

int main() {
    tw::use_memory_policy();
    const Times a = measure(10000);
    const Times b = measure(20000);
    std::printf("bulk edit and replace: realistic entries (1-4 KB), best of 5, processor ms\n");
    std::printf("  %-44s %9s %9s %7s\n", "step", "10,000", "20,000", "ratio");
    auto row = [](const char* name, double x, double y) {
        std::printf("  %-44s %9.1f %9.1f %7.2f\n", name, x, y, x > 0 ? y / x : 0.0);
    };
    row("bulk edit: 3 fields and a key, every entry", a.bulk, b.bulk);
    row("  what changed (undo comparison)", a.diff, b.diff);
    row("  editor list rebuilt", a.rows, b.rows);
    row("replace preview (plain, 'dragon')", a.plan, b.plan);
    row("replace write", a.apply, b.apply);
    row("replace preview (PCRE2 pattern)", a.pattern, b.pattern);
    row("window's thread: bulk edit moved in", a.take, b.take);
    row("window's thread: replace moved in", a.take_replace, b.take_replace);
    std::printf("  matches of 'dragon': %zu and %zu\n", a.matches, b.matches);
    std::printf(
        "  the edit, the preview and the write run on a worker; the window's thread\n"
        "  moves the entries in, compares for undo and rebuilds the list\n");
    std::printf("  10,000: bulk edit end to end %.1f ms, replace end to end %.1f ms (goal <= 300)\n",
                a.bulk + a.take + a.diff + a.rows, a.plan + a.apply + a.take_replace + a.diff + a.rows);
    std::printf(
        "  10,000: window's thread per bulk edit %.1f ms, per replace %.1f ms (goal: no stall > 50)\n",
        a.take + a.diff, a.take_replace + a.diff);
    return 0;
}
