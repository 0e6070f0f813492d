#include "core/analyses/relationships.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "core/analyses/text_scanner.h"
#include "core/simulate/key_automaton.h"
#include "core/util/utf8.h"

namespace tw {

namespace {

// The entries as the scoring reads them, with positions in lorebook order.
struct Prepared {
    std::vector<AnalysisEntry> entries;
    std::vector<std::string> name;               // lower case, untrimmed
    std::vector<bool> name_counts;               // 3+ characters
    std::vector<std::string> content;            // lower case
    std::vector<std::vector<std::string>> keys;  // lower case, distinct, none blank
    std::vector<std::size_t> by_uid;             // positions in ascending uid order
    std::vector<std::size_t> uid_rank;           // position -> rank in by_uid
};

Prepared prepare(const Lorebook& book) {
    Prepared p;
    p.entries = analysis_entries(book);
    const std::size_t n = p.entries.size();
    p.name.resize(n);
    p.name_counts.resize(n);
    p.content.resize(n);
    p.keys.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const AnalysisEntry& e = p.entries[i];
        p.name[i] = utf8_lower(e.comment);
        p.name_counts[i] = codepoint_count(p.name[i]) >= 3;
        p.content[i] = utf8_lower(e.content);
        std::unordered_set<std::string> seen;
        for (const auto& k : e.keys) {
            if (trim(k).empty()) continue;
            std::string lower = utf8_lower(k);
            if (seen.insert(lower).second) p.keys[i].push_back(std::move(lower));
        }
    }
    p.by_uid.resize(n);
    std::iota(p.by_uid.begin(), p.by_uid.end(), std::size_t{0});
    std::sort(p.by_uid.begin(), p.by_uid.end(),
              [&](std::size_t a, std::size_t b) { return p.entries[a].uid < p.entries[b].uid; });
    p.uid_rank.resize(n);
    for (std::size_t r = 0; r < n; ++r) p.uid_rank[p.by_uid[r]] = r;
    return p;
}

// Many lists in one array, for the hot loops: list i is
// items[start[i] .. start[i + 1]).
struct Lists {
    std::vector<std::uint32_t> start{0};
    std::vector<std::uint32_t> items;

    struct Range {
        const std::uint32_t* b;
        const std::uint32_t* e;
        const std::uint32_t* begin() const { return b; }
        const std::uint32_t* end() const { return e; }
    };
    Range operator[](std::size_t i) const { return {items.data() + start[i], items.data() + start[i + 1]}; }
    void close_list() { start.push_back(static_cast<std::uint32_t>(items.size())); }

    // The lists that hold each item of `lists`, as lists of the positions
    // of those lists in ascending order.
    static Lists inverted(const Lists& lists, std::size_t item_count) {
        Lists out;
        out.start.assign(item_count + 1, 0);
        for (const std::uint32_t v : lists.items) ++out.start[v + 1];
        for (std::size_t v = 0; v < item_count; ++v) out.start[v + 1] += out.start[v];
        out.items.resize(lists.items.size());
        std::vector<std::uint32_t> fill(out.start.begin(), out.start.end() - 1);
        for (std::size_t i = 0; i + 1 < lists.start.size(); ++i)
            for (const std::uint32_t v : lists[i]) out.items[fill[v]++] = static_cast<std::uint32_t>(i);
        return out;
    }
};

// Score, links and strongest connections of one entry from its partners'
// strengths (partner position, strength).
HubEntry hub_of(const Prepared& p, std::size_t x, std::vector<std::pair<std::size_t, long long>>& partners) {
    HubEntry h;
    h.entry = {p.entries[x].uid, p.entries[x].name};
    for (const auto& [y, s] : partners) h.score += s;
    h.links = static_cast<long long>(partners.size());
    const auto stronger = [&](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        return p.uid_rank[a.first] < p.uid_rank[b.first];
    };
    const std::size_t top = std::min(HUB_STRONGEST, partners.size());
    std::partial_sort(partners.begin(), partners.begin() + static_cast<std::ptrdiff_t>(top), partners.end(),
                      stronger);
    for (std::size_t i = 0; i < top; ++i)
        h.strongest.push_back({p.entries[partners[i].first].uid, p.entries[partners[i].first].name});
    return h;
}

void finish(const Prepared& p, std::vector<HubEntry>& hubs, long long twice_pairs, RelationshipMap& out) {
    out.total = p.entries.size();
    out.total_connections = twice_pairs / 2;
    for (std::size_t i = 0; i < hubs.size(); ++i) {
        if (hubs[i].score > 0) {
            ++out.connected;
            out.ranking.push_back(std::move(hubs[i]));
        } else {
            out.isolated.push_back(hubs[i].entry);
        }
    }
    std::stable_sort(out.ranking.begin(), out.ranking.end(),
                     [](const HubEntry& a, const HubEntry& b) { return a.score > b.score; });
}

void sort_edges(const Prepared& p, RelationshipMap& out, std::size_t edge_limit) {
    std::unordered_map<Uid, std::size_t> rank;
    for (std::size_t i = 0; i < p.entries.size(); ++i) rank[p.entries[i].uid] = p.uid_rank[i];
    std::sort(out.edges.begin(), out.edges.end(), [&](const RelationshipEdge& a, const RelationshipEdge& b) {
        if (rank[a.a] != rank[b.a]) return rank[a.a] < rank[b.a];
        return rank[a.b] < rank[b.b];
    });
    if (out.edges.size() > edge_limit) {
        out.edges.resize(edge_limit);
        out.edges_complete = false;
    }
}

}  // namespace

RelationshipMap map_relationships(const Lorebook& book, std::size_t edge_limit) {
    const Prepared p = prepare(book);
    const std::size_t n = p.entries.size();

    // Keys: ids, the entries that hold each, and which are long enough to be
    // looked for in contents. Names: entries grouped by equal lower-case name.
    std::unordered_map<std::string, std::size_t> key_id;
    std::vector<std::vector<std::size_t>> key_holders;
    std::vector<std::vector<std::size_t>> entry_key_ids(n);
    for (std::size_t i = 0; i < n; ++i)
        for (const auto& k : p.keys[i]) {
            auto [it, added] = key_id.emplace(k, key_holders.size());
            if (added) key_holders.emplace_back();
            key_holders[it->second].push_back(i);
            entry_key_ids[i].push_back(it->second);
        }
    std::unordered_map<std::string, std::size_t> name_id;
    std::vector<std::vector<std::size_t>> name_members;
    std::vector<std::size_t> entry_name(n, SIZE_MAX);
    for (std::size_t i = 0; i < n; ++i) {
        if (!p.name_counts[i]) continue;
        auto [it, added] = name_id.emplace(p.name[i], name_members.size());
        if (added) name_members.emplace_back();
        name_members[it->second].push_back(i);
        entry_name[i] = it->second;
    }

    // One automaton over every counted name and every key of 3+ characters.
    TextScanner automaton;
    std::vector<std::size_t> pattern_name, pattern_key;
    const auto grow = [&](int id) {
        if (static_cast<std::size_t>(id) >= pattern_name.size()) {
            pattern_name.resize(static_cast<std::size_t>(id) + 1, SIZE_MAX);
            pattern_key.resize(static_cast<std::size_t>(id) + 1, SIZE_MAX);
        }
    };
    for (const auto& [name, id] : name_id) {
        const int pid = automaton.add(name);
        grow(pid);
        pattern_name[static_cast<std::size_t>(pid)] = id;
    }
    std::vector<bool> key_searched(key_holders.size(), false);
    for (const auto& [key, id] : key_id) {
        if (codepoint_count(key) < 3) continue;
        const int pid = automaton.add(key);
        grow(pid);
        pattern_key[static_cast<std::size_t>(pid)] = id;
        key_searched[id] = true;
    }
    automaton.build();

    // What each content holds, and the reverse: which contents hold each.
    Lists names_in, keys_in;
    names_in.items.reserve(n * 4);
    keys_in.items.reserve(n * 16);
    std::vector<std::size_t> seen(pattern_name.size(), SIZE_MAX);
    for (std::size_t i = 0; i < n; ++i) {
        automaton.scan(p.content[i], [&](int pid, std::size_t) {
            const auto u = static_cast<std::size_t>(pid);
            if (seen[u] == i) return;
            seen[u] = i;
            if (pattern_name[u] != SIZE_MAX)
                names_in.items.push_back(static_cast<std::uint32_t>(pattern_name[u]));
            if (pattern_key[u] != SIZE_MAX)
                keys_in.items.push_back(static_cast<std::uint32_t>(pattern_key[u]));
        });
        names_in.close_list();
        keys_in.close_list();
    }
    const Lists contents_with_name = Lists::inverted(names_in, name_members.size());
    const Lists contents_with_key = Lists::inverted(keys_in, key_holders.size());
    Lists holders;
    for (const auto& h : key_holders) {
        for (const std::size_t y : h) holders.items.push_back(static_cast<std::uint32_t>(y));
        holders.close_list();
    }

    // Each entry's partners with their strengths, gathered from those lists.
    // Per other entry: its strength so far and the last entry whose
    // content-holds-a-key point each way it received, side by side.
    struct Tally {
        std::int32_t strength = 0;
        std::uint32_t out_mark = UINT32_MAX, in_mark = UINT32_MAX;
    };
    std::vector<Tally> tally(n);
    std::vector<std::uint32_t> touched;
    std::vector<std::pair<std::size_t, long long>> partners;
    std::vector<HubEntry> hubs;
    hubs.reserve(n);
    long long twice_pairs = 0;
    RelationshipMap out;
    for (std::size_t x = 0; x < n; ++x) {
        const auto me = static_cast<std::uint32_t>(x);
        const auto add = [&](std::uint32_t y, std::int32_t s) {
            if (y == me) return;
            if (tally[y].strength == 0) touched.push_back(y);
            tally[y].strength += s;
        };
        for (const std::size_t k : entry_key_ids[x])
            for (const std::uint32_t y : holders[k]) add(y, 2);
        for (const std::uint32_t g : names_in[x])
            for (const std::size_t y : name_members[g]) add(static_cast<std::uint32_t>(y), 3);
        if (entry_name[x] != SIZE_MAX)
            for (const std::uint32_t y : contents_with_name[entry_name[x]]) add(y, 3);
        for (const std::uint32_t k : keys_in[x])
            for (const std::uint32_t y : holders[k])
                if (y != me && tally[y].out_mark != me) {
                    tally[y].out_mark = me;
                    add(y, 1);
                }
        for (const std::size_t k : entry_key_ids[x]) {
            if (!key_searched[k]) continue;
            for (const std::uint32_t y : contents_with_key[k])
                if (y != me && tally[y].in_mark != me) {
                    tally[y].in_mark = me;
                    add(y, 1);
                }
        }
        partners.clear();
        for (const std::uint32_t y : touched) {
            const long long strength = tally[y].strength;
            partners.emplace_back(y, strength);
            if (out.edges.size() <= edge_limit && p.uid_rank[x] < p.uid_rank[y])
                out.edges.push_back({p.entries[x].uid, p.entries[y].uid, strength});
            tally[y].strength = 0;
        }
        touched.clear();
        twice_pairs += static_cast<long long>(partners.size());
        hubs.push_back(hub_of(p, x, partners));
    }
    finish(p, hubs, twice_pairs, out);
    sort_edges(p, out, edge_limit);
    return out;
}

RelationshipMap map_relationships_naive(const Lorebook& book, std::size_t edge_limit) {
    const Prepared p = prepare(book);
    const std::size_t n = p.entries.size();
    std::vector<std::vector<std::pair<std::size_t, long long>>> lists(n);
    const auto any_key_in = [&](std::size_t holder, std::size_t text) {
        for (const auto& k : p.keys[holder])
            if (codepoint_count(k) >= 3 && p.content[text].find(k) != std::string::npos) return true;
        return false;
    };
    RelationshipMap out;
    long long pairs = 0;
    for (std::size_t ra = 0; ra < n; ++ra) {
        const std::size_t a = p.by_uid[ra];
        for (std::size_t rb = ra + 1; rb < n; ++rb) {
            const std::size_t b = p.by_uid[rb];
            long long s = 0;
            for (const auto& k : p.keys[a])
                if (std::find(p.keys[b].begin(), p.keys[b].end(), k) != p.keys[b].end()) s += 2;
            if (p.name_counts[b] && p.content[a].find(p.name[b]) != std::string::npos) s += 3;
            if (p.name_counts[a] && p.content[b].find(p.name[a]) != std::string::npos) s += 3;
            if (any_key_in(a, b)) s += 1;
            if (any_key_in(b, a)) s += 1;
            if (s == 0) continue;
            ++pairs;
            lists[a].emplace_back(b, s);
            lists[b].emplace_back(a, s);
            if (out.edges.size() <= edge_limit) out.edges.push_back({p.entries[a].uid, p.entries[b].uid, s});
        }
    }
    std::vector<HubEntry> hubs;
    for (std::size_t x = 0; x < n; ++x) hubs.push_back(hub_of(p, x, lists[x]));
    finish(p, hubs, pairs * 2, out);
    sort_edges(p, out, edge_limit);
    return out;
}

std::string relationship_status(const RelationshipMap& map) {
    return "🕸️ " + std::to_string(map.total_connections) + " connections, " +
           std::to_string(map.isolated.size()) + " isolated entries";
}

RelationshipSummary summarize_relationships(const RelationshipMap& map) {
    RelationshipSummary s;
    s.total_connections = map.total_connections;
    s.connected = map.connected;
    s.total = map.total;
    s.hubs.assign(map.ranking.begin(), map.ranking.begin() + std::min(map.ranking.size(), SHOWN_HUBS));
    s.isolated.assign(map.isolated.begin(),
                      map.isolated.begin() + std::min(map.isolated.size(), SHOWN_ISOLATED));
    s.isolated_count = map.isolated.size();
    s.status = relationship_status(map);
    return s;
}

}  // namespace tw
