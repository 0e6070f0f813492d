// The AI Brain's local analyses and the duplicate finder (ranked by likeness,
// and only counted beside it) at 10,000 and 20,000 realistic entries, the pair-by-pair versions at 2,000
// beside them, and the bad inputs: one short name repeated on every entry.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/analyses/clusters.h"
#include "core/analyses/cross_refs.h"
#include "core/analyses/duplicates.h"
#include "core/analyses/relationships.h"
#include "core/analyses/stats.h"
#include "core/util/memory_policy.h"

using namespace tw;
using tw::bench::best_ms;

namespace {

// Pairs an analysis with its slower counterpart so that one table drives the three rounds of
// timing in main. The wrapped calls drop their results, since just the time they take matters.
struct Analysis {
    const char* name;
    std::function<void(const Lorebook&)> fast;
    std::function<void(const Lorebook&)> naive;  // empty when it has none
};

// Builds a lorebook of n entries alike in name and content, so that each entry's text mentions the
// name that all the others carry. With with_key the name is also the entry's sole key; without it
// the key list is an empty array rather than absent.
Lorebook repeated_name(int n, const char* name, bool with_key) {
    Lorebook b;
    Uid next = 0;
    for (int i = 0; i < n; ++i) {
        Entry e = make_default_entry();
        e["comment"] = name;
        e["key"] = with_key ? json::array({name}) : json::array();
        e["content"] = std::string("Some text about ") + name + " and the others.";
        add_entry(b, next, std::move(e));
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    tw::use_memory_policy();  // as the program does
    // An argument keeps only the analyses whose name holds it.
    const std::string only = argc > 1 ? argv[1] : "";
    const std::vector<Analysis> analyses = {
        {"stats", [](const Lorebook& b) { compute_stats(b); }, {}},
        {"cross-reference scan", [](const Lorebook& b) { scan_cross_references(b); },
         [](const Lorebook& b) { scan_cross_references_naive(b); }},
        {"cross-reference panel", [](const Lorebook& b) { scan_cross_reference_summary(b); }, {}},
        {"keyword clusters", [](const Lorebook& b) { find_keyword_clusters(b); },
         [](const Lorebook& b) { find_keyword_clusters_naive(b); }},
        {"relationship map", [](const Lorebook& b) { map_relationships(b); },
         [](const Lorebook& b) { map_relationships_naive(b); }},
        {"duplicates", [](const Lorebook& b) { find_duplicates(b); },
         [](const Lorebook& b) { find_duplicates_naive(b); }},
        // The search without the ranking beside it: what the ranking adds.
        {"duplicates unranked", [](const Lorebook& b) { find_duplicates(b, 0); }, {}},
    };
    const Lorebook b2 = tw::bench::realistic_lorebook(2000, 11);
    const Lorebook b10 = tw::bench::realistic_lorebook(10000, 11);
    const Lorebook b20 = tw::bench::realistic_lorebook(20000, 11);

    std::printf("Local analyses on realistic entries (goal: at most 1000 ms at 10,000, ratio at most 2.5)\n");
    std::printf("  %-22s %10s %10s %7s %12s %12s %14s\n", "", "10,000", "20,000", "ratio", "cpu @10,000",
                "fast @2,000", "pairwise @2,000");
    for (const auto& a : analyses) {
        if (std::string(a.name).find(only) == std::string::npos) continue;
        const double t10 = best_ms(3, [&] { a.fast(b10); });
        const double t20 = best_ms(3, [&] { a.fast(b20); });
        const double c10 = tw::bench::best_cpu_ms(3, [&] { a.fast(b10); });
        const double f2 = best_ms(3, [&] { a.fast(b2); });
        const double n2 = a.naive ? best_ms(1, [&] { a.naive(b2); }) : 0.0;
        std::printf("  %-22s %7.1f ms %7.1f ms %7.2f %9.1f ms %9.1f ms ", a.name, t10, t20, t20 / t10, c10,
                    f2);
        if (a.naive) std::printf("%11.1f ms\n", n2);
        else std::printf("%14s\n", "-");
    }

    // The hard case beside it: words from 60 syllables, so that most short
    // words are names and topics and every content holds hundreds of them
    // inside other words (the names found per content grow with the book).
    const Lorebook c10 = tw::bench::realistic_lorebook(10000, 11, true);
    const Lorebook c20 = tw::bench::realistic_lorebook(20000, 11, true);
    std::printf("\nCrowded names (most two-syllable words are names; a hard case, no goal)\n");
    std::printf("  %-22s %10s %10s %7s %12s\n", "", "10,000", "20,000", "ratio", "cpu @10,000");
    for (const auto& a : analyses) {
        if (std::string(a.name).find(only) == std::string::npos) continue;
        const double t10 = best_ms(2, [&] { a.fast(c10); });
        const double t20 = best_ms(2, [&] { a.fast(c20); });
        const double cpu10 = tw::bench::best_cpu_ms(2, [&] { a.fast(c10); });
        std::printf("  %-22s %7.1f ms %7.1f ms %7.2f %9.1f ms\n", a.name, t10, t20, t20 / t10, cpu10);
    }

    std::printf("\nBad input: one short name on every entry (the name is also the entry's key)\n");
    const struct {
        const char* label;
        Lorebook book;
    } bad[] = {
        {"20,000 named \"x\"", repeated_name(20000, "x", true)},
        {"5,000 named \"a\"", repeated_name(5000, "a", true)},
        {"5,000 named \"Mara\"", repeated_name(5000, "Mara", true)},
    };
    for (const auto& [label, book] : bad) {
        std::printf("  %s:", label);
        for (const auto& a : analyses)
            if (std::string(a.name).find(only) != std::string::npos)
                std::printf("  %s %.0f ms", a.name, best_ms(1, [&] { a.fast(book); }));
        std::printf("\n");
    }
    return 0;
}
