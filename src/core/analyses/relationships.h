#pragma once

#include <string>
#include <vector>

#include "core/analyses/analysis_entries.h"

namespace tw {

// One entry of the hub ranking.
struct HubEntry {
    EntryRef entry;
    long long score = 0;  // sum of the strengths of its connections
    long long links = 0;  // number of connections
    // Its three strongest connections; equal strengths by ascending uid.
    std::vector<EntryRef> strongest;
    bool operator==(const HubEntry&) const = default;
};

// A connection, for drawing the map.
struct RelationshipEdge {
    Uid a = 0;
    Uid b = 0;
    long long strength = 0;
    bool operator==(const RelationshipEdge&) const = default;
};

struct RelationshipMap {
    long long total_connections = 0;  // connected pairs
    std::size_t connected = 0;        // entries with a connection
    std::size_t total = 0;            // entries
    // Every connected entry, highest score first, equal scores in lorebook order.
    std::vector<HubEntry> ranking;
    std::vector<EntryRef> isolated;  // lorebook order
    // Connections with a before b in uid order, sorted by (a, b) in uid order.
    // At most the edge limit asked for; which ones a cut keeps is not fixed.
    std::vector<RelationshipEdge> edges;
    bool edges_complete = true;  // false when the limit cut them
};

inline constexpr std::size_t SHOWN_HUBS = 10;
// Isolated entries the results panel lists by name.
inline constexpr std::size_t SHOWN_ISOLATED = 100;
inline constexpr std::size_t HUB_STRONGEST = 3;

// The strength of a pair of entries is 2 per shared key (lower case), 3 for
// each entry whose name (3+ characters, lower case) the other's content holds
// and 1 for each entry one of whose keys (3+ characters) the other's content
// holds. Computed from an index of keys to entries and one scan of every
// content for all names and keys at once; only pairs that share something are
// ever looked at. Lists of at least `dense_from` entries (0: a size chosen
// from the lorebook's) are counted as bit sets, so that a key or name shared
// by thousands of entries costs words rather than pairs.
RelationshipMap map_relationships(const Lorebook& book, std::size_t edge_limit = 0,
                                  std::size_t dense_from = 0);
// The same by scoring every pair (for tests and benchmarks).
RelationshipMap map_relationships_naive(const Lorebook& book, std::size_t edge_limit = 0);

// "🕸️ C connections, I isolated entries".
std::string relationship_status(const RelationshipMap& map);

// What the results panel shows of a map: the totals, the first SHOWN_HUBS
// hubs, the first SHOWN_ISOLATED isolated entries and the status line. Made
// on the worker, so that the whole ranking (every connected entry) never
// travels to the window's thread.
struct RelationshipSummary {
    long long total_connections = 0;
    std::size_t connected = 0;
    std::size_t total = 0;
    std::vector<HubEntry> hubs;
    std::vector<EntryRef> isolated;
    std::size_t isolated_count = 0;
    std::string status;
};
RelationshipSummary summarize_relationships(const RelationshipMap& map);

}  // namespace tw
