#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/simulate/key_automaton.h"

namespace tw {

// Finds every occurrence of many patterns in a text in one pass. Small
// pattern sets (the usual case) get a full transition table over the bytes
// the patterns use, one lookup per text byte; sets whose table would pass
// TABLE_BUDGET fall back to the key automaton's hashed edges.
class TextScanner {
public:
    // Most table cells (4 bytes each) the dense form may use.
    static constexpr std::size_t TABLE_BUDGET = std::size_t{16} << 20;

public:
    explicit TextScanner(std::size_t table_budget = TABLE_BUDGET) : _budget(table_budget) {}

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
        std::int32_t state = 0;
        const std::size_t classes = _class_count;
        for (std::size_t i = 0; i < text.size(); ++i) {
            state = _table[static_cast<std::size_t>(state) * classes + _class_of[bytes[i]]];
            std::int32_t n =
                _out[static_cast<std::size_t>(state)] >= 0 ? state : _dict[static_cast<std::size_t>(state)];
            while (n >= 0) {
                on_hit(_out[static_cast<std::size_t>(n)], i + 1);
                n = _dict[static_cast<std::size_t>(n)];
            }
        }
    }

private:
    std::size_t _budget;
    std::vector<std::string> _patterns;
    std::unordered_map<std::string, int> _ids;
    bool _dense = false;
    std::size_t _class_count = 0;
    std::uint8_t _class_of[256] = {};
    std::vector<std::int32_t> _table;
    std::vector<std::int32_t> _out;
    std::vector<std::int32_t> _dict;
    KeyAutomaton _fallback;
    std::vector<int> _fallback_ids;
};

}  // namespace tw
