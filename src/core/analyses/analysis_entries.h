#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/lorebook.h"

namespace tw {

// One entry as the analyses read it. Missing or wrongly typed fields read as
// empty values, so any stored item can take part.
struct AnalysisEntry {
    Uid uid = 0;
    std::string name;               // the comment, or "Entry <uid>" when it is empty
    std::string comment;            // `comment` as written
    std::string content;            // `content` as written
    std::vector<std::string> keys;  // trigger keys as written
};

// The lorebook's entries in lorebook order; `content` stays empty unless
// `with_content` (the scans read the contents in place instead).
std::vector<AnalysisEntry> analysis_entries(const Lorebook& book, bool with_content = true);

// Every entry's `content` in lorebook order, read in place: empty for a
// missing or wrongly typed field. Valid while `book` is neither changed nor
// gone.
std::vector<std::string_view> analysis_contents(const Lorebook& book);

// An entry named in a result: its uid and its shown name.
struct EntryRef {
    Uid uid = 0;
    std::string name;
    bool operator==(const EntryRef&) const = default;
};

}  // namespace tw
