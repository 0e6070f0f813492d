#include "core/review/view_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/editor/activation_fields.h"
#include "core/editor/editor_rows.h"
#include "core/helpers/tokens.h"
#include "core/util/sort_prefix.h"
#include "core/util/utf8.h"

namespace tw {

const std::vector<std::string>& VIEW_SORTS() {
    static const std::vector<std::string> sorts = {
        "A-Z",     "Z-A",        "Tokens ↑",   "Tokens ↓", "Trigger% ↑", "Trigger% ↓",    "Order ↑",
        "Order ↓", "Position ↑", "Position ↓", "Depth ↑",  "Depth ↓",    "Probability ↑", "Probability ↓"};
    return sorts;
}

namespace {

bool flag(const Entry& e, const char* name) {
    const auto it = e.find(name);
    if (it == e.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0;
    return false;
}

bool ai_generated(const Entry& e) {
    const auto p = e.find("_provenance");
    return p != e.end() && p->is_object() && flag(*p, "is_ai_generated");
}

}  // namespace

ViewTableCache::Info& ViewTableCache::info(std::uint64_t stamp, const Entry& entry, Uid uid) {
    auto [it, fresh] = _infos.try_emplace(stamp);
    it->second.seen = _round;
    Info& info = it->second.info;
    if (fresh) {
        info.tokens = estimate_tokens(entry_content(entry));
        info.trigger_pct = entry_trigger_pct(entry);
        info.enabled = entry_enabled(entry);
        info.constant = flag(entry, "constant");
        info.ai_generated = ai_generated(entry);
        auto number = [&](const char* field) {
            return read_field(entry, *find_activation_field(field)).value.get<int>();
        };
        info.order = number("order");
        info.position = number("position");
        info.depth = number("depth");
        info.probability = number("probability");
        info.name = entry_display_name(entry, uid);
        info.name_lower = utf8_lower(info.name);
        info.comment_lower = utf8_lower(entry_comment(entry));
    }
    return info;
}

void ViewTableCache::sweep() {
    for (auto it = _infos.begin(); it != _infos.end();)
        it = it->second.seen == _round ? std::next(it) : _infos.erase(it);
    ++_round;
}

ViewTable build_view_table(const Lorebook& entries, const std::string& search, const std::string& sort,
                           ViewTableCache* cache) {
    ViewTableCache local;
    ViewTableCache& c = cache ? *cache : local;
    ViewTable table;
    if (entries.empty()) {
        table.statistics = "0 entries";
        return table;
    }
    // The whole lorebook in the order of the sort, kept while neither the
    // lorebook nor the sort changes: a search keystroke then only filters.
    using Item = ViewTableCache::Sorted;
    const bool unchanged = c._has_sorted && c._sorted_by == sort && entries.has_stamps(c._sorted_stamps);
    if (!unchanged) {
        std::vector<Item>& items = c._sorted;
        items.clear();
        items.reserve(entries.size());
        c._sorted_stamps = entries.stamps();
        entries.for_each_stamped([&](Uid uid, const Entry& e, std::uint64_t stamp) {
            if (!e.is_object()) return;
            ViewTableCache::Info& info = c.info(stamp, e, uid);
            items.push_back({sort_prefix(info.comment_lower), uid, &e, &info});
        });
        auto by = [&](auto less) { std::stable_sort(items.begin(), items.end(), less); };
        auto name_less = [](const Item& a, const Item& b) {
            if (a.prefix != b.prefix) return a.prefix < b.prefix;
            return a.info->comment_lower < b.info->comment_lower;
        };
        if (sort == "A-Z") by(name_less);
        else if (sort == "Z-A") by([&](const Item& a, const Item& b) { return name_less(b, a); });
        else if (sort == "Tokens ↑")
            by([](const Item& a, const Item& b) { return a.info->tokens < b.info->tokens; });
        else if (sort == "Tokens ↓")
            by([](const Item& a, const Item& b) { return a.info->tokens > b.info->tokens; });
        else if (sort == "Trigger% ↑")
            by([](const Item& a, const Item& b) { return a.info->trigger_pct < b.info->trigger_pct; });
        else if (sort == "Trigger% ↓")
            by([](const Item& a, const Item& b) { return a.info->trigger_pct > b.info->trigger_pct; });
        else {
            // The front end's numbers, each up and down.
            const struct {
                const char* name;
                int ViewTableCache::Info::*field;
            } numbers[] = {{"Order", &ViewTableCache::Info::order},
                           {"Position", &ViewTableCache::Info::position},
                           {"Depth", &ViewTableCache::Info::depth},
                           {"Probability", &ViewTableCache::Info::probability}};
            for (const auto& n : numbers) {
                const auto f = n.field;
                if (sort == std::string(n.name) + " ↑")
                    by([f](const Item& a, const Item& b) { return a.info->*f < b.info->*f; });
                else if (sort == std::string(n.name) + " ↓")
                    by([f](const Item& a, const Item& b) { return a.info->*f > b.info->*f; });
            }
        }
        c._sorted_by = sort;
        c._has_sorted = true;
        // Every entry was seen this round, so the pointers above stay valid.
        c.sweep();
    }

    const std::string needle = utf8_lower(search);
    long long tokens = 0;
    table.rows.reserve(c._sorted.size());
    for (const Item& item : c._sorted) {
        ViewTableCache::Info& info = *item.info;
        if (!needle.empty() && info.name_lower.find(needle) == std::string::npos) {
            if (!info.content_lowered) {
                info.content_lower = utf8_lower(entry_content(*item.entry));
                info.content_lowered = true;
            }
            if (info.content_lower.find(needle) == std::string::npos) continue;
        }
        ViewRow row;
        row.uid = item.uid;
        row.name = info.name;
        row.enabled = info.enabled;
        row.constant = info.constant;
        row.ai_generated = info.ai_generated;
        row.tokens = info.tokens;
        row.trigger_pct = info.trigger_pct;
        row.order = info.order;
        row.position = info.position;
        row.depth = info.depth;
        row.probability = info.probability;
        tokens += info.tokens;
        table.rows.push_back(std::move(row));
    }
    table.statistics =
        "📊 " + std::to_string(table.rows.size()) + " entries | " + with_thousands(tokens) + " tokens";
    return table;
}

std::optional<int> parse_trigger_pct(const std::string& text) {
    const std::string t = trim(text);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (i == t.size()) return std::nullopt;
    for (std::size_t j = i; j < t.size(); ++j)
        if (t[j] < '0' || t[j] > '9') return std::nullopt;
    // Only the sign and the size matter once the text is known to be a number.
    const bool negative = t[0] == '-';
    std::size_t digits_from = i;
    while (digits_from + 1 < t.size() && t[digits_from] == '0') ++digits_from;
    if (t.size() - digits_from > 3) return negative ? 0 : 100;
    const int v = std::atoi(t.c_str() + digits_from);
    return negative ? 0 : std::min(v, 100);
}

std::optional<Uid> duplicate_view_entry(Lorebook& entries, Uid& next_uid, Uid uid) {
    const Entry* source = entries.find(uid);
    if (!source) return std::nullopt;
    Entry copy = *source;
    if (copy.is_object()) copy["comment"] = entry_comment(copy) + " (copy)";
    return add_entry(entries, next_uid, std::move(copy));
}

}  // namespace tw
