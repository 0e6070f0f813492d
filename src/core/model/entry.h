#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json_io.h"

namespace tw {

// An entry is an ordered JSON object: field order and fields the program does
// not know survive every copy, load and save.
using Entry = json;
using Uid = std::int64_t;

// The template every new entry starts from (a deep copy of it).
const Entry& DEFAULT_ENTRY();
// A fresh copy of DEFAULT_ENTRY.
Entry make_default_entry();
// The template's `_provenance` sub-record.
json default_provenance();

struct TagInfo {
    std::string id;
    std::string label;
    std::string color;
};

extern const std::vector<TagInfo> INTERNAL_TAGS;
extern const std::vector<TagInfo> CONTENT_WARNINGS;
const TagInfo* find_internal_tag(std::string_view id);

inline constexpr int TOKEN_BUDGET_WARNING = 500;
inline constexpr int TOKEN_BUDGET_DANGER = 1000;

// Entry field readers that tolerate entries taken unchanged from files.
std::string entry_comment(const Entry& e);
std::string entry_content(const Entry& e);
// The display name: the comment, or "Entry <uid>" when it is empty.
std::string entry_display_name(const Entry& e, Uid uid);
// Trigger keys as a list; a single comma-separated text is split at commas
// (pieces trimmed, empty pieces dropped).
std::vector<std::string> entry_keys(const Entry& e);
// The same for any key list of the entry (`key`, `keysecondary`).
std::vector<std::string> entry_key_list(const Entry& e, const char* field);
// The pieces of a comma-separated text, each trimmed, empty ones dropped.
std::vector<std::string> comma_pieces(std::string_view text);
// Keys joined by ", " (the editor's keys field).
std::string join_keys(const std::vector<std::string>& keys);
bool entry_enabled(const Entry& e);     // `_enabled`, true when absent
int entry_trigger_pct(const Entry& e);  // `_trigger_pct`, 100 when absent

// Local "YYYY-MM-DD HH:MM", the form of `_provenance.crawl_date`.
std::string crawl_date_now();

}  // namespace tw
