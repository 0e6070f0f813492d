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
    if (_class_count > 255 || trie_bytes * _class_count > _budget) {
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
    // The trie has at most trie_bytes states: room for all of them at once.
    _table.reserve(trie_bytes * C);
    _out.reserve(trie_bytes);
    _table.assign(C, -1);
    _out.assign(1, -1);
    for (std::size_t id = 0; id < _patterns.size(); ++id) {
        std::int32_t s = 0;
        for (const char ch : _patterns[id]) {
            const std::size_t cell =
                static_cast<std::size_t>(s) * C + _class_of[static_cast<unsigned char>(ch)];
            if (_table[cell] < 0) {
                const auto next = static_cast<std::int32_t>(_out.size());
                _table[cell] = next;
                _table.resize(_table.size() + C, -1);
                _out.push_back(-1);
            }
            s = _table[cell];
        }
        _out[static_cast<std::size_t>(s)] = static_cast<std::int32_t>(id);
    }
    const std::size_t states = _out.size();
    std::vector<std::int32_t> fail(states, 0);
    _dict.assign(states, -1);
    std::vector<std::int32_t> queue;
    queue.reserve(states);
    for (std::size_t c = 0; c < C; ++c) {
        std::int32_t& t = _table[c];
        if (t < 0) t = 0;
        else queue.push_back(t);
    }
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::int32_t s = queue[head];
        const std::size_t row = static_cast<std::size_t>(s) * C;
        const std::size_t fail_row = static_cast<std::size_t>(fail[static_cast<std::size_t>(s)]) * C;
        for (std::size_t c = 0; c < C; ++c) {
            std::int32_t& t = _table[row + c];
            if (t < 0) {
                t = _table[fail_row + c];
            } else {
                const std::int32_t f = _table[fail_row + c];
                fail[static_cast<std::size_t>(t)] = f;
                _dict[static_cast<std::size_t>(t)] =
                    _out[static_cast<std::size_t>(f)] >= 0 ? f : _dict[static_cast<std::size_t>(f)];
                queue.push_back(t);
            }
        }
    }
}

}  // namespace tw
