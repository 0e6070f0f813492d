#include "core/review/view_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/editor/editor_rows.h"
#include "core/helpers/tokens.h"
#include "core/util/utf8.h"

namespace tw {

const std::vector<std::string>& VIEW_SORTS() {
    static const std::vector<std::string> sorts = {"A-Z",      "Z-A",        "Tokens ↑",
                                                   "Tokens ↓", "Trigger% ↑", "Trigger% ↓"};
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
    _used[stamp] = true;
    auto [it, fresh] = _infos.try_emplace(stamp);
    if (fresh) {
        it->second.tokens = estimate_tokens(entry_content(entry));
        it->second.name = entry_display_name(entry, uid);
        it->second.name_lower = utf8_lower(it->second.name);
        it->second.comment_lower = utf8_lower(entry_comment(entry));
    }
    return it->second;
}

void ViewTableCache::keep_only_used() {
    for (auto it = _infos.begin(); it != _infos.end();)
        it = _used.count(it->first) ? std::next(it) : _infos.erase(it);
    _used.clear();
}

ViewTable build_view_table(const Lorebook& entries, const std::string& search, const std::string& sort,
                           ViewTableCache* cache) {
    ViewTableCache local;
    ViewTableCache& infos = cache ? *cache : local;
    ViewTable table;
    if (entries.empty()) {
        table.statistics = "0 entries";
        return table;
    }
    struct Item {
        ViewRow row;
        const std::string* comment_lower;  // in the cache, whose entries stay put
    };
    std::vector<Item> items;
    items.reserve(entries.size());
    const std::string needle = utf8_lower(search);
    entries.for_each_stamped([&](Uid uid, const Entry& e, std::uint64_t stamp) {
        if (!e.is_object()) return;
        ViewTableCache::Info& info = infos.info(stamp, e, uid);
        if (!needle.empty() && info.name_lower.find(needle) == std::string::npos) {
            if (!info.content_lowered) {
                info.content_lower = utf8_lower(entry_content(e));
                info.content_lowered = true;
            }
            if (info.content_lower.find(needle) == std::string::npos) return;
        }
        Item item;
        item.row.uid = uid;
        item.row.name = info.name;
        item.row.enabled = entry_enabled(e);
        item.row.constant = flag(e, "constant");
        item.row.ai_generated = ai_generated(e);
        item.row.tokens = info.tokens;
        item.row.trigger_pct = entry_trigger_pct(e);
        item.comment_lower = &info.comment_lower;
        items.push_back(std::move(item));
    });
    infos.keep_only_used();
    auto by = [&](auto key, bool descending) {
        std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
            return descending ? key(b) < key(a) : key(a) < key(b);
        });
    };
    if (sort == "A-Z" || sort == "Z-A") by([](const Item& i) -> const std::string& { return *i.comment_lower; }, sort == "Z-A");
    else if (sort == "Tokens ↑" || sort == "Tokens ↓")
        by([](const Item& i) { return i.row.tokens; }, sort == "Tokens ↓");
    else if (sort == "Trigger% ↑" || sort == "Trigger% ↓")
        by([](const Item& i) { return i.row.trigger_pct; }, sort == "Trigger% ↓");

    long long tokens = 0;
    table.rows.reserve(items.size());
    for (auto& item : items) {
        tokens += item.row.tokens;
        table.rows.push_back(std::move(item.row));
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
