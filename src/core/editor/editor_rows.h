#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/editor/entry_health.h"
#include "core/model/lorebook.h"

namespace tw {

// The editor list's filter and sort choices, in the order the search bar
// offers them.
const std::vector<std::string>& EDITOR_FILTERS();
const std::vector<std::string>& EDITOR_SORTS();
inline constexpr const char* DEFAULT_EDITOR_FILTER = "All";
inline constexpr const char* DEFAULT_EDITOR_SORT = "Alphabetical A-Z";
inline constexpr std::size_t ROW_NAME_WIDTH = 20;

struct EditorListOptions {
    std::string filter = DEFAULT_EDITOR_FILTER;  // one of EDITOR_FILTERS()
    std::string search;                          // as typed; empty for none
    std::string sort = DEFAULT_EDITOR_SORT;      // one of EDITOR_SORTS()
    int warning_threshold = DEFAULT_WARNING_THRESHOLD;
    int danger_threshold = DEFAULT_DANGER_THRESHOLD;
    bool show_health = true;  // the health icon at the start of each row
};

struct EditorRow {
    Uid uid = 0;
    std::string text;               // the row exactly as the list shows it
    std::string_view health;        // get_entry_health status: "empty", "weak", "good", ... (static text)
    std::string_view health_color;  // its colour (static text)
    bool disabled = false;          // drawn dim instead of in the health colour
    int tokens = 0;                 // estimate_tokens of the content
    int order = 100;                // the front end's `order` and `position`, as the editor shows them
    int position = 0;
};

struct EditorList {
    std::vector<EditorRow> rows;
    long long total_tokens = 0;
    std::string total_label;  // "1,234t total"
};

struct EditorList;

// Values derived from each entry (token counts, lower-cased name, flags and,
// once searched, the lower-cased content), kept between builds and keyed by
// the lorebook's entry stamps, so a refresh or a search keystroke only looks
// at the text of entries that changed. One cache per list; use from one
// thread at a time.
class EditorRowCache {
public:
    struct Info {
        std::string comment_lower;   // sort key and part of the name search
        std::string name_cell;       // the comment cut and padded (empty without one)
        std::size_t codepoints = 0;  // of the content
        int tokens = 0;              // estimate_tokens of the content
        bool disabled = false;
        bool ai_generated = false;
        bool has_keys = false;
        int order = 100;
        int position = 0;
        // The lower-cased content, made by the first search that reads it.
        std::optional<std::string> content_lower;
    };
    Info& info(const Entry& entry, std::uint64_t stamp);
    // Works out the values of every entry of `entries` and their order under
    // the default sort ahead of the first build over them: on a worker, say,
    // while a lorebook is being loaded; that build then only makes the rows.
    void prime(const Lorebook& entries);
    // Drops what no entry seen since the last sweep uses.
    void sweep(std::size_t live_count);
    std::size_t size() const { return _infos.size(); }

    // An entry in the order of the last build's sort.
    struct Sorted {
        std::uint64_t prefix;  // the first eight bytes of the lower-cased name, big-endian
        int tokens;
        Uid uid;
        const Entry* entry;
        Info* info;
    };

private:
    friend EditorList build_editor_rows(const Lorebook& entries, const EditorListOptions& options,
                                        EditorRowCache* cache);

    struct Slot {
        Info info;
        std::uint64_t seen = 0;
    };
    std::unordered_map<std::uint64_t, Slot> _infos;
    std::uint64_t _round = 1;
    // The last build's sort, its order, and the lorebook's stamps (in
    // lorebook order) it was made from. While they match, a build (a search
    // keystroke, a refresh with nothing changed) neither looks entries up nor
    // sorts them: at 20,000 entries those scattered reads cost more than
    // twice what they cost at 10,000.
    int _sorted_by = -1;
    std::vector<std::uint64_t> _sorted_stamps;
    std::vector<Sorted> _sorted;
};

// Builds the editor list over the lorebook: order by the sort (stable, so
// ties keep lorebook order in both directions), filter, search, and make each
// row. Unknown filter or sort labels act as "All" and "Alphabetical A-Z".
EditorList build_editor_rows(const Lorebook& entries, const EditorListOptions& options,
                             EditorRowCache* cache = nullptr);

// One row's text: health icon (when shown), "✨" for AI-generated, "⊘ " for
// disabled, the display name cut and padded to 20 characters, a blank, the
// token count right-aligned in 4, and "t".
std::string editor_row_text(std::string_view icon, bool ai_generated, bool disabled,
                            std::string_view display_name, int tokens);

// A display name cut to 20 characters and padded with blanks to 20.
std::string name_cell(std::string_view display_name);

// 1234567 -> "1,234,567".
std::string with_thousands(long long value);

// Entry flags as the editor reads them, tolerating odd field types.
bool entry_disabled(const Entry& e);      // `disable` true (or a non-zero number)
bool entry_ai_generated(const Entry& e);  // `_provenance.is_ai_generated` true

}  // namespace tw
