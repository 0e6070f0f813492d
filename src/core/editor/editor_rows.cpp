/*
 * Turns a lorebook into the rows of the editor's entry list: padded text, a health mark, flags,
 * counts and a total. build_editor_rows first gets a sorted list, reused from the cache while the
 * sort and the entries' stamps are unchanged, then applies the filter and search and formats what
 * is left. Facts derived from an entry are computed once per stamp in EditorRowCache::info, so a
 * changed entry must come with a new stamp. A rebuild of the sorted list looks up every entry
 * before sweep runs, because sweep drops records by whether the current round saw them.
 */
#include "core/editor/editor_rows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <utf8proc.h>

#include "core/editor/activation_fields.h"
#include "core/helpers/tokens.h"
#include "core/util/sort_prefix.h"
#include "core/util/utf8.h"

namespace tw {

// filter_of casts a label's index straight to a Filter value, so this order must match the enum:
// "Enabled Only" at index 3 is Filter::Enabled.
const std::vector<std::string>& EDITOR_FILTERS() {
    static const std::vector<std::string> filters = {
        "All", "Name", "Content", "Enabled Only", "Disabled Only", "AI Generated", "No Keys"};
    return filters;
}

// Tied by position to the Sort enum through sort_of; a label added or moved here needs the same
// change there.
const std::vector<std::string>& EDITOR_SORTS() {
    static const std::vector<std::string> sorts = {
        "Alphabetical A-Z", "Alphabetical Z-A", "Token Health: High→Low", "Token Health: Low→High",
        "Order: Low→High",  "Order: High→Low",  "Position: Top→Bottom"};
    return sorts;
}

namespace {

// The parts of a health level the list shows (see get_entry_health).
struct HealthMark {
    const char* status;
    const char* icon;
    const char* color;
};

// The bounds are tested in rising order and both thresholds are inclusive. With warning 200 and
// danger 500, 49 tokens are weak, 50 and 200 good, 201 and 500 warning, 501 danger.
const HealthMark& health_mark(long long tokens, int warning, int danger) {
    static const HealthMark MARKS[] = {{"empty", "○", "#757575"},
                                       {"weak", "◐", "#fbbf24"},
                                       {"good", "●", "#6ee7b7"},
                                       {"warning", "◐", "#fbbf24"},
                                       {"danger", "●", "#f87171"}};
    if (tokens <= 0) return MARKS[0];
    if (tokens < 50) return MARKS[1];
    if (tokens <= warning) return MARKS[2];
    if (tokens <= danger) return MARKS[3];
    return MARKS[4];
}

// Text, null, lists and objects count as false, so a stored "true" in quotes does not set a flag.
bool truthy_flag(const json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    return false;
}

enum class Filter { All, Name, Content, Enabled, Disabled, Ai, NoKeys };
enum class Sort { AZ, ZA, TokensDown, TokensUp, OrderUp, OrderDown, PositionUp };

Filter filter_of(const std::string& label) {
    const auto& f = EDITOR_FILTERS();
    const auto it = std::find(f.begin(), f.end(), label);
    // An unknown label falls back to Filter::All, which hides nothing.
    return it == f.end() ? Filter::All : static_cast<Filter>(it - f.begin());
}

Sort sort_of(const std::string& label) {
    const auto& s = EDITOR_SORTS();
    const auto it = std::find(s.begin(), s.end(), label);
    return it == s.end() ? Sort::AZ : static_cast<Sort>(it - s.begin());
}

// True when the lower-cased `text` contains `needle` (already lower-cased).
bool lower_contains(std::string_view text, std::string_view needle, std::string& scratch) {
    if (needle.empty()) return true;
    // Each byte of text can yield at most 4 lowered bytes, so a 4-byte text gives at most 16 and
    // cannot hold a 20-byte needle; the lowering is skipped.
    if (text.size() < needle.size() / 4) return false;  // a code point lowers to at most 4 bytes
    const std::size_t len = utf8_lower_to(scratch, text);
    return std::string_view(scratch.data(), len).find(needle) != std::string_view::npos;
}

// The pointer leads into the entry itself and is good only while the entry lives unchanged. Null
// stands for both a missing field and an entry that is no object.
const json* member(const Entry& e, const char* name) {
    if (!e.is_object()) return nullptr;
    const auto it = e.find(name);
    return it == e.end() ? nullptr : &*it;
}

// A view into the entry's own string, not a copy; missing or non-text content reads as empty.
std::string_view content_view(const Entry& e) {
    const json* c = member(e, "content");
    if (!c || !c->is_string()) return {};
    return c->get_ref<const std::string&>();
}

// True when entry_keys would give at least one key, without building them.
bool has_keys(const Entry& e) {
    const json* k = member(e, "key");
    if (!k) return false;
    // In a single text field the commas only separate keys, so " , ," has none while " ,a" has
    // one. decode_utf8 moves i past the character it reads, which is what advances the loop.
    auto non_blank = [](const std::string& s, bool commas_blank) {
        for (std::size_t i = 0; i < s.size();) {
            if (commas_blank && s[i] == ',') {
                ++i;
                continue;
            }
            if (!is_unicode_space(decode_utf8(s, i))) return true;
        }
        return false;
    };
    if (k->is_string()) return non_blank(k->get_ref<const std::string&>(), true);
    if (!k->is_array()) return false;
    // In a list one text item is enough, whatever it holds; numbers and other types do not count.
    for (const auto& item : *k)
        if (item.is_string()) return true;
    return false;
}

}  // namespace

bool entry_disabled(const Entry& e) {
    const json* d = member(e, "disable");
    return d && truthy_flag(*d);
}

bool entry_ai_generated(const Entry& e) {
    const json* p = member(e, "_provenance");
    if (!p || !p->is_object()) return false;
    const json* ai = member(*p, "is_ai_generated");
    return ai && truthy_flag(*ai);
}

EditorRowCache::Info& EditorRowCache::info(const Entry& entry, std::uint64_t stamp) {
    auto [it, inserted] = _infos.try_emplace(stamp);
    Slot& slot = it->second;
    // Marked on every lookup, not just on insertion, or sweep could erase a record that is still
    // in use.
    slot.seen = _round;
    if (inserted) {
        Info& i = slot.info;
        std::string buf;
        const std::string comment = entry_comment(entry);
        i.comment_lower.assign(buf.data(), utf8_lower_to(buf, comment));
        // Left empty for an unnamed entry: its shown name needs the uid, which is not known here,
        // so build_editor_rows makes that cell itself.
        if (!comment.empty()) i.name_cell = name_cell(comment);
        const std::string_view content = content_view(entry);
        i.codepoints = codepoint_count(content);
        // A quarter of the code points, rounded down but at least 1 for any text: 3 code points
        // give 1 token, 10 give 2.
        i.tokens = content.empty() ? 0 : std::max<int>(1, static_cast<int>(i.codepoints / 4));
        i.disabled = entry_disabled(entry);
        i.ai_generated = entry_ai_generated(entry);
        i.has_keys = has_keys(entry);
        // The lookups are dereferenced directly, so "order" and "position" must both stay in the
        // activation field table.
        i.order = read_field(entry, *find_activation_field("order")).value.get<int>();
        i.position = read_field(entry, *find_activation_field("position")).value.get<int>();
    }
    return slot.info;
}

// The rows are thrown away; what remains is the cache's records and sorted list, so a later build
// with the same sort and stamps goes straight to filtering.
void EditorRowCache::prime(const Lorebook& entries) { (void)build_editor_rows(entries, {}, this); }

void EditorRowCache::sweep(std::size_t live_count) {
    // Entries seen this round stay; stale ones go once they outnumber the
    // live ones, so a sweep costs little per build.
    if (_infos.size() > 2 * live_count + 64) {
        for (auto it = _infos.begin(); it != _infos.end();) {
            if (it->second.seen != _round) it = _infos.erase(it);
            else ++it;
        }
    }
    // Advanced only after the erasing, since the records just used carry the old number and would
    // otherwise all look stale.
    ++_round;
}

std::string with_thousands(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A comma goes in wherever the digits left are a multiple of three: 1234567 gets one
        // before index 1 and index 4, giving 1,234,567.
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

// Cuts and pads by code points rather than bytes, so a multi-byte character is never split and
// counts as one place.
std::string name_cell(std::string_view display_name) {
    const std::size_t cut = codepoint_offset(display_name, ROW_NAME_WIDTH);
    std::string cell(display_name.substr(0, cut));
    const std::size_t shown = codepoint_count(cell);
    cell.append(ROW_NAME_WIDTH - std::min(shown, ROW_NAME_WIDTH), ' ');
    return cell;
}

namespace {

std::string row_text(std::string_view icon, bool ai_generated, bool disabled, std::string_view cell,
                     int tokens) {
    char count[24];
    // Right-aligned to four digits so the counts line up; from 10,000 tokens on the field simply
    // grows wider.
    const int len = std::snprintf(count, sizeof count, " %4d", tokens);
    std::string row;
    row.reserve(icon.size() + cell.size() + 16 + static_cast<std::size_t>(len));
    row += icon;
    if (ai_generated) row += "✨";
    if (disabled) row += "⊘ ";
    row += cell;
    row.append(count, static_cast<std::size_t>(len));
    row += 't';
    return row;
}

}  // namespace

std::string editor_row_text(std::string_view icon, bool ai_generated, bool disabled,
                            std::string_view display_name, int tokens) {
    return row_text(icon, ai_generated, disabled, name_cell(display_name), tokens);
}

EditorList build_editor_rows(const Lorebook& entries, const EditorListOptions& options,
                             EditorRowCache* cache) {
    EditorRowCache local;
    EditorRowCache& c = cache ? *cache : local;

    // The sort keys are copied next to each other: a sort over 20,000 entries
    // then reads one array instead of 20,000 scattered cache records. Names
    // compare by their first eight bytes first (big-endian, so the integer
    // order is the byte order), the rest only on a tie.
    using Item = EditorRowCache::Sorted;
    const Sort sort = sort_of(options.sort);
    // Filter, search and thresholds are left out of this test because they are applied after the
    // sort; typing in the search box therefore re-sorts nothing.
    const bool unchanged = c._sorted_by == static_cast<int>(sort) && entries.has_stamps(c._sorted_stamps);
    if (!unchanged) {
        std::vector<Item>& items = c._sorted;
        items.clear();
        items.reserve(entries.size());
        c._sorted_stamps = entries.stamps();
        entries.for_each_stamped([&](Uid uid, const Entry& e, std::uint64_t stamp) {
            // The item keeps the record's address while later entries are still being inserted, so
            // the cache's container must not move its records when it grows.
            EditorRowCache::Info& info = c.info(e, stamp);
            items.push_back({sort_prefix(info.comment_lower), info.tokens, uid, &e, &info});
        });
        // Unnamed entries are compared by their empty comment, not by the "Entry 5" they show.
        auto name_less = [](const Item& a, const Item& b) {
            if (a.prefix != b.prefix) return a.prefix < b.prefix;
            return a.info->comment_lower < b.info->comment_lower;
        };
        switch (sort) {
            case Sort::AZ: std::stable_sort(items.begin(), items.end(), name_less); break;
            case Sort::ZA:
                // Swapping the arguments, instead of reversing an A-Z list, keeps entries of equal
                // name in lorebook order here too.
                std::stable_sort(items.begin(), items.end(),
                                 [&](const Item& a, const Item& b) { return name_less(b, a); });
                break;
            case Sort::TokensDown:
                std::stable_sort(items.begin(), items.end(),
                                 [](const Item& a, const Item& b) { return a.tokens > b.tokens; });
                break;
            case Sort::TokensUp:
                std::stable_sort(items.begin(), items.end(),
                                 [](const Item& a, const Item& b) { return a.tokens < b.tokens; });
                break;
            case Sort::OrderUp:
                std::stable_sort(items.begin(), items.end(),
                                 [](const Item& a, const Item& b) { return a.info->order < b.info->order; });
                break;
            case Sort::OrderDown:
                std::stable_sort(items.begin(), items.end(),
                                 [](const Item& a, const Item& b) { return a.info->order > b.info->order; });
                break;
            case Sort::PositionUp:
                // By place, then by order inside it: the prompt's own order.
                std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
                    if (a.info->position != b.info->position) return a.info->position < b.info->position;
                    return a.info->order < b.info->order;
                });
                break;
        }
        c._sorted_by = static_cast<int>(sort);
        // Every entry was seen this round, so the pointers above stay valid.
        c.sweep(entries.size());
    }
    const std::vector<Item>& items = c._sorted;

    const Filter filter = filter_of(options.filter);
    const std::string needle = utf8_lower(options.search);
    std::string scratch;
    std::string name;

    EditorList list;
    list.rows.reserve(items.size());
    for (const Item& it : items) {
        EditorRowCache::Info& info = *it.info;
        if (filter == Filter::Enabled && info.disabled) continue;
        if (filter == Filter::Disabled && !info.disabled) continue;
        if (filter == Filter::Ai && !info.ai_generated) continue;
        if (filter == Filter::NoKeys && info.has_keys) continue;

        // The display name: the comment, or "Entry <uid>" when it is empty.
        const bool unnamed = info.comment_lower.empty();
        if (unnamed) name = "Entry " + std::to_string(it.uid);
        if (!needle.empty()) {
            bool found = false;
            // "Name" searches only the name and "Content" only the content; under the other
            // filters a match in either is enough.
            if (filter != Filter::Content) {
                found = unnamed ? lower_contains(name, needle, scratch)
                                : info.comment_lower.find(needle) != std::string::npos;
            }
            if (!found && filter != Filter::Name) {
                // Lowered on the first search that reaches this content and kept with the record,
                // so later searches only run the find.
                if (!info.content_lower) {
                    const std::string_view content = content_view(*it.entry);
                    info.content_lower.emplace(scratch.data(), utf8_lower_to(scratch, content));
                }
                found = info.content_lower->find(needle) != std::string::npos;
            }
            if (!found) continue;
        }

        // This quarter has no minimum of 1, unlike info.tokens: a text of 3 code points shows 1t
        // but gets the "empty" mark.
        const HealthMark& health = health_mark(static_cast<long long>(info.codepoints / 4),
                                               options.warning_threshold, options.danger_threshold);
        EditorRow row;
        row.uid = it.uid;
        // Hiding health removes only the icon from the text; the row's status and colour are
        // filled in regardless.
        row.text = row_text(options.show_health ? health.icon : std::string_view{}, info.ai_generated,
                            info.disabled, unnamed ? name_cell(name) : info.name_cell, info.tokens);
        row.health = health.status;
        row.health_color = health.color;
        row.disabled = info.disabled;
        row.tokens = info.tokens;
        row.order = info.order;
        row.position = info.position;
        // Summed after the filter and search, so the total covers the listed rows, not the whole
        // lorebook.
        list.total_tokens += info.tokens;
        list.rows.push_back(std::move(row));
    }
    list.total_label = with_thousands(list.total_tokens) + "t total";
    return list;
}

}  // namespace tw
