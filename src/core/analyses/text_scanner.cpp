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
    if (_class_count >= NO_CLASS || trie_bytes * _class_count > budget || trie_bytes >= MOST_STATES) {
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
    // The trie from the sorted patterns: each one shares the path of the one
    // before as far as their common prefix, so no edge is ever looked up. A
    // state's children are made in ascending class order; `made` keeps the
    // edges in the order they were made.
    struct TrieEdge {
        std::int32_t parent, child;
        std::uint8_t cls;
    };
    std::vector<TrieEdge> made;
    made.reserve(trie_bytes);
    std::vector<std::int32_t> out;
    out.reserve(trie_bytes);
    out.push_back(-1);
    std::vector<std::int32_t> path{0};  // the states along the pattern before
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const std::string& pat = *sorted[i];
        std::size_t common = 0;
        if (i > 0) {
            const std::string& before = *sorted[i - 1];
            while (common < before.size() && common < pat.size() && before[common] == pat[common]) ++common;
        }
        path.resize(common + 1);
        for (std::size_t k = common; k < pat.size(); ++k) {
            const auto child = static_cast<std::int32_t>(out.size());
            made.push_back({path.back(), child, _class_of[static_cast<unsigned char>(pat[k])]});
            out.push_back(-1);
            path.push_back(child);
        }
        out[static_cast<std::size_t>(path.back())] = static_cast<std::int32_t>(sorted[i] - _patterns.data());
    }
    const std::size_t states = out.size();
    // Each state's children side by side, in class order.
    std::vector<std::uint32_t> first_child(states + 1, 0);
    for (const auto& e : made) ++first_child[static_cast<std::size_t>(e.parent) + 1];
    for (std::size_t s = 0; s < states; ++s) first_child[s + 1] += first_child[s];
    std::vector<TrieEdge> children(made.size());
    {
        std::vector<std::uint32_t> fill(first_child.begin(), first_child.end() - 1);
        for (const auto& e : made) children[fill[static_cast<std::size_t>(e.parent)]++] = e;
    }
    made.clear();
    made.shrink_to_fit();

    // Breadth first: failure links, dictionary links and, for the first
    // _shallow states, their full transition rows (in old numbers).
    _shallow = std::clamp<std::size_t>(_shallow_cells / C, 1, states);
    std::vector<std::int32_t> fail(states, 0), dict(states, -1), order;
    std::vector<std::uint32_t> bfs(states, 0);
    order.reserve(states);
    order.push_back(0);
    std::vector<std::int32_t> rows(_shallow * C, 0);
    // The state after `f` on class `c`: its row when it has one, else its
    // child, else the same from its failure link.
    const auto delta = [&](std::int32_t f, std::uint8_t c) {
        for (;;) {
            const auto fs = static_cast<std::size_t>(f);
            if (bfs[fs] < _shallow) return rows[bfs[fs] * C + c];
            for (std::uint32_t e = first_child[fs]; e < first_child[fs + 1]; ++e)
                if (children[e].cls == c) return children[e].child;
            f = fail[fs];
        }
    };
    for (std::size_t head = 0; head < order.size(); ++head) {
        const std::int32_t s = order[head];
        const auto su = static_cast<std::size_t>(s);
        if (head < _shallow) {
            std::int32_t* row = &rows[head * C];
            if (s != 0) {
                const std::int32_t* from = &rows[bfs[static_cast<std::size_t>(fail[su])] * C];
                std::copy(from, from + C, row);
            }
            for (std::uint32_t e = first_child[su]; e < first_child[su + 1]; ++e)
                row[children[e].cls] = children[e].child;
        }
        for (std::uint32_t e = first_child[su]; e < first_child[su + 1]; ++e) {
            const auto t = static_cast<std::size_t>(children[e].child);
            const std::int32_t f = s == 0 ? 0 : delta(fail[su], children[e].cls);
            fail[t] = f;
            const auto fu = static_cast<std::size_t>(f);
            dict[t] = out[fu] >= 0 ? f : dict[fu];
            bfs[t] = static_cast<std::uint32_t>(order.size());
            order.push_back(children[e].child);
        }
    }

    // New numbers: the first states breadth first keep full rows; the rest
    // follow in trie order, so a pattern's states sit side by side.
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
    for (std::size_t i = 0; i < _shallow * C; ++i) _cells[i] = transition(rows[i]);
    // Deeper states: the first edge inline, the others in _edges.
    _nodes.assign(states - _shallow + 1, Node{});
    _edges.clear();
    for (std::size_t i = _shallow; i < states; ++i) {
        const auto old = static_cast<std::size_t>(old_of[i]);
        Node& n = _nodes[i - _shallow];
        n.fail = static_cast<std::uint32_t>(number[static_cast<std::size_t>(fail[old])]);
        const std::uint32_t b = first_child[old], e = first_child[old + 1];
        const auto first = static_cast<std::uint32_t>(_edges.size()) << 8;
        if (b == e) {
            n.first_class0 = first | NO_CLASS;
            continue;
        }
        n.first_class0 = first | children[b].cls;
        n.next0 = transition(children[b].child);
        for (std::uint32_t k = b + 1; k < e; ++k)
            _edges.push_back({children[k].cls, transition(children[k].child)});
    }
    _nodes.back().first_class0 = static_cast<std::uint32_t>(_edges.size()) << 8 | NO_CLASS;
}

}  // namespace tw
