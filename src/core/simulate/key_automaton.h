#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// An Aho-Corasick automaton over the UTF-8 bytes of many keys: one pass over a
// text reports every occurrence of every key, whatever the number of keys.
//
// Add the keys, call build(), then scan texts. Adding the same bytes twice
// gives the same pattern id. Texts must be valid UTF-8 for the matches to
// fall on character boundaries.
class KeyAutomaton {
public:
    KeyAutomaton();

    // The pattern id of `key` (a new one for bytes not added before); -1 for
    // an empty key. Not allowed after build().
    int add(std::string_view key);
    void build();
    // Adds distinct non-empty `keys`, given in ascending byte order, and
    // builds: key i gets pattern id i. Shared prefixes are laid down once and
    // nothing is looked up, so this is the quick way to index many keys.
    // Only on a fresh automaton.
    void build_sorted(const std::vector<std::string_view>& keys);

    std::size_t pattern_count() const { return _lengths.size(); }
    std::size_t pattern_length(int id) const { return _lengths[static_cast<std::size_t>(id)]; }
    bool empty() const { return _lengths.empty(); }

    // Calls on_hit(pattern_id, end) for every occurrence, `end` being the
    // byte offset just past it, in text order.
    template <typename F>
    void scan(std::string_view text, F&& on_hit) const {
        _scan(text, on_hit, [](unsigned char b) { return b; });
    }
    // The same over fold_case(text) for ASCII `text`, read in place: A-Z are
    // taken as a-z. Offsets are the same in both.
    template <typename F>
    void scan_ascii_folded(std::string_view text, F&& on_hit) const {
        _scan(text, on_hit,
              [](unsigned char b) { return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + 32) : b; });
    }

private:
    template <typename F, typename Map>
    void _scan(std::string_view text, F& on_hit, Map map) const {
        if (!_built) return;
        std::int32_t state = 0;
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        for (std::size_t i = 0; i < text.size(); ++i) {
            state = _next(state, map(bytes[i]));
            std::int32_t n = _nodes[static_cast<std::size_t>(state)].out >= 0
                                 ? state
                                 : _nodes[static_cast<std::size_t>(state)].dict;
            while (n >= 0) {
                const Node& node = _nodes[static_cast<std::size_t>(n)];
                on_hit(node.out, i + 1);
                n = node.dict;
            }
        }
    }

    // The trie is laid out breadth first with each node's children side by
    // side in ascending byte order: the children of node u are the nodes
    // _child_begin[u] to _child_begin[u + 1] - 1, their bytes in _bytes.
    struct Node {
        std::int32_t fail = 0;
        std::int32_t dict = -1;  // nearest node on the fail chain that ends a key
        std::int32_t out = -1;   // the key ending here
    };

    // The child of `node` by `byte`, or -1.
    std::int32_t _child(std::int32_t node, unsigned char byte) const {
        if (node == 0) return _root_children[byte];
        const auto u = static_cast<std::size_t>(node);
        const std::int32_t lo = _child_begin[u], hi = _child_begin[u + 1];
        const unsigned char* b = _bytes.data();
        if (hi - lo <= 8) {
            for (std::int32_t c = lo; c < hi; ++c)
                if (b[c] == byte) return c;
            return -1;
        }
        std::int32_t l = lo, h = hi;
        while (l < h) {
            const std::int32_t mid = l + (h - l) / 2;
            if (b[mid] < byte) l = mid + 1;
            else h = mid;
        }
        return l < hi && b[l] == byte ? l : -1;
    }

    std::int32_t _next(std::int32_t state, unsigned char byte) const {
        for (;;) {
            if (state < _dense_nodes) return _dense[static_cast<std::size_t>(state) * 256 + byte];
            const std::int32_t c = _child(state, byte);
            if (c >= 0) return c;
            state = _nodes[static_cast<std::size_t>(state)].fail;
        }
    }

    // Lays out the trie of `keys` (distinct, ascending) with key i ending
    // pattern ids[i], then links the fail chains.
    void _construct(const std::vector<std::string_view>& keys, const std::vector<std::int32_t>& ids);

    std::vector<Node> _nodes;
    std::vector<std::int32_t> _child_begin;    // by node, one past the last
    std::vector<unsigned char> _bytes;         // the byte leading to each node
    std::vector<std::int32_t> _root_children;  // 256 slots: the root's children by byte
    // The next state from the root and from each node one byte deep (nodes
    // 0 to _dense_nodes - 1, as the layout is breadth first), for every
    // byte, fail links followed: a text mostly walks these few nodes.
    std::vector<std::int32_t> _dense;
    std::int32_t _dense_nodes = 0;
    std::vector<std::uint32_t> _lengths;  // byte length of each pattern
    // Every key added so far, in one open-addressing table of (hash, pattern
    // id) over the bytes kept in _key_bytes: a repeated key costs one probe.
    int _find_key(std::string_view key, std::uint64_t hash, std::size_t& slot) const;
    void _grow_key_table();
    std::string _key_bytes;
    std::vector<std::uint32_t> _key_offsets;  // by pattern id, into _key_bytes
    struct KeySlot {
        std::uint64_t hash = 0;  // 0: empty
        std::int32_t id = -1;
    };
    std::vector<KeySlot> _key_slots;
    std::size_t _key_mask = 0;
    bool _built = false;
};

// Unicode case folding (full folding: "ß" becomes "ss"), with a fast path for
// ASCII. Invalid UTF-8 bytes become U+FFFD.
std::string fold_case(std::string_view text);
// The same, appended to `out`.
void fold_case_into(std::string& out, std::string_view text);

// True when the code point is part of a word: a letter, a mark, a number or
// a connector such as "_".
bool is_word_char(char32_t cp);

// Whether the bytes [start, end) of valid UTF-8 `text` stand as a whole word:
// no word character just before or just after.
bool is_whole_word_at(std::string_view text, std::size_t start, std::size_t end);

}  // namespace tw
