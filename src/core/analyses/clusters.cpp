/*
 * Groups entries linked by common keys and condenses the result for display. Both finders index
 * the normalised keys, merge the carriers of each key, then hand assemble a label per joined entry
 * plus the order of joining. Assemble only compares labels for equality, so union-find roots and
 * running cluster numbers lead to the same result. Both must walk the index in the same order,
 * because that order settles member order and ties between clusters of equal size.
 */
#include "core/analyses/clusters.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "core/helpers/tokens.h"
#include "core/util/utf8.h"

namespace tw {

namespace {

// Keywords in the order they first occur, each with the positions of the
// entries that carry it (lorebook order, each entry once).
struct KeywordIndex {
    std::vector<std::vector<std::size_t>> carriers;
};

// Keys left blank after trimming are dropped, since they would otherwise link unrelated entries.
KeywordIndex keyword_index(const std::vector<AnalysisEntry>& entries) {
    KeywordIndex idx;
    std::unordered_map<std::string, std::size_t> ids;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (const auto& k : entries[i].keys) {
            std::string norm = utf8_lower(trim(k));
            if (norm.empty()) continue;
            // The size before insertion is the id of the list appended next, so ids and carriers
            // stay in step.
            auto [it, added] = ids.emplace(std::move(norm), idx.carriers.size());
            if (added) idx.carriers.emplace_back();
            auto& list = idx.carriers[it->second];
            // Entries come in ascending order, so a repeat of i can only be the last element: keys
            // "Sword" and " sword" of one entry add it once.
            if (list.empty() || list.back() != i) list.push_back(i);
        }
    }
    return idx;
}

// Builds the result from the entries' cluster labels and their join order.
ClusterResult assemble(const std::vector<AnalysisEntry>& entries, const std::vector<std::size_t>& joined,
                       const std::vector<std::size_t>& label_of) {
    ClusterResult out;
    std::unordered_map<std::size_t, std::size_t> slot_of_label;
    std::vector<std::vector<std::size_t>> groups;
    for (const std::size_t i : joined) {
        auto [it, added] = slot_of_label.emplace(label_of[i], groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(i);
    }
    // Stability keeps clusters of equal size in joining order.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
    std::vector<bool> in_cluster(entries.size(), false);
    for (const auto& g : groups) {
        KeywordCluster c;
        for (const std::size_t i : g) {
            in_cluster[i] = true;
            c.members.push_back({{entries[i].uid, entries[i].name}, estimate_tokens(entries[i].content)});
        }
        // Keys of the first member that every other member also carries.
        std::vector<std::string> common;
        // Keys are compared as written here, unlike in the index: entries keyed "Sword" and
        // "sword" form a cluster yet share no key. The set drops repeats within the first member's
        // own keys.
        std::unordered_set<std::string> seen;
        for (const auto& k : entries[g.front()].keys)
            if (seen.insert(k).second) common.push_back(k);
        for (std::size_t m = 1; m < g.size() && !common.empty(); ++m) {
            const std::unordered_set<std::string> has(entries[g[m]].keys.begin(), entries[g[m]].keys.end());
            std::erase_if(common, [&](const std::string& k) { return !has.count(k); });
        }
        c.shared_keys = std::move(common);
        out.clustered_entries += g.size();
        out.clusters.push_back(std::move(c));
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!in_cluster[i]) out.isolated.push_back({entries[i].uid, entries[i].name});
    return out;
}

// Shortens the path on the way up by pointing visited nodes at their grandparents, which speeds
// later lookups without changing the root.
std::size_t find_root(std::vector<std::size_t>& parent, std::size_t x) {
    while (parent[x] != x) {
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

}  // namespace

ClusterResult find_keyword_clusters(const Lorebook& book) {
    const std::vector<AnalysisEntry> entries = analysis_entries(book);
    const KeywordIndex idx = keyword_index(entries);
    std::vector<std::size_t> parent(entries.size());
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    std::vector<bool> has_joined(entries.size(), false);
    std::vector<std::size_t> joined;
    for (const auto& list : idx.carriers) {
        if (list.size() < 2) continue;
        // This stays a root through the loop, as only other roots are hung below it, so it need
        // not be looked up again.
        const std::size_t root = find_root(parent, list.front());
        for (const std::size_t i : list) {
            if (!has_joined[i]) {
                has_joined[i] = true;
                joined.push_back(i);
            }
            const std::size_t r = find_root(parent, i);
            if (r != root) parent[r] = root;
        }
    }
    // Labels are read after all merges, since a root found earlier may have gained a parent.
    // Entries that never joined keep 0, which assemble does not read.
    std::vector<std::size_t> label(entries.size());
    for (const std::size_t i : joined) label[i] = find_root(parent, i);
    return assemble(entries, joined, label);
}

ClusterResult find_keyword_clusters_naive(const Lorebook& book) {
    const std::vector<AnalysisEntry> entries = analysis_entries(book);
    const KeywordIndex idx = keyword_index(entries);
    constexpr std::size_t NONE = SIZE_MAX;
    std::vector<std::size_t> cluster(entries.size(), NONE);
    std::vector<std::size_t> joined;
    std::size_t next_cluster = 0;
    for (const auto& list : idx.carriers) {
        if (list.size() < 2) continue;
        std::size_t target = NONE;
        // The lowest number among the carriers wins; NONE is the largest size_t, so the first
        // number found replaces it.
        for (const std::size_t i : list)
            if (cluster[i] != NONE) target = std::min(target, cluster[i]);
        if (target == NONE) target = next_cluster++;
        std::unordered_set<std::size_t> others;
        for (const std::size_t i : list) {
            if (cluster[i] == NONE) joined.push_back(i);
            else if (cluster[i] != target) others.insert(cluster[i]);
            cluster[i] = target;
        }
        // Entries outside this list may still bear an absorbed number, hence the sweep over the
        // whole book. With lists {0,1}, {2,3}, {1,3}, the third picks 0 and absorbs 1: entry 3
        // changes in the loop above, entry 2 here.
        if (!others.empty())
            for (std::size_t j = 0; j < entries.size(); ++j)
                if (cluster[j] != NONE && others.count(cluster[j])) cluster[j] = target;
    }
    return assemble(entries, joined, cluster);
}

std::string cluster_status(const ClusterResult& result) {
    return "🧩 " + std::to_string(result.clusters.size()) + " clusters, " +
           std::to_string(result.isolated.size()) + " orphans";
}

ClusterSummary summarize_clusters(const ClusterResult& result) {
    ClusterSummary s;
    s.cluster_count = result.clusters.size();
    s.clustered_entries = result.clustered_entries;
    // Clusters arrive largest first, so the cut drops the smallest.
    for (std::size_t c = 0; c < result.clusters.size() && c < SHOWN_CLUSTERS; ++c) {
        const KeywordCluster& cluster = result.clusters[c];
        ClusterSummary::Shown shown;
        shown.member_count = cluster.members.size();
        shown.members.assign(
            cluster.members.begin(),
            cluster.members.begin() + std::min(cluster.members.size(), SHOWN_CLUSTER_MEMBERS));
        shown.shared_keys = cluster.shared_keys;
        s.clusters.push_back(std::move(shown));
    }
    s.isolated_count = result.isolated.size();
    s.isolated.assign(result.isolated.begin(),
                      result.isolated.begin() + std::min(result.isolated.size(), SHOWN_ISOLATED_IN_CLUSTERS));
    s.status = cluster_status(result);
    return s;
}

}  // namespace tw
