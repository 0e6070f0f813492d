/*
 * Finds pairs of entries whose lower-case comments are equal or contain one another. index_names
 * reduces the book to distinct names and finds containment between them with one automaton scan
 * per name. walk_pairs then expands related names back into entry pairs, while find_duplicates
 * gets the total from list sizes alone. The naive version tests the pairs directly and in the same
 * order, so even lists cut short by a limit can be compared.
 */
#include "core/analyses/duplicates.h"

#include <algorithm>
#include <queue>
#include <unordered_map>

#include "core/analyses/text_scanner.h"
#include "core/simulate/key_automaton.h"
#include "core/util/utf8.h"

namespace tw {

namespace {

// Distinct lower-case names, the entries (positions) that bear each, and for
// each name the other names it contains or is contained in.
struct NameIndex {
    std::vector<AnalysisEntry> entries;
    std::vector<std::size_t> name_of;                            // per entry; SIZE_MAX for a blank name
    std::vector<std::vector<std::size_t>> bearers;               // per name, ascending positions
    std::vector<std::vector<std::size_t>> related;               // per name: itself, its sub- and super-names
    std::vector<std::pair<std::size_t, std::size_t>> contained;  // (inner, outer), inner != outer
};

NameIndex index_names(const Lorebook& book) {
    NameIndex x;
    x.entries = analysis_entries(book);
    const std::size_t n = x.entries.size();
    x.name_of.assign(n, SIZE_MAX);
    std::unordered_map<std::string, std::size_t> ids;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) {
        // Trimming only decides whether a name is blank; the stored name keeps its spaces, so
        // "Ann" and "Ann " are two names, one within the other.
        if (trim(x.entries[i].comment).empty()) continue;
        std::string lower = utf8_lower(x.entries[i].comment);
        auto [it, added] = ids.emplace(lower, names.size());
        if (added) {
            names.push_back(std::move(lower));
            x.bearers.emplace_back();
        }
        x.name_of[i] = it->second;
        x.bearers[it->second].push_back(i);
    }
    TextScanner automaton;
    // Sized by the name count, so this relies on add giving the distinct names ids below that
    // count.
    std::vector<std::size_t> name_of_pattern(names.size());
    for (std::size_t d = 0; d < names.size(); ++d)
        name_of_pattern[static_cast<std::size_t>(automaton.add(names[d]))] = d;
    automaton.build();
    x.related.resize(names.size());
    // Holds the last outer name that reported each inner one, so a name occurring twice in the
    // same text counts once and nothing needs clearing between scans.
    std::vector<std::size_t> seen(names.size(), SIZE_MAX);
    for (std::size_t outer = 0; outer < names.size(); ++outer) {
        x.related[outer].push_back(outer);
        automaton.scan(names[outer], [&](int pid, std::size_t) {
            const std::size_t inner = name_of_pattern[static_cast<std::size_t>(pid)];
            if (inner == outer || seen[inner] == outer) return;
            seen[inner] = outer;
            x.contained.emplace_back(inner, outer);
        });
    }
    // Two different names can't contain each other, so no name enters a related list twice and no
    // pair is walked twice.
    for (const auto& [inner, outer] : x.contained) {
        x.related[outer].push_back(inner);
        x.related[inner].push_back(outer);
    }
    return x;
}

// Walks the pairs in order: for each entry, its later partners by position,
// merged from the bearer lists of its related names.
void walk_pairs(const NameIndex& x, const std::function<bool(const DuplicatePair&)>& fn) {
    using Cursor = std::pair<std::size_t, std::size_t>;  // (position, name)
    // Holds at most one cursor per related list, smallest position on top. The second number is
    // the slot in rel, which also indexes next_at.
    std::priority_queue<Cursor, std::vector<Cursor>, std::greater<>> heap;
    std::vector<std::size_t> next_at;
    for (std::size_t i = 0; i < x.entries.size(); ++i) {
        const std::size_t d = x.name_of[i];
        if (d == SIZE_MAX) continue;
        const auto& rel = x.related[d];
        next_at.assign(rel.size(), 0);
        for (std::size_t r = 0; r < rel.size(); ++r) {
            const auto& list = x.bearers[rel[r]];
            // Skips i and earlier positions, so a pair appears once, lower position first. With
            // names ann, anna, ann at 0, 1, 2, entry 0 starts cursors at 2 and 1 and yields 1,
            // then 2; entry 1 yields 2.
            const auto it = std::upper_bound(list.begin(), list.end(), i);
            next_at[r] = static_cast<std::size_t>(it - list.begin());
            if (it != list.end()) heap.emplace(*it, r);
        }
        while (!heap.empty()) {
            const auto [j, r] = heap.top();
            heap.pop();
            const DuplicatePair pair{{x.entries[i].uid, x.entries[i].name},
                                     {x.entries[j].uid, x.entries[j].name}};
            if (!fn(pair)) return;
            const auto& list = x.bearers[rel[r]];
            if (++next_at[r] < list.size()) heap.emplace(list[next_at[r]], r);
        }
    }
}

std::string quoted_pair(const DuplicatePair& p) {
    return "('" + p.first.name + "', '" + p.second.name + "')";
}

}  // namespace

DuplicateResult find_duplicates(const Lorebook& book, std::size_t limit) {
    const NameIndex x = index_names(book);
    DuplicateResult out;
    // A name with c bearers gives c(c-1)/2 pairs. Names ann, anna, ann give 1 here and 2 * 1 = 2
    // from containment below, 3 in all.
    for (const auto& list : x.bearers) {
        const auto c = static_cast<unsigned long long>(list.size());
        out.total_pairs += c * (c - 1) / 2;
    }
    for (const auto& [inner, outer] : x.contained)
        out.total_pairs += static_cast<unsigned long long>(x.bearers[inner].size()) * x.bearers[outer].size();
    // The callback stores before it checks, so a limit of 0 has to skip the walk.
    if (limit > 0)
        walk_pairs(x, [&](const DuplicatePair& p) {
            out.pairs.push_back(p);
            return out.pairs.size() < limit;
        });
    return out;
}

void for_each_duplicate(const Lorebook& book, const std::function<bool(const DuplicatePair&)>& fn) {
    walk_pairs(index_names(book), fn);
}

DuplicateResult find_duplicates_naive(const Lorebook& book, std::size_t limit) {
    const std::vector<AnalysisEntry> entries = analysis_entries(book);
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(trim(e.comment).empty() ? std::string() : utf8_lower(e.comment));
    DuplicateResult out;
    for (std::size_t i = 0; i < entries.size(); ++i)
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            const std::string& a = names[i];
            const std::string& b = names[j];
            // An empty string is found in every string, so blank names must be passed over first.
            if (a.empty() || b.empty()) continue;
            if (a == b || a.find(b) != std::string::npos || b.find(a) != std::string::npos) {
                ++out.total_pairs;
                // Counting goes on past the limit, so the total covers the whole book.
                if (out.pairs.size() < limit)
                    out.pairs.push_back(
                        {{entries[i].uid, entries[i].name}, {entries[j].uid, entries[j].name}});
            }
        }
    return out;
}

std::string duplicates_status(const DuplicateResult& result) {
    if (result.total_pairs == 0) return "✅ No duplicates found";
    return "Found " + std::to_string(result.total_pairs) + " potential duplicates";
}

std::string duplicates_log_line(const DuplicateResult& result) {
    std::string out = "Duplicates: [";
    // Reads only the stored pairs, so a search limit below five shortens the line too.
    for (std::size_t i = 0; i < result.pairs.size() && i < 5; ++i) {
        if (i > 0) out += ", ";
        out += quoted_pair(result.pairs[i]);
    }
    return out + "]";
}

}  // namespace tw
