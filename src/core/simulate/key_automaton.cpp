#include "core/simulate/key_automaton.h"

#include <algorithm>
#include <stdexcept>

#include <utf8proc.h>

#include "core/util/utf8.h"

namespace tw {

namespace {

std::uint64_t key_hash(std::string_view key) {
    std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a, then mixed
    for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 32;
    return h | 1;  // 0 marks an empty slot
}

}  // namespace

int KeyAutomaton::_find_key(std::string_view key, std::uint64_t hash, std::size_t& slot) const {
    for (slot = hash & _key_mask;; slot = (slot + 1) & _key_mask) {
        const KeySlot& k = _key_slots[slot];
        if (k.hash == 0) return -1;
        if (k.hash != hash) continue;
        const std::int32_t id = k.id;
        const auto i = static_cast<std::size_t>(id);
        if (_lengths[i] == key.size() && _key_bytes.compare(_key_offsets[i], key.size(), key) == 0) return id;
    }
}

void KeyAutomaton::_grow_key_table() {
    const std::size_t size = _key_slots.empty() ? 1024 : _key_slots.size() * 2;
    std::vector<KeySlot> old(size);
    old.swap(_key_slots);
    _key_mask = size - 1;
    for (const KeySlot& k : old) {
        if (k.hash == 0) continue;
        std::size_t slot = k.hash & _key_mask;
        while (_key_slots[slot].hash != 0) slot = (slot + 1) & _key_mask;
        _key_slots[slot] = k;
    }
}

KeyAutomaton::KeyAutomaton()
    : _nodes(1),
      _root_children(256, -1),
      _edges(1024),
      _edge_mask(1023) {}

void KeyAutomaton::_add_edge(std::int32_t node, unsigned char byte, std::int32_t target) {
    if ((_edge_count + 1) * 2 > _edges.size()) {
        // Grow to keep the table at most half full.
        std::vector<Edge> old(_edges.size() * 2);
        old.swap(_edges);
        _edge_mask = _edges.size() - 1;
        for (const Edge& e : old) {
            if (e.key == EMPTY_EDGE) continue;
            std::size_t slot = _hash_slot(e.key);
            while (_edges[slot].key != EMPTY_EDGE) slot = (slot + 1) & _edge_mask;
            _edges[slot] = e;
        }
    }
    const std::uint64_t key = (static_cast<std::uint64_t>(node) << 8) | byte;
    std::size_t slot = _hash_slot(key);
    while (_edges[slot].key != EMPTY_EDGE) slot = (slot + 1) & _edge_mask;
    _edges[slot] = Edge{key, target};
    ++_edge_count;
}

int KeyAutomaton::add(std::string_view key) {
    if (_built) throw std::logic_error("KeyAutomaton::add after build");
    if (key.empty()) return -1;
    if ((_lengths.size() + 1) * 2 > _key_slots.size()) _grow_key_table();
    const std::uint64_t hash = key_hash(key);
    std::size_t slot = 0;
    if (const int known = _find_key(key, hash, slot); known >= 0) return known;
    std::int32_t node = 0;
    for (const char ch : key) {
        const auto byte = static_cast<unsigned char>(ch);
        std::int32_t c = _child(node, byte);
        if (c < 0) {
            c = static_cast<std::int32_t>(_nodes.size());
            Node fresh;
            fresh.byte = byte;
            if (node == 0) {
                _root_children[byte] = c;
            } else {
                fresh.next_sibling = _nodes[static_cast<std::size_t>(node)].first_child;
                _nodes[static_cast<std::size_t>(node)].first_child = c;
                _add_edge(node, byte, c);
            }
            _nodes.push_back(fresh);
        }
        node = c;
    }
    Node& end = _nodes[static_cast<std::size_t>(node)];
    if (end.out < 0) {
        end.out = static_cast<std::int32_t>(_lengths.size());
        _lengths.push_back(static_cast<std::uint32_t>(key.size()));
    }
    // Bytes not seen before always end a new pattern, so _key_offsets stays
    // indexed by pattern id.
    _key_offsets.push_back(static_cast<std::uint32_t>(_key_bytes.size()));
    _key_bytes.append(key);
    _key_slots[slot] = KeySlot{hash, end.out};
    return end.out;
}

void KeyAutomaton::build_sorted(const std::vector<std::string_view>& keys) {
    if (_built || !_lengths.empty()) throw std::logic_error("KeyAutomaton::build_sorted on a used automaton");
    // Every node past the shared prefix with the key before is new.
    std::size_t node_count = 1, depth = 0;
    std::string_view previous;
    for (const std::string_view key : keys) {
        const std::size_t shared = static_cast<std::size_t>(
            std::mismatch(previous.begin(), previous.end(), key.begin(), key.end()).first - previous.begin());
        if (key.empty() || shared == key.size() || (shared < previous.size() && shared < key.size() &&
                                                   static_cast<unsigned char>(previous[shared]) >
                                                       static_cast<unsigned char>(key[shared])))
            throw std::logic_error("KeyAutomaton::build_sorted: keys not distinct and ascending");
        node_count += key.size() - shared;
        depth = std::max(depth, key.size());
        previous = key;
    }
    _nodes.reserve(node_count);
    _lengths.reserve(keys.size());
    std::size_t table = 1024;
    while (table < node_count * 2) table *= 2;
    _edges.assign(table, Edge{});
    _edge_mask = table - 1;
    _edge_count = 0;
    // The nodes along the key before: path[d] is the node at depth d.
    std::vector<std::int32_t> path(depth + 1, 0);
    previous = {};
    for (const std::string_view key : keys) {
        std::size_t d = static_cast<std::size_t>(
            std::mismatch(previous.begin(), previous.end(), key.begin(), key.end()).first - previous.begin());
        for (; d < key.size(); ++d) {
            const auto byte = static_cast<unsigned char>(key[d]);
            const std::int32_t parent = path[d];
            const auto c = static_cast<std::int32_t>(_nodes.size());
            Node fresh;
            fresh.byte = byte;
            if (parent == 0) {
                _root_children[byte] = c;
            } else {
                fresh.next_sibling = _nodes[static_cast<std::size_t>(parent)].first_child;
                _nodes[static_cast<std::size_t>(parent)].first_child = c;
                _add_edge(parent, byte, c);
            }
            _nodes.push_back(fresh);
            path[d + 1] = c;
        }
        _nodes[static_cast<std::size_t>(path[key.size()])].out = static_cast<std::int32_t>(_lengths.size());
        _lengths.push_back(static_cast<std::uint32_t>(key.size()));
        previous = key;
    }
    build();
}

void KeyAutomaton::build() {
    if (_built) return;
    _built = true;
    // The keys are only needed while adding.
    std::string().swap(_key_bytes);
    std::vector<std::uint32_t>().swap(_key_offsets);
    std::vector<KeySlot>().swap(_key_slots);
    // Breadth first, so every node's fail target is finished before its children.
    std::vector<std::int32_t> queue;
    queue.reserve(_nodes.size());
    for (int b = 0; b < 256; ++b) {
        const std::int32_t c = _root_children[static_cast<std::size_t>(b)];
        if (c < 0) continue;
        _nodes[static_cast<std::size_t>(c)].fail = 0;
        queue.push_back(c);
    }
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::int32_t u = queue[head];
        for (std::int32_t v = _nodes[static_cast<std::size_t>(u)].first_child; v >= 0;
             v = _nodes[static_cast<std::size_t>(v)].next_sibling) {
            const unsigned char byte = _nodes[static_cast<std::size_t>(v)].byte;
            std::int32_t f = _nodes[static_cast<std::size_t>(u)].fail;
            std::int32_t target = -1;
            for (;;) {
                target = _child(f, byte);
                if (target >= 0 || f == 0) break;
                f = _nodes[static_cast<std::size_t>(f)].fail;
            }
            Node& node = _nodes[static_cast<std::size_t>(v)];
            node.fail = target >= 0 ? target : 0;
            const Node& fail_node = _nodes[static_cast<std::size_t>(node.fail)];
            node.dict = fail_node.out >= 0 ? node.fail : fail_node.dict;
            queue.push_back(v);
        }
    }
}

std::string fold_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    fold_case_into(out, text);
    return out;
}

void fold_case_into(std::string& out, std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32)
                                                     : static_cast<char>(byte));
            ++pos;
            continue;
        }
        const char32_t cp = decode_utf8(text, pos);
        utf8proc_int32_t folded[8];
        int last_boundclass = 0;
        const utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(cp), folded, 8,
                                                           UTF8PROC_CASEFOLD, &last_boundclass);
        if (n <= 0 || n > 8) {
            append_utf8(out, cp);
            continue;
        }
        for (utf8proc_ssize_t i = 0; i < n; ++i) append_utf8(out, static_cast<char32_t>(folded[i]));
    }
}

bool is_word_char(char32_t cp) {
    if (cp < 0x80)
        return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '_';
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_MC:
        case UTF8PROC_CATEGORY_ME:
        case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL:
        case UTF8PROC_CATEGORY_NO:
        case UTF8PROC_CATEGORY_PC: return true;
        default: return false;
    }
}

bool is_whole_word_at(std::string_view text, std::size_t start, std::size_t end) {
    if (start > 0) {
        std::size_t p = start - 1;
        while (p > 0 && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) --p;
        std::size_t q = p;
        if (is_word_char(decode_utf8(text, q))) return false;
    }
    if (end < text.size()) {
        std::size_t q = end;
        if (is_word_char(decode_utf8(text, q))) return false;
    }
    return true;
}

}  // namespace tw
