#pragma once

#include <string>
#include <vector>

#include "core/analyses/analysis_entries.h"

namespace tw {

struct ClusterMember {
    EntryRef entry;
    long long tokens = 0;  // estimate_tokens of the content
    bool operator==(const ClusterMember&) const = default;
};

struct KeywordCluster {
    // In the order the members first joined a cluster.
    std::vector<ClusterMember> members;
    // Keys, exactly as written, that every member carries (in the first
    // member's key order); empty when they have none in common.
    std::vector<std::string> shared_keys;
    bool operator==(const KeywordCluster&) const = default;
};

struct ClusterResult {
    // Largest first; equal sizes in the order their first member joined.
    std::vector<KeywordCluster> clusters;
    std::vector<EntryRef> isolated;  // in no cluster, lorebook order
    std::size_t clustered_entries = 0;
};

inline constexpr std::size_t SHOWN_ISOLATED_IN_CLUSTERS = 20;

// Groups entries that share a key (trimmed, lower case), directly or through
// other entries: union-find over an index from keys to entries.
ClusterResult find_keyword_clusters(const Lorebook& book);
// The same result by renumbering clusters entry by entry at every merge (for
// tests and benchmarks).
ClusterResult find_keyword_clusters_naive(const Lorebook& book);

// "🧩 C clusters, I orphans".
std::string cluster_status(const ClusterResult& result);

}  // namespace tw
