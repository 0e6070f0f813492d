/*
 * Scores how closely lorebook entries are tied: 2 for each shared key, 3 for each direction in
 * which a content holds the other's name, and 1 for each direction in which a content holds a key
 * of the other. map_relationships scans each content once with an automaton, inverts the hits and
 * gathers every entry's partners from the lists, long lists as bit sets and short ones item by
 * item. map_relationships_naive scores each pair directly. Both end in hub_of, finish and
 * sort_edges, so ranking, isolated entries and edge order follow the same rules.
 */
#include "core/analyses/relationships.h"

#include <algorithm>
#include <bit>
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
    std::vector<std::string> content;            // lower case, when asked for
    std::vector<std::vector<std::string>> keys;  // lower case, distinct, none blank
    std::vector<std::size_t> by_uid;             // positions in ascending uid order
    std::vector<std::size_t> uid_rank;           // position -> rank in by_uid
};

// Lowers names and keys once for all later comparisons. Contents are lowered here only on request,
// since map_relationships lowers them one at a time while scanning.
Prepared prepare(const Lorebook& book, bool lower_contents) {
    Prepared p;
    p.entries = analysis_entries(book, false);
    const std::size_t n = p.entries.size();
    p.name.resize(n);
    p.name_counts.resize(n);
    p.keys.resize(n);
    if (lower_contents) {
        const std::vector<std::string_view> contents = analysis_contents(book);
        p.content.resize(n);
        for (std::size_t i = 0; i < n; ++i) p.content[i] = utf8_lower(contents[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const AnalysisEntry& e = p.entries[i];
        p.name[i] = utf8_lower(e.comment);
        // Measured in code points, not bytes: two accented letters may take four bytes and are
        // still too short.
        p.name_counts[i] = codepoint_count(p.name[i]) >= 3;
        std::unordered_set<std::string> seen;
        for (const auto& k : e.keys) {
            // Trimming serves the blank test only. The key keeps its spaces, so " elf" and "elf"
            // remain different keys.
            if (trim(k).empty()) continue;
            std::string lower = utf8_lower(k);
            if (seen.insert(lower).second) p.keys[i].push_back(std::move(lower));
        }
    }
    p.by_uid.resize(n);
    std::iota(p.by_uid.begin(), p.by_uid.end(), std::size_t{0});
    std::sort(p.by_uid.begin(), p.by_uid.end(),
              [&](std::size_t a, std::size_t b) { return p.entries[a].uid < p.entries[b].uid; });
    // The inverse of by_uid. For uids 7, 3, 5 by_uid is 1, 2, 0 and uid_rank is 2, 0, 1.
    p.uid_rank.resize(n);
    for (std::size_t r = 0; r < n; ++r) p.uid_rank[p.by_uid[r]] = r;
    return p;
}

// Many lists in one array, for the hot loops: list i is
// items[start[i] .. start[i + 1]).
struct Lists {
    // The leading 0 opens list 0, so there is always one more start than there are closed lists.
    std::vector<std::uint32_t> start{0};
    std::vector<std::uint32_t> items;

    // Points into `items`, so it holds only until items are added.
    struct Range {
        const std::uint32_t* b;
        const std::uint32_t* e;
        const std::uint32_t* begin() const { return b; }
        const std::uint32_t* end() const { return e; }
    };
    Range operator[](std::size_t i) const { return {items.data() + start[i], items.data() + start[i + 1]}; }
    // Everything pushed since the last call becomes the next list, even if that is nothing. It
    // must be called once per position, or the later list numbers slip.
    void close_list() { start.push_back(static_cast<std::uint32_t>(items.size())); }

    // The lists that hold each item of `lists`, as lists of the positions
    // of those lists in ascending order.
    static Lists inverted(const Lists& lists, std::size_t item_count) {
        Lists out;
        out.start.assign(item_count + 1, 0);
        // A counting sort: sizes first, then running sums, then the filling. The lists [0, 2] and
        // [2] over 3 items give the starts 0, 1, 1, 3 and the items 0, 0, 1, so item 2 is held by
        // lists 0 and 1.
        for (const std::uint32_t v : lists.items) ++out.start[v + 1];
        for (std::size_t v = 0; v < item_count; ++v) out.start[v + 1] += out.start[v];
        out.items.resize(lists.items.size());
        // The next free slot of each output list. Lists are visited in ascending order, which is
        // what leaves each output list sorted.
        std::vector<std::uint32_t> fill(out.start.begin(), out.start.end() - 1);
        for (std::size_t i = 0; i + 1 < lists.start.size(); ++i)
            for (const std::uint32_t v : lists[i]) out.items[fill[v]++] = static_cast<std::uint32_t>(i);
        return out;
    }
};

// Bit sets over the entries in uid order, side by side in one array.
class BitSets {
public:
    // Rounds up to whole words: 70 bits take 2.
    explicit BitSets(std::size_t bits) : _words((bits + 63) / 64) {}
    std::size_t words() const { return _words; }
    // Appends an all-clear set and returns its id. The array may move, so a row pointer must not
    // be kept across this call. The division needs a width above zero, which holds because without
    // entries there are no lists to make sets for.
    std::int32_t add() {
        _bits.resize(_bits.size() + _words, 0);
        return static_cast<std::int32_t>(_bits.size() / _words - 1);
    }
    void set(std::int32_t id, std::size_t bit) { row(id)[bit / 64] |= std::uint64_t{1} << (bit % 64); }
    std::uint64_t* row(std::int32_t id) { return _bits.data() + static_cast<std::size_t>(id) * _words; }
    const std::uint64_t* row(std::int32_t id) const {
        return _bits.data() + static_cast<std::size_t>(id) * _words;
    }

private:
    std::size_t _words;
    std::vector<std::uint64_t> _bits;
};

// One entry's strengths from the bit-set lists: each list that adds its
// weight to every member, and the two one-point unions (a key of the other
// in this content, a key of this in the other's content). The sums are kept
// in bit slices (bit l of every entry's sum in slice l), so adding a list,
// totalling and finding the strongest all go 64 entries at a time.
class DenseTally {
public:
    // Keeps a reference to the sets, which must outlive it. Calls for one entry run in the order
    // start, add and add_to_union, finish_lists, then the readers. When finish_lists returns false
    // the slices are left from an earlier entry, and of the readers only in_union allows for that.
    explicit DenseTally(const BitSets& sets) : _sets(sets), _w(sets.words()) {
        _unions[0].assign(_w, 0);
        _unions[1].assign(_w, 0);
        _marked.assign(_w, 0);
    }

    // Starts the entry of uid rank `self` (never its own partner).
    void start(std::size_t self) {
        _self = self;
        // Marks are not cleared here: whoever set them has to take them back before the next
        // entry.
        _adds.clear();
        _union_lists[0].clear();
        _union_lists[1].clear();
    }
    void add(std::int32_t set, int weight) { _adds.emplace_back(set, weight); }
    void add_to_union(int which, std::int32_t set) { _union_lists[which].push_back(set); }

    // Sums the lists given; false when there were none.
    bool finish_lists() {
        _active = !_adds.empty() || !_union_lists[0].empty() || !_union_lists[1].empty();
        if (!_active) return false;
        long long most = 0;
        for (const auto& [set, weight] : _adds) most += weight;
        for (int u = 0; u < 2; ++u) {
            std::fill(_unions[u].begin(), _unions[u].end(), 0);
            _has_union[u] = !_union_lists[u].empty();
            for (const std::int32_t set : _union_lists[u]) {
                const std::uint64_t* r = _sets.row(set);
                // OR instead of adding: an entry reached through several keys still gets one point
                // for this direction.
                for (std::size_t i = 0; i < _w; ++i) _unions[u][i] |= r[i];
            }
            if (_has_union[u]) ++most;
        }
        // Enough slices for the largest possible sum, so no carry is lost at the top. Weights 3, 3
        // and 2 make at most 8, which needs 4 slices.
        _levels = 1;
        while ((most >> _levels) != 0) ++_levels;
        _slices.assign(_levels * _w, 0);
        for (const auto& [set, weight] : _adds) _add_bits(_sets.row(set), weight);
        for (int u = 0; u < 2; ++u)
            if (_has_union[u]) _add_bits(_unions[u].data(), 1);
        // An entry is in the sets of its own keys, so its bit is cleared from each slice before
        // anything is read.
        const std::uint64_t keep = ~(std::uint64_t{1} << (_self % 64));
        for (std::size_t l = 0; l < _levels; ++l) _slices[l * _w + _self / 64] &= keep;
        return true;
    }

    bool in_union(int which, std::size_t rank) const {
        return _active && _has_union[which] && ((_unions[which][rank / 64] >> (rank % 64)) & 1);
    }
    // Reads one entry's sum across the slices: a strength of 5 has its bit set in slices 0 and 2.
    long long value(std::size_t rank) const {
        long long v = 0;
        for (std::size_t l = 0; l < _levels; ++l)
            v |= static_cast<long long>((_slices[l * _w + rank / 64] >> (rank % 64)) & 1) << l;
        return v;
    }
    // The sum of every entry's strength, and the entries with any.
    long long score() const {
        // Each bit in slice l is worth 2^l, so counting bits replaces a walk over the entries.
        // Strengths 3 and 2 put one bit in slice 0 and two in slice 1: 1 + 4 = 5.
        long long total = 0;
        for (std::size_t l = 0; l < _levels; ++l) {
            long long ones = 0;
            for (std::size_t i = 0; i < _w; ++i) ones += std::popcount(_slices[l * _w + i]);
            total += ones << l;
        }
        return total;
    }
    long long links() const {
        long long count = 0;
        for (std::size_t i = 0; i < _w; ++i) count += std::popcount(_any(i));
        return count;
    }

    // Marked entries (those also counted one by one) are left out below.
    void mark(std::size_t rank) { _marked[rank / 64] |= std::uint64_t{1} << (rank % 64); }
    void unmark(std::size_t rank) { _marked[rank / 64] &= ~(std::uint64_t{1} << (rank % 64)); }

    // The `count` strongest unmarked entries, equal strengths by uid:
    // on_entry(rank, strength).
    template <typename F>
    void best_unmarked(std::size_t count, F&& on_entry) {
        _left.resize(_w);
        for (std::size_t i = 0; i < _w; ++i) _left[i] = _any(i) & ~_marked[i];
        _best.resize(_w);
        while (count > 0) {
            // Narrow the candidates slice by slice from the highest bit.
            _best = _left;
            long long v = 0;
            // Where some candidate has the bit, those without it drop out; where none has, all
            // stay. Of the strengths 5, 4 and 2, slice 2 keeps 5 and 4, slice 1 changes nothing
            // and slice 0 leaves 5.
            for (std::size_t l = _levels; l-- > 0;) {
                bool some = false;
                for (std::size_t i = 0; i < _w && !some; ++i) some = (_best[i] & _slices[l * _w + i]) != 0;
                if (!some) continue;
                v |= 1LL << l;
                for (std::size_t i = 0; i < _w; ++i) _best[i] &= _slices[l * _w + i];
            }
            // Every candidate has a sum above zero, so a zero here means that none are left.
            if (v == 0) return;
            // All that remain in _best have the strength v, and going up through the bits yields
            // them in uid order. Each one taken leaves _left, so the next round finds the next
            // lower strength.
            for (std::size_t i = 0; i < _w && count > 0; ++i)
                for (std::uint64_t word = _best[i]; word != 0 && count > 0; word &= word - 1) {
                    const auto bit = static_cast<std::size_t>(std::countr_zero(word));
                    _left[i] &= ~(std::uint64_t{1} << bit);
                    on_entry(i * 64 + bit, v);
                    --count;
                }
        }
    }

    // Every unmarked entry of uid rank above `rank`, in uid order, while
    // on_entry(rank, strength) says to go on.
    template <typename F>
    void unmarked_after(std::size_t rank, F&& on_entry) const {
        for (std::size_t i = (rank + 1) / 64; i < _w; ++i) {
            std::uint64_t word = _any(i) & ~_marked[i];
            // Cuts off the ranks up to `rank` in the first word only. For rank 63 the walk starts
            // at word 1 with nothing cut.
            if (i == (rank + 1) / 64) word &= ~std::uint64_t{0} << ((rank + 1) % 64);
            for (; word != 0; word &= word - 1) {
                const std::size_t r = i * 64 + static_cast<std::size_t>(std::countr_zero(word));
                // The callback's false ends the whole walk, not just this word.
                if (!on_entry(r, value(r))) return;
            }
        }
    }

private:
    std::uint64_t _any(std::size_t i) const {
        std::uint64_t a = 0;
        for (std::size_t l = 0; l < _levels; ++l) a |= _slices[l * _w + i];
        return a;
    }
    // Adds `weight` to the sum of every entry in `bits`.
    void _add_bits(const std::uint64_t* bits, int weight) {
        // A ripple-carry adder working on 64 entries at once: XOR gives the new slice, AND the
        // carry into the next. Each set bit of the weight is added at its own slice. An entry at 1
        // that gets 3 goes to 2 by the first bit and to 4 by the second.
        for (std::size_t l0 = 0; l0 < _levels; ++l0) {
            if (((weight >> l0) & 1) == 0) continue;
            for (std::size_t i = 0; i < _w; ++i) {
                std::uint64_t carry = bits[i];
                for (std::size_t l = l0; carry != 0 && l < _levels; ++l) {
                    std::uint64_t& slice = _slices[l * _w + i];
                    const std::uint64_t next = slice & carry;
                    slice ^= carry;
                    carry = next;
                }
            }
        }
    }

    const BitSets& _sets;
    std::size_t _w;
    std::size_t _self = 0;
    bool _active = false;
    std::vector<std::pair<std::int32_t, int>> _adds;
    std::vector<std::int32_t> _union_lists[2];
    std::vector<std::uint64_t> _unions[2];
    bool _has_union[2] = {false, false};
    std::size_t _levels = 1;
    // Slice l takes the _w words from l * _w on; the array is sized anew for each entry that has
    // bit-set lists.
    std::vector<std::uint64_t> _slices;
    std::vector<std::uint64_t> _marked, _left, _best;
};

// Score, links and strongest connections of one entry from its partners'
// strengths (partner position, strength).
HubEntry hub_of(const Prepared& p, std::size_t x, std::vector<std::pair<std::size_t, long long>>& partners) {
    HubEntry h;
    h.entry = {p.entries[x].uid, p.entries[x].name};
    // These two values are final only when `partners` is complete. map_relationships may pass a
    // shortened list and then overwrites both.
    for (const auto& [y, s] : partners) h.score += s;
    h.links = static_cast<long long>(partners.size());
    const auto stronger = [&](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        return p.uid_rank[a.first] < p.uid_rank[b.first];
    };
    const std::size_t top = std::min(HUB_STRONGEST, partners.size());
    // Only the leading places are put in order, and the caller's list is left rearranged. Ties go
    // to the lower uid, which makes the choice the same on every run.
    std::partial_sort(partners.begin(), partners.begin() + static_cast<std::ptrdiff_t>(top), partners.end(),
                      stronger);
    for (std::size_t i = 0; i < top; ++i)
        h.strongest.push_back({p.entries[partners[i].first].uid, p.entries[partners[i].first].name});
    return h;
}

// Splits the hubs into ranked and isolated ones, moving the ranked out of `hubs`. The pair count
// arrives doubled, as each pair is seen from both of its ends.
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
    // Stable, so entries of equal score keep their lorebook order.
    std::stable_sort(out.ranking.begin(), out.ranking.end(),
                     [](const HubEntry& a, const HubEntry& b) { return a.score > b.score; });
}

// Both callers stop collecting once they hold one edge more than the limit. That surplus edge is
// the sign that the list was cut, so exactly edge_limit edges still count as complete.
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

// For each entry, gathers the others that have a tie to it, so the work follows the ties instead
// of all pairs. Every tie is met from both ends, and only the end with the lower uid records the
// edge. `dense_from` is the list length at which bit sets take over; 0 lets the size of the book
// decide.
RelationshipMap map_relationships(const Lorebook& book, std::size_t edge_limit, std::size_t dense_from) {
    const Prepared p = prepare(book, false);
    const std::size_t n = p.entries.size();

    // Keys: ids, the entries that hold each, and which are long enough to be
    // looked for in contents. Names: entries grouped by equal lower-case name.
    std::unordered_map<std::string, std::size_t> key_id;
    std::vector<std::vector<std::size_t>> key_holders;
    std::vector<std::vector<std::size_t>> entry_key_ids(n);
    for (std::size_t i = 0; i < n; ++i)
        for (const auto& k : p.keys[i]) {
            // The current size is the id a new key gets, and the emplace_back that follows keeps
            // ids equal to indexes into key_holders.
            auto [it, added] = key_id.emplace(k, key_holders.size());
            if (added) key_holders.emplace_back();
            key_holders[it->second].push_back(i);
            entry_key_ids[i].push_back(it->second);
        }
    std::unordered_map<std::string, std::size_t> name_id;
    std::vector<std::vector<std::size_t>> name_members;
    std::vector<std::size_t> entry_name(n, SIZE_MAX);
    for (std::size_t i = 0; i < n; ++i) {
        // Entries with too short a name keep SIZE_MAX in entry_name and are skipped wherever names
        // are matched.
        if (!p.name_counts[i]) continue;
        auto [it, added] = name_id.emplace(p.name[i], name_members.size());
        if (added) name_members.emplace_back();
        name_members[it->second].push_back(i);
        entry_name[i] = it->second;
    }

    // One automaton over every counted name and every key of 3+ characters.
    TextScanner automaton;
    std::vector<std::size_t> pattern_name, pattern_key;
    // Two tables by pattern id, so one id can stand for a name and a key at once. SIZE_MAX marks
    // the kind a pattern is not.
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
        // Shorter keys still earn their 2 points when shared; they are just not looked for in
        // contents.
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
    // The last content each pattern was found in. Repeated hits in one content thus count once,
    // and the table needs no clearing between contents.
    std::vector<std::size_t> seen(pattern_name.size(), SIZE_MAX);
    const std::vector<std::string_view> contents = analysis_contents(book);
    for (std::size_t i = 0; i < n; ++i) {
        automaton.scan(utf8_lower(contents[i]), [&](int pid, std::size_t) {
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

    // Lists long enough to cost more entry by entry than as bit sets also
    // get a bit set (bits in uid order): on a lorebook where thousands of
    // entries share one key, an entry's partners are then counted and
    // ranked word by word instead of one by one.
    const std::size_t big = dense_from ? dense_from : std::max<std::size_t>(1024, n / 16);
    BitSets sets(n);
    const auto sets_for = [&](const Lists& lists, std::size_t count) {
        // An id of -1 means the list stays a plain one. The loops below test it to send each list
        // down exactly one of the two ways, or its points would count twice.
        std::vector<std::int32_t> id(count, -1);
        for (std::size_t i = 0; i < count; ++i) {
            const auto list = lists[i];
            if (static_cast<std::size_t>(list.end() - list.begin()) < big) continue;
            id[i] = sets.add();
            // Bits stand at uid ranks, not positions, which lets DenseTally settle ties by bit
            // order. Results must go back through by_uid.
            for (const std::uint32_t y : list) sets.set(id[i], p.uid_rank[y]);
        }
        return id;
    };
    Lists members;
    for (const auto& m : name_members) {
        for (const std::size_t y : m) members.items.push_back(static_cast<std::uint32_t>(y));
        members.close_list();
    }
    const std::vector<std::int32_t> holder_set = sets_for(holders, key_holders.size());
    const std::vector<std::int32_t> member_set = sets_for(members, name_members.size());
    const std::vector<std::int32_t> named_set = sets_for(contents_with_name, name_members.size());
    const std::vector<std::int32_t> keyed_set = sets_for(contents_with_key, key_holders.size());

    // Each entry's partners with their strengths, gathered from those lists.
    // Per other entry: its strength so far and the last entry whose
    // content-holds-a-key point each way it received, side by side.
    struct Tally {
        // Zero also means that the entry is not yet in `touched`, so the weights must be positive
        // and the value must be reset after each x.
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
    DenseTally dense(sets);
    for (std::size_t x = 0; x < n; ++x) {
        const auto me = static_cast<std::uint32_t>(x);
        dense.start(p.uid_rank[x]);
        for (const std::size_t k : entry_key_ids[x]) {
            if (holder_set[k] >= 0) dense.add(holder_set[k], 2);
            // Union 1 collects the entries whose content holds a key of x, union 0 those with a
            // key that x's content holds.
            if (key_searched[k] && keyed_set[k] >= 0) dense.add_to_union(1, keyed_set[k]);
        }
        for (const std::uint32_t g : names_in[x])
            if (member_set[g] >= 0) dense.add(member_set[g], 3);
        if (entry_name[x] != SIZE_MAX && named_set[entry_name[x]] >= 0)
            dense.add(named_set[entry_name[x]], 3);
        for (const std::uint32_t k : keys_in[x])
            if (holder_set[k] >= 0) dense.add_to_union(0, holder_set[k]);
        const bool any_dense = dense.finish_lists();

        const auto add = [&](std::uint32_t y, std::int32_t s) {
            // x appears in its own lists and, if its content holds its own name or key, in those
            // as well.
            if (y == me) return;
            if (tally[y].strength == 0) touched.push_back(y);
            tally[y].strength += s;
        };
        for (const std::size_t k : entry_key_ids[x])
            if (holder_set[k] < 0)
                for (const std::uint32_t y : holders[k]) add(y, 2);
        for (const std::uint32_t g : names_in[x])
            if (member_set[g] < 0)
                for (const std::uint32_t y : members[g]) add(y, 3);
        if (entry_name[x] != SIZE_MAX && named_set[entry_name[x]] < 0)
            for (const std::uint32_t y : contents_with_name[entry_name[x]]) add(y, 3);
        // A point each way counts once, also when a bit set gives it.
        for (const std::uint32_t k : keys_in[x]) {
            if (holder_set[k] >= 0) continue;
            for (const std::uint32_t y : holders[k])
                if (y != me && tally[y].out_mark != me) {
                    // Storing x instead of a flag saves clearing the marks, since no later round
                    // has the same x.
                    tally[y].out_mark = me;
                    if (!dense.in_union(0, p.uid_rank[y])) add(y, 1);
                }
        }
        for (const std::size_t k : entry_key_ids[x]) {
            if (!key_searched[k] || keyed_set[k] >= 0) continue;
            for (const std::uint32_t y : contents_with_key[k])
                if (y != me && tally[y].in_mark != me) {
                    tally[y].in_mark = me;
                    if (!dense.in_union(1, p.uid_rank[y])) add(y, 1);
                }
        }
        partners.clear();
        long long score = 0, links = 0;
        if (any_dense) {
            // The totals over all bit sets, including partners that also appear in `touched`. The
            // loop below therefore adds only the strength gained from plain lists.
            score = dense.score();
            links = dense.links();
        }
        for (const std::uint32_t y : touched) {
            long long strength = tally[y].strength;
            score += strength;
            if (any_dense) {
                // A partner with bit-set strength is already in dense.links(). Say y shares a key
                // in a long list and has its name in x's content through a short one: 2 points are
                // in the score already, 3 are added here, and y is one link of strength 5.
                const long long extra = dense.value(p.uid_rank[y]);
                if (extra == 0) ++links;
                strength += extra;
                // This partner is now complete, so the two walks over the bit sets below must pass
                // it by.
                dense.mark(p.uid_rank[y]);
            } else {
                ++links;
            }
            partners.emplace_back(y, strength);
            // "<=" lets one edge past the limit, which sort_edges needs to notice the cut.
            if (out.edges.size() <= edge_limit && p.uid_rank[x] < p.uid_rank[y])
                out.edges.push_back({p.entries[x].uid, p.entries[y].uid, strength});
            tally[y].strength = 0;
        }
        if (any_dense) {
            // The partners only the bit sets give: the three best for the
            // hub line, and the connections while the edges are wanted.
            dense.best_unmarked(HUB_STRONGEST, [&](std::size_t rank, long long v) {
                partners.emplace_back(p.by_uid[rank], v);
            });
            if (out.edges.size() <= edge_limit)
                dense.unmarked_after(p.uid_rank[x], [&](std::size_t rank, long long v) {
                    out.edges.push_back({p.entries[x].uid, p.entries[p.by_uid[rank]].uid, v});
                    return out.edges.size() <= edge_limit;
                });
            // Takes back just the marks set above, which is cheaper than clearing them all. It has
            // to come before `touched` is emptied.
            for (const std::uint32_t y : touched) dense.unmark(p.uid_rank[y]);
        }
        touched.clear();
        twice_pairs += links;
        HubEntry h = hub_of(p, x, partners);
        // `partners` may lack most of the bit-set partners, so the sums made by hub_of give way to
        // the full totals.
        h.score = score;
        h.links = links;
        hubs.push_back(std::move(h));
    }
    finish(p, hubs, twice_pairs, out);
    sort_edges(p, out, edge_limit);
    return out;
}

// Visits each pair once in uid order and enters its strength on both sides. It finds the same ties
// by plain searches, with a cost that grows with the square of the entry count.
RelationshipMap map_relationships_naive(const Lorebook& book, std::size_t edge_limit) {
    const Prepared p = prepare(book, true);
    const std::size_t n = p.entries.size();
    std::vector<std::vector<std::pair<std::size_t, long long>>> lists(n);
    // Stops at the first hit, because a direction earns one point however many keys match.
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
    // Pairs were counted once here, while finish expects them counted from both ends.
    finish(p, hubs, pairs * 2, out);
    sort_edges(p, out, edge_limit);
    return out;
}

std::string relationship_status(const RelationshipMap& map) {
    return "🕸️ " + std::to_string(map.total_connections) + " connections, " +
           std::to_string(map.isolated.size()) + " isolated entries";
}

// Copies only the head of the ranking and of the isolated entries for display. The counts and the
// status still describe the whole map, so they can exceed the lengths of the lists.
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
