#pragma once

// Lorebooks of realistic entries for the editor benchmarks: a two-word name,
// 3 to 8 keys, 1 to 4 KB of prose with an occasional non-ASCII word, one
// entry in twenty disabled and one in five AI-generated.
#include <random>
#include <string>

#include "core/model/lorebook_state.h"

namespace tw::bench {

inline const char* const WORDS[] = {"ancient", "dragon", "keep",   "river", "oath",  "silver", "tower",
                                    "storm",   "harbor", "ranger", "crown", "ember", "veil",   "lantern",
                                    "Mara’s",  "café",   "north",  "tide",  "glass", "shadow"};
inline constexpr int WORD_COUNT = sizeof WORDS / sizeof WORDS[0];

inline Entry realistic_entry(std::mt19937& rng) {
    Entry e = make_default_entry();
    const std::string name = std::string(WORDS[rng() % WORD_COUNT]) + " " + WORDS[rng() % WORD_COUNT];
    e["comment"] = name;
    json keys = json::array();
    const int nkeys = 3 + static_cast<int>(rng() % 6);
    for (int k = 0; k < nkeys; ++k) keys.push_back(WORDS[rng() % WORD_COUNT]);
    e["key"] = keys;
    const std::size_t size = 1024 + rng() % 3072;
    std::string content;
    content.reserve(size + 16);
    while (content.size() < size) {
        content += WORDS[rng() % WORD_COUNT];
        content += (rng() % 12 == 0) ? ". " : " ";
    }
    e["content"] = content;
    e["disable"] = rng() % 20 == 0;
    e["_provenance"]["is_ai_generated"] = rng() % 5 == 0;
    return e;
}

inline LorebookState make_state(int n, unsigned seed) {
    std::mt19937 rng(seed);
    LorebookState s;
    for (int i = 0; i < n; ++i) add_entry(s.entries, s.next_uid, realistic_entry(rng));
    return s;
}

}  // namespace tw::bench
