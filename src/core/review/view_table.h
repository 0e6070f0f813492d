#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/lorebook.h"

namespace tw {

// The View & Export tab's sort choices, in the order the combo box offers them.
const std::vector<std::string>& VIEW_SORTS();
inline constexpr const char* DEFAULT_VIEW_SORT = "A-Z";
inline constexpr const char* VIEW_EMPTY_TEXT = "No entries yet. Use Discover or Editor to add entries.";

// One row of the entry table.
struct ViewRow {
    Uid uid = 0;
    std::string name;           // the comment, or "Entry <uid>"
    bool enabled = true;        // `_enabled`
    bool constant = false;      // shown with a pin
    bool ai_generated = false;  // `_provenance.is_ai_generated`, shown with a sparkle
    int tokens = 0;             // estimate of the content
    int trigger_pct = 100;      // `_trigger_pct`
    // The front end's fields as the editor shows them (see read_field).
    int order = 100;
    int position = 0;
    int depth = 4;
    int probability = 100;
};

struct ViewTable {
    std::vector<ViewRow> rows;
    std::string statistics;  // "📊 3 entries | 1,234 tokens", or "0 entries" for an empty lorebook
};

// Values derived from each entry (token estimate, lower-cased texts), kept
// between rebuilds and keyed by the lorebook's entry stamps, so a rebuild or a
// search keystroke reads only the entries that changed. One cache per table;
// use from one thread at a time.
class ViewTableCache {
public:
    struct Info {
        int tokens = 0;
        int trigger_pct = 100;
        bool enabled = true;
        bool constant = false;
        bool ai_generated = false;
        int order = 100;
        int position = 0;
        int depth = 4;
        int probability = 100;
        std::string name;  // the comment, or "Entry <uid>"
        std::string name_lower;
        std::string comment_lower;  // the A-Z sort key
        std::string content_lower;  // filled at the first search
        bool content_lowered = false;
    };
    Info& info(std::uint64_t stamp, const Entry& entry, Uid uid);
    // Drops what no entry seen since the last sweep uses.
    void sweep();

    // An entry in the order of the last build's sort.
    struct Sorted {
        std::uint64_t prefix;  // the first eight bytes of the sort name, big-endian
        Uid uid;
        const Entry* entry;
        Info* info;
    };

private:
    friend ViewTable build_view_table(const Lorebook&, const std::string&, const std::string&,
                                      ViewTableCache*);
    struct Slot {
        Info info;
        std::uint64_t seen = 0;
    };
    std::unordered_map<std::uint64_t, Slot> _infos;
    std::uint64_t _round = 1;
    // The last build's sort, its order, and the lorebook's stamps (in
    // lorebook order) it was made from. While they match, a build (a search
    // keystroke, a rebuild with nothing changed) neither looks entries up nor
    // sorts them.
    std::string _sorted_by;
    bool _has_sorted = false;
    std::vector<std::uint64_t> _sorted_stamps;
    std::vector<Sorted> _sorted;
};

// The rows listed for `search` (lower-cased, found in the lower-cased name or
// content; empty lists all) in the order of `sort` (one of VIEW_SORTS; an
// unknown one keeps lorebook order). The sort is stable.
ViewTable build_view_table(const Lorebook& entries, const std::string& search, const std::string& sort,
                           ViewTableCache* cache = nullptr);

// The percentage field's text as a stored `_trigger_pct`: a whole number
// clamped to 0..100, or nothing for text that is not a whole number.
std::optional<int> parse_trigger_pct(const std::string& text);

// Copies entry `uid` under `next_uid` with " (copy)" after its comment and
// `uid` and `displayIndex` set to the new uid. Returns the new uid, or
// nothing when `uid` is not in the lorebook.
std::optional<Uid> duplicate_view_entry(Lorebook& entries, Uid& next_uid, Uid uid);

}  // namespace tw
