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

KeyAutomaton::KeyAutomaton() : _root_children(256, -1) {}

int KeyAutomaton::add(std::string_view key) {
    if (_built) throw std::logic_error("KeyAutomaton::add after build");
    if (key.empty()) return -1;
    if ((_lengths.size() + 1) * 2 > _key_slots.size()) _grow_key_table();
    const std::uint64_t hash = key_hash(key);
    std::size_t slot = 0;
    if (const int known = _find_key(key, hash, slot); known >= 0) return known;
    const auto id = static_cast<std::int32_t>(_lengths.size());
    _lengths.push_back(static_cast<std::uint32_t>(key.size()));
    _key_offsets.push_back(static_cast<std::uint32_t>(_key_bytes.size()));
    _key_bytes.append(key);
    _key_slots[slot] = KeySlot{hash, id};
    return id;
}

void KeyAutomaton::build() {
    if (_built) return;
    std::vector<std::string_view> keys;
    keys.reserve(_lengths.size());
    for (std::size_t i = 0; i < _lengths.size(); ++i)
        keys.emplace_back(std::string_view(_key_bytes).substr(_key_offsets[i], _lengths[i]));
    std::vector<std::int32_t> ids(keys.size());
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::int32_t>(i);
    std::sort(ids.begin(), ids.end(), [&](std::int32_t a, std::int32_t b) {
        return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
    });
    std::vector<std::string_view> sorted;
    sorted.reserve(keys.size());
    for (const std::int32_t id : ids) sorted.push_back(keys[static_cast<std::size_t>(id)]);
    _construct(sorted, ids);
    // The keys are only needed while adding.
    std::string().swap(_key_bytes);
    std::vector<std::uint32_t>().swap(_key_offsets);
    std::vector<KeySlot>().swap(_key_slots);
}

void KeyAutomaton::build_sorted(const std::vector<std::string_view>& keys) {
    if (_built || !_lengths.empty()) throw std::logic_error("KeyAutomaton::build_sorted on a used automaton");
    std::string_view previous;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string_view key = keys[i];
        if (key.empty() || (i > 0 && !(previous < key)))
            throw std::logic_error("KeyAutomaton::build_sorted: keys not distinct and ascending");
        previous = key;
    }
    _lengths.reserve(keys.size());
    for (const std::string_view key : keys) _lengths.push_back(static_cast<std::uint32_t>(key.size()));
    std::vector<std::int32_t> ids(keys.size());
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::int32_t>(i);
    _construct(keys, ids);
}

void KeyAutomaton::_construct(const std::vector<std::string_view>& keys,
                              const std::vector<std::int32_t>& ids) {
    _built = true;
    // One level of the trie at a time: the keys longer than the level, in
    // their sorted order, meet the level's nodes in ascending order, and the
    // keys that share a node at the next level come one after another. So
    // the nodes come out breadth first, each node's children side by side.
    std::size_t total = 0;
    for (const std::string_view key : keys) total += key.size();
    // The keys side by side in their order: each level then reads them
    // front to back instead of from wherever they were kept.
    std::string packed;
    packed.reserve(total);
    std::vector<std::uint32_t> starts;
    starts.reserve(keys.size() + 1);
    for (const std::string_view key : keys) {
        starts.push_back(static_cast<std::uint32_t>(packed.size()));
        packed.append(key);
    }
    starts.push_back(static_cast<std::uint32_t>(packed.size()));
    std::vector<std::int32_t> parent;
    parent.reserve(total + 1);
    _bytes.reserve(total + 1);
    _nodes.reserve(total + 1);
    parent.push_back(-1);
    _bytes.push_back(0);
    _nodes.emplace_back();
    // (key, node of its prefix so far) for the keys not yet ended.
    std::vector<std::pair<std::uint32_t, std::int32_t>> active, next;
    active.reserve(keys.size());
    next.reserve(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) active.emplace_back(static_cast<std::uint32_t>(k), 0);
    for (std::size_t depth = 0; !active.empty(); ++depth) {
        next.clear();
        std::int32_t last_parent = -1, node = -1;
        int last_byte = -1;
        for (const auto& [k, at] : active) {
            const std::size_t length = starts[k + 1] - starts[k];
            const auto byte = static_cast<unsigned char>(packed[starts[k] + depth]);
            if (at != last_parent || byte != last_byte) {
                node = static_cast<std::int32_t>(_nodes.size());
                _nodes.emplace_back();
                parent.push_back(at);
                _bytes.push_back(byte);
                last_parent = at;
                last_byte = byte;
            }
            if (length == depth + 1) _nodes[static_cast<std::size_t>(node)].out = ids[k];
            else next.emplace_back(k, node);
        }
        active.swap(next);
    }
    const std::size_t count = _nodes.size();
    // The children of each node follow those of the node before it.
    _child_begin.assign(count + 1, 0);
    for (std::size_t v = 1; v < count; ++v) ++_child_begin[static_cast<std::size_t>(parent[v]) + 1];
    _child_begin[0] = 1;
    for (std::size_t u = 0; u < count; ++u) _child_begin[u + 1] += _child_begin[u];
    for (std::size_t v = 1; v < count; ++v)
        if (parent[v] == 0) _root_children[_bytes[v]] = static_cast<std::int32_t>(v);
    // Breadth-first order: every node's fail target is finished before it.
    for (std::size_t v = 1; v < count; ++v) {
        const std::int32_t u = parent[v];
        Node& node = _nodes[v];
        if (u == 0) {
            node.fail = 0;
        } else {
            const unsigned char byte = _bytes[v];
            std::int32_t f = _nodes[static_cast<std::size_t>(u)].fail;
            std::int32_t target = -1;
            for (;;) {
                target = _child(f, byte);
                if (target >= 0 || f == 0) break;
                f = _nodes[static_cast<std::size_t>(f)].fail;
            }
            node.fail = target >= 0 ? target : 0;
        }
        const Node& fail_node = _nodes[static_cast<std::size_t>(node.fail)];
        node.dict = fail_node.out >= 0 ? node.fail : fail_node.dict;
    }
    // A byte that leaves a node one byte deep fails to the root.
    _dense_nodes = _child_begin[1];
    _dense.assign(static_cast<std::size_t>(_dense_nodes) * 256, 0);
    for (std::int32_t u = 0; u < _dense_nodes; ++u)
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            std::int32_t next = _child(u, byte);
            if (next < 0) next = std::max(_root_children[byte], 0);
            _dense[static_cast<std::size_t>(u) * 256 + byte] = next;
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
