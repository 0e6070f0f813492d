#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/entry.h"

namespace tw {

// One entry found in an analysis answer.
struct ParsedEntry {
    std::string name;
    std::vector<std::string> keys;  // trimmed, lower case; may be empty
    std::string content;

    bool operator==(const ParsedEntry&) const = default;
};

// Splits an AI analysis answer into entries. The answer is cut at every
// "===ENTRY===" delimiter (white space allowed around ENTRY); each block may
// start with "NAME:", "KEYS:" and "CONTENT:" lines. Blocks whose content is
// 20 characters or shorter are dropped; when nothing is left, the whole
// answer becomes one entry under `fallback_name` (its first "KEYS:" line, if
// any, gives the keys). Only a blank answer gives no entries. Linear time.
std::vector<ParsedEntry> split_analysis_answer(std::string_view answer, std::string_view fallback_name);

// The lorebook entry an analysis makes from a parsed entry: a copy of the
// template with name, content and keys (the first word of the name, lower
// case, when there are none) and the analysis provenance. `uid` and
// `displayIndex` are left to add_entry.
Entry make_treatise_entry(const ParsedEntry& parsed, std::string_view analysis_type,
                          std::string_view ai_model);

// The things the Treatise tab can extract, in display order.
struct TreatiseItem {
    const char* key;
    const char* label;
    const char* description;
    const char* fallback_name;  // entry name when an answer block has none
};
extern const std::vector<TreatiseItem> TREATISE_ITEMS;
const TreatiseItem* find_treatise_item(std::string_view key);

}  // namespace tw
