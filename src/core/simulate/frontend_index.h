#pragma once

// What the front-end rules derive from a lorebook: each enabled entry's
// settings and keys, the key automata and the compiled pattern keys. Shared
// by the index build and the simulation only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/model/lorebook.h"
#include "core/simulate/key_automaton.h"
#include "core/simulate/pattern_key.h"

namespace tw {

namespace frontend {

constexpr double DEFAULT_ORDER = 100;

enum : int { FOLDED = 0, EXACT = 1 };

// One key of an entry and where to look it up. BLANK is a key of white
// space only, which the front end finds in any text; NEVER one that is empty
// once its macros are replaced, which it never finds.
struct KeyRef {
    enum Kind : unsigned char { PLAIN, PATTERN, NEVER, BLANK } kind = NEVER;
    unsigned char table = FOLDED;  // PLAIN: which automaton
    bool whole_word = false;
    int id = -1;  // pattern id in the automaton, or index into the pattern slots
    // The key as written (trimmed), in the index's key_texts.
    std::uint32_t text = 0, text_length = 0;
};

// An entry's settings, read once, as the front end reads them: a field that
// is absent takes the value its editor fills in, one that is present counts
// as JavaScript would count it.
struct Prepared {
    Uid uid = 0;
    std::size_t index = 0;  // lorebook position
    // The key lists: every member of the list counts, even those that can
    // never match. `listed`: the key field is a list at all.
    std::uint32_t keys_begin = 0, keys_count = 0, secondary_begin = 0, secondary_count = 0;
    std::uint32_t groups_begin = 0, groups_count = 0;  // into FrontEndIndex::group_names
    int group_text = -1;                               // the whole group field, into group_names
    int logic = 0;                                     // 0 to 3; -1 for a value no logic matches
    int own_depth = -1;                                // the entry's own scan depth; -1: the simulation's
    double delay_level = 0;                            // delayUntilRecursion: 0 not delayed
    double delay = 0;                                  // messages the chat must hold
    double probability = 100;
    double order = DEFAULT_ORDER;
    double group_weight = 100;
    bool probability_is_100 = true;
    bool listed = true;
    bool selective = true;
    bool constant = false;
    bool exclude_recursion = false;
    bool prevent_recursion = false;
    bool use_probability = true;
    bool ignore_budget = false;
    bool group_override = false;
    bool group_scoring = false;
    bool skipped_trigger = false;  // its generation triggers leave out a normal reply
    signed char decorator = 0;     // 1: @@activate, -1: @@dont_activate
    bool case_sensitive = false;
    bool whole_words = true;
    bool has_pattern = false;  // some key is a pattern key
};

// A distinct pattern key, compiled once.
struct CompiledPattern {
    std::string source;  // the key as written
    std::optional<PatternKey> key;
    std::string error;  // why it did not compile
};

}  // namespace frontend

struct FrontEndIndex {
    // Enabled entries by `order`, highest first; equal orders by uid.
    std::vector<frontend::Prepared> entries;
    // The delayUntilRecursion levels of all entries, disabled ones too,
    // ascending and each once.
    std::vector<double> delay_levels;
    std::vector<std::string> group_names;
    std::vector<int> entry_groups;     // each entry's inclusion groups, into group_names
    std::string user_name, char_name;  // the macros the keys were read with
    std::vector<frontend::KeyRef> keys;
    KeyAutomaton automata[2];
    std::vector<frontend::CompiledPattern> patterns;
    std::unordered_map<std::string, int> pattern_ids;
    int deepest_own_depth = 0;
    std::string key_texts;  // every key as written, side by side

    // The pattern slot of a key with the shape of a pattern, compiled the
    // first time; a slot without a key did not compile.
    frontend::KeyRef pattern_ref(const std::string& key);
    std::string_view key_text(const frontend::KeyRef& k) const {
        return std::string_view(key_texts).substr(k.text, k.text_length);
    }

    // Per automaton and plain key: the entries (positions in `entries`)
    // holding it, those of key i being holders[t][holder_begin[t][i]] up to
    // holder_begin[t][i + 1]. Recursion needs them to re-read only the
    // entries whose keys a new content holds; they are laid out the first
    // time a simulation recurses (one user of the index at a time).
    mutable std::vector<std::uint32_t> holder_begin[2], holders[2];
    mutable bool holders_ready = false;
    void prepare_holders() const;
};

}  // namespace tw
