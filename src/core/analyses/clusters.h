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
// Clusters the results panel draws as boxes, and members listed per box;
// the rest are counted (the command line lists them all).
inline constexpr std::size_t SHOWN_CLUSTERS = 50;
inline constexpr std::size_t SHOWN_CLUSTER_MEMBERS = 30;

// Groups entries that share a key (trimmed, lower case), directly or through
// other entries: union-find over an index from keys to entries.
ClusterResult find_keyword_clusters(const Lorebook& book);
// The same result by renumbering clusters entry by entry at every merge (for
// tests and benchmarks).
ClusterResult find_keyword_clusters_naive(const Lorebook& book);

// "🧩 C clusters, I orphans".
std::string cluster_status(const ClusterResult& result);

// What the results panel shows of the clusters: the first SHOWN_CLUSTERS
// clusters with their first SHOWN_CLUSTER_MEMBERS members and their sizes,
// the first SHOWN_ISOLATED_IN_CLUSTERS isolated entries, the totals and the
// status line. Made on the worker, so that every member of a large lorebook
// never travels to the window's thread.
struct ClusterSummary {
    struct Shown {
        std::vector<ClusterMember> members;
        std::size_t member_count = 0;
        std::vector<std::string> shared_keys;
    };
    std::vector<Shown> clusters;
    std::size_t cluster_count = 0;
    std::size_t clustered_entries = 0;
    std::vector<EntryRef> isolated;
    std::size_t isolated_count = 0;
    std::string status;
};
ClusterSummary summarize_clusters(const ClusterResult& result);

}  // namespace tw
