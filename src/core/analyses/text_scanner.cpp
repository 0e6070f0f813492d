#include "core/analyses/text_scanner.h"

#include <algorithm>

namespace tw {

int TextScanner::add(std::string_view pattern) {
    if (pattern.empty()) return -1;
    auto [it, added] = _ids.emplace(std::string(pattern), static_cast<int>(_patterns.size()));
    if (added) _patterns.emplace_back(pattern);
    return it->second;
}

void TextScanner::build() {
    // Byte classes: one per byte some pattern uses, class 0 for the rest.
    for (const auto& p : _patterns)
        for (const char c : p) _class_of[static_cast<unsigned char>(c)] = 1;
    // The trie's size: in sorted order each pattern adds what it does not
    // share with the one before.
    std::vector<const std::string*> sorted;
    sorted.reserve(_patterns.size());
    for (const auto& p : _patterns) sorted.push_back(&p);
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string* a, const std::string* b) { return *a < *b; });
    std::size_t trie_bytes = 1;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        std::size_t common = 0;
        if (i > 0) {
            const std::string& a = *sorted[i - 1];
            const std::string& b = *sorted[i];
            while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
        }
        trie_bytes += sorted[i]->size() - common;
    }
    _class_count = 1;
    for (auto& c : _class_of) c = c ? static_cast<std::uint8_t>(_class_count++) : 0;
    // A transition holds its state shifted left by one in 32 bits.
    const std::size_t budget = std::min(_budget, std::size_t{1} << 31);
    if (_class_count >= NO_CLASS || trie_bytes * _class_count > budget) {
        _dense = false;
        for (const auto& p : _patterns) {
            const int id = _fallback.add(p);
            if (static_cast<std::size_t>(id) >= _fallback_ids.size())
                _fallback_ids.resize(static_cast<std::size_t>(id) + 1);
            _fallback_ids[static_cast<std::size_t>(id)] = static_cast<int>(&p - _patterns.data());
        }
        _fallback.build();
        return;
    }
    _dense = true;
    const std::size_t C = _class_count;
    // The trie in insertion order; -1 marks a missing edge.
    std::vector<std::int32_t> table;
    table.reserve(trie_bytes * C);
    std::vector<std::int32_t> out;
    out.reserve(trie_bytes);
    table.assign(C, -1);
    out.assign(1, -1);
    for (std::size_t id = 0; id < _patterns.size(); ++id) {
        std::int32_t s = 0;
        for (const char ch : _patterns[id]) {
            const std::size_t cell =
                static_cast<std::size_t>(s) * C + _class_of[static_cast<unsigned char>(ch)];
            if (table[cell] < 0) {
                const auto next = static_cast<std::int32_t>(out.size());
                table[cell] = next;
                table.resize(table.size() + C, -1);
                out.push_back(-1);
            }
            s = table[cell];
        }
        out[static_cast<std::size_t>(s)] = static_cast<std::int32_t>(id);
    }
    // Failure links breadth first, turning the trie into a full transition
    // table; `order` keeps the breadth-first order of the states and
    // `edges` the trie's own edges (parent, class, child) in that order.
    const std::size_t states = out.size();
    std::vector<std::int32_t> fail(states, 0), dict(states, -1);
    std::vector<std::int32_t> order;
    order.reserve(states);
    order.push_back(0);
    struct TrieEdge {
        std::int32_t parent, child;
        std::uint8_t cls;
    };
    std::vector<TrieEdge> trie_edges;
    trie_edges.reserve(states);
    for (std::size_t c = 0; c < C; ++c) {
        std::int32_t& t = table[c];
        if (t < 0) {
            t = 0;
        } else {
            order.push_back(t);
            trie_edges.push_back({0, t, static_cast<std::uint8_t>(c)});
        }
    }
    for (std::size_t head = 1; head < order.size(); ++head) {
        const std::int32_t s = order[head];
        const std::size_t row = static_cast<std::size_t>(s) * C;
        const std::size_t fail_row = static_cast<std::size_t>(fail[static_cast<std::size_t>(s)]) * C;
        for (std::size_t c = 0; c < C; ++c) {
            std::int32_t& t = table[row + c];
            if (t < 0) {
                t = table[fail_row + c];
            } else {
                const std::int32_t f = table[fail_row + c];
                fail[static_cast<std::size_t>(t)] = f;
                dict[static_cast<std::size_t>(t)] =
                    out[static_cast<std::size_t>(f)] >= 0 ? f : dict[static_cast<std::size_t>(f)];
                order.push_back(t);
                trie_edges.push_back({s, t, static_cast<std::uint8_t>(c)});
            }
        }
    }
    // New numbers: the first states breadth first keep full rows; the rest
    // follow in insertion order, so a pattern's states mostly sit side by
    // side.
    _shallow = std::clamp<std::size_t>(_shallow_cells / C, 1, states);
    std::vector<std::int32_t> number(states, -1), old_of(states);
    std::size_t next_number = 0;
    for (std::size_t i = 0; i < _shallow; ++i)
        number[static_cast<std::size_t>(order[i])] = static_cast<std::int32_t>(next_number++);
    for (std::size_t old = 0; old < states; ++old)
        if (number[old] < 0) number[old] = static_cast<std::int32_t>(next_number++);
    for (std::size_t old = 0; old < states; ++old)
        old_of[static_cast<std::size_t>(number[old])] = static_cast<std::int32_t>(old);
    _out.assign(states, -1);
    _dict.assign(states, -1);
    for (std::size_t i = 0; i < states; ++i) {
        const auto old = static_cast<std::size_t>(old_of[i]);
        _out[i] = out[old];
        _dict[i] = dict[old] < 0 ? -1 : number[static_cast<std::size_t>(dict[old])];
    }
    const auto transition = [&](std::int32_t old_target) {
        const auto t = static_cast<std::size_t>(number[static_cast<std::size_t>(old_target)]);
        return static_cast<std::uint32_t>(t << 1) | (_out[t] >= 0 || _dict[t] >= 0 ? 1u : 0u);
    };
    _cells.resize(_shallow * C);
    for (std::size_t i = 0; i < _shallow; ++i) {
        const std::size_t old_row = static_cast<std::size_t>(old_of[i]) * C;
        for (std::size_t c = 0; c < C; ++c) _cells[i * C + c] = transition(table[old_row + c]);
    }
    _nodes.assign(states - _shallow, Node{});
    for (std::size_t i = _shallow; i < states; ++i)
        _nodes[i - _shallow].fail = static_cast<std::uint32_t>(
            number[static_cast<std::size_t>(fail[static_cast<std::size_t>(old_of[i])])]);
    // The edges arrive grouped by parent: the first goes inline, the others
    // to _edges.
    for (std::size_t e = 0; e < trie_edges.size();) {
        const std::int32_t parent = trie_edges[e].parent;
        std::size_t end = e;
        while (end < trie_edges.size() && trie_edges[end].parent == parent) ++end;
        const auto p = static_cast<std::size_t>(number[static_cast<std::size_t>(parent)]);
        if (p >= _shallow) {
            Node& n = _nodes[p - _shallow];
            n.class0 = trie_edges[e].cls;
            n.next0 = transition(trie_edges[e].child);
            n.first = static_cast<std::uint32_t>(_edges.size());
            n.more = static_cast<std::uint8_t>(end - e - 1);
            for (std::size_t k = e + 1; k < end; ++k)
                _edges.push_back({trie_edges[k].cls, transition(trie_edges[k].child)});
        }
        e = end;
    }
}

}  // namespace tw
