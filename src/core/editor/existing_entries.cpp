#include "core/editor/existing_entries.h"

#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/editor/entry_ops.h"
#include "core/model/entry.h"
#include "core/util/utf8.h"

namespace tw {

namespace {

std::string_view text_of(const Entry& e, const char* member) {
    if (!e.is_object()) return {};
    const auto it = e.find(member);
    return it != e.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>())
                                            : std::string_view();
}

std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// Name and keys as a user reads them: trimmed, lower-cased, keys in order
// (a list, or one comma-separated text as the editor shows it).
std::string name_and_keys(const Entry& e) {
    std::string out = utf8_lower(trimmed(text_of(e, "comment")));
    out += '\x1f';
    auto add_key = [&](std::string_view k) {
        k = trimmed(k);
        if (k.empty()) return;
        out += utf8_lower(k);
        out += '\x1e';
    };
    const auto it = e.is_object() ? e.find("key") : e.end();
    if (it != e.end() && it->is_array()) {
        for (const json& k : *it)
            if (k.is_string()) add_key(k.get_ref<const std::string&>());
    } else if (it != e.end() && it->is_string()) {
        std::string_view rest = it->get_ref<const std::string&>();
        for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos;
             rest.remove_prefix(comma + 1))
            add_key(rest.substr(0, comma));
        add_key(rest);
    }
    return out;
}

// The content the editor shows, trimmed (a view into the entry).
std::string_view content_of(const Entry& e) { return trimmed(text_of(e, "content")); }

}  // namespace

std::optional<OnExisting> on_existing_from_name(std::string_view name) {
    if (name == "skip") return OnExisting::Skip;
    if (name == "update") return OnExisting::Update;
    if (name == "add") return OnExisting::Add;
    return std::nullopt;
}

MergePlan plan_import_merge(const Lorebook& book, const Lorebook& incoming) {
    // Views into the book's own entries, which outlive the maps.
    std::unordered_map<std::string, Uid> by_name;
    std::unordered_map<std::string_view, Uid> by_content;
    by_name.reserve(book.size());
    by_content.reserve(book.size());
    book.for_each([&](Uid uid, const Entry& e) {
        by_name.emplace(name_and_keys(e), uid);
        if (const std::string_view content = content_of(e); !content.empty())
            by_content.emplace(content, uid);
    });
    MergePlan plan;
    plan.matches.reserve(incoming.size());
    incoming.for_each([&](Uid, const Entry& e) {
        const std::string nk = name_and_keys(e);
        const std::string_view content = content_of(e);
        ExistingMatch m;
        if (auto it = by_name.find(nk); it != by_name.end()) m.existing = it->second;
        else if (auto c = by_content.find(content); !content.empty() && c != by_content.end())
            m.existing = c->second;
        if (m.existing) {
            const Entry& there = book.at(*m.existing);
            m.changed = name_and_keys(there) != nk || content_of(there) != content;
            ++plan.existing;
            if (m.changed) ++plan.changed;
        } else {
            ++plan.fresh;
        }
        plan.matches.push_back(m);
    });
    return plan;
}

std::string merge_counts_text(const MergePlan& plan) {
    std::string s =
        std::to_string(plan.fresh) + " new, " + std::to_string(plan.existing) + " already in the lorebook";
    if (plan.existing > 0) s += " (" + std::to_string(plan.changed) + " changed)";
    return s;
}

MergeOutcome apply_import_merge(LorebookState& state, Lorebook incoming, const MergePlan& plan,
                                OnExisting choice, const std::string& saved_at) {
    MergeOutcome out;
    std::size_t i = 0;
    for (const Uid uid : incoming.uids()) {
        const ExistingMatch m = i < plan.matches.size() ? plan.matches[i] : ExistingMatch{};
        ++i;
        Entry* e = incoming.edit(uid);
        const bool there = m.existing && state.entries.contains(*m.existing);
        if (!there || choice == OnExisting::Add) {
            (void)add_entry(state.entries, state.next_uid, std::move(*e));
            ++out.added;
        } else if (choice == OnExisting::Update && m.changed) {
            (void)save_entry_fields(state, *m.existing, entry_fields(*e), saved_at);
            ++out.updated;
        } else {
            ++out.skipped;
        }
    }
    return out;
}

}  // namespace tw
