#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/simulate/key_automaton.h"

namespace tw {

// Finds every occurrence of many patterns in a text in one pass (an
// Aho-Corasick automaton over the bytes the patterns use). The states near
// the root, where a scan spends most of its time, get full transition rows,
// one lookup per text byte, kept small enough to stay in cache; deeper states
// keep only their trie edges and their failure link, a few bytes each, so
// the walk along a long name does not fetch a whole row per byte. Building
// needs memory in proportion to the trie alone (the rows are made for the
// shallow states only). Sets whose states times byte classes would pass
// TABLE_BUDGET fall back to the key automaton's hashed edges.
class TextScanner {
public:
    // Most states times byte classes a set may have for the table form.
    static constexpr std::size_t TABLE_BUDGET = std::size_t{16} << 20;
    // Most cells of full rows kept for the states nearest the root.
    static constexpr std::size_t SHALLOW_CELLS = std::size_t{1} << 18;

public:
    explicit TextScanner(std::size_t table_budget = TABLE_BUDGET, std::size_t shallow_cells = SHALLOW_CELLS)
        : _budget(table_budget), _shallow_cells(shallow_cells) {}

    // The pattern id of `pattern` (the same id for the same bytes); -1 for
    // an empty pattern. Not allowed after build().
    int add(std::string_view pattern);
    void build();
    std::size_t pattern_count() const { return _patterns.size(); }

    // Calls on_hit(pattern_id, end) for every occurrence, in text order.
    template <typename F>
    void scan(std::string_view text, F&& on_hit) const {
        if (!_dense) {
            _fallback.scan(text, [&](int id, std::size_t end) {
                on_hit(_fallback_ids[static_cast<std::size_t>(id)], end);
            });
            return;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        const auto classes = static_cast<std::uint32_t>(_class_count);
        const auto shallow = static_cast<std::uint32_t>(_shallow);
        // A transition is the next state shifted left by one, with the low
        // bit set when some pattern ends there.
        std::uint32_t state = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const std::uint8_t c = _class_of[bytes[i]];
            std::uint32_t next;
            for (;;) {
                if (state < shallow) {
                    next = _cells[state * classes + c];
                    break;
                }
                const Node* n = &_nodes[state - shallow];
                if ((n->first_class0 & 0xFF) == c) {
                    next = n->next0;
                    break;
                }
                if (_other_edge(n, c, next)) break;
                state = n->fail;
            }
            state = next >> 1;
            if ((next & 1) == 0) continue;
            std::int32_t n = _out[state] >= 0 ? static_cast<std::int32_t>(state) : _dict[state];
            while (n >= 0) {
                on_hit(_out[static_cast<std::size_t>(n)], i + 1);
                n = _dict[static_cast<std::size_t>(n)];
            }
        }
    }

private:
    // A state past the full rows, in 12 bytes: its failure link, its first
    // trie edge inline (class in the low byte of first_class0), the others in
    // _edges from first_class0 >> 8 up to where the next state's begin (a
    // last node closes the array).
    struct Node {
        std::uint32_t fail = 0;
        std::uint32_t next0 = 0;
        std::uint32_t first_class0 = NO_CLASS;
    };
    struct Edge {
        std::uint8_t cls;
        std::uint32_t next;
    };
    static constexpr std::uint8_t NO_CLASS = 255;  // no byte class is 255
    // Edges are counted in 24 bits: larger sets take the hashed form.
    static constexpr std::size_t MOST_STATES = std::size_t{1} << 24;

    bool _other_edge(const Node* n, std::uint8_t c, std::uint32_t& next) const {
        const std::uint32_t end = n[1].first_class0 >> 8;
        for (std::uint32_t e = n->first_class0 >> 8; e < end; ++e)
            if (_edges[e].cls == c) {
                next = _edges[e].next;
                return true;
            }
        return false;
    }

    std::size_t _budget;
    std::size_t _shallow_cells;
    std::vector<std::string> _patterns;
    std::unordered_map<std::string, int> _ids;
    bool _dense = false;
    std::size_t _class_count = 0;
    std::size_t _shallow = 0;  // states with full rows: the first ones breadth first
    std::uint8_t _class_of[256] = {};
    std::vector<std::uint32_t> _cells;
    std::vector<Node> _nodes;
    std::vector<Edge> _edges;
    std::vector<std::int32_t> _out;
    std::vector<std::int32_t> _dict;
    KeyAutomaton _fallback;
    std::vector<int> _fallback_ids;
};

}  // namespace tw
