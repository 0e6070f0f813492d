#include "core/editor/existing_entries.h"

#include <unordered_map>
#include <utility>

#include "core/editor/entry_ops.h"
#include "core/model/entry.h"
#include "core/util/utf8.h"

namespace tw {

namespace {

// Name and keys as a user reads them: trimmed, lower-cased, keys in order.
std::string name_and_keys(const EntryFields& f) {
    std::string out = utf8_lower(trim(f.name));
    out += '\x1f';
    for (const std::string& k : parse_keys_field(f.keys)) {
        out += k;
        out += '\x1e';
    }
    return out;
}

}  // namespace

std::optional<OnExisting> on_existing_from_name(std::string_view name) {
    if (name == "skip") return OnExisting::Skip;
    if (name == "update") return OnExisting::Update;
    if (name == "add") return OnExisting::Add;
    return std::nullopt;
}

MergePlan plan_import_merge(const Lorebook& book, const Lorebook& incoming) {
    std::unordered_map<std::string, Uid> by_name, by_content;
    by_name.reserve(book.size());
    by_content.reserve(book.size());
    book.for_each([&](Uid uid, const Entry& e) {
        const EntryFields f = entry_fields(e);
        by_name.emplace(name_and_keys(f), uid);
        if (!f.content.empty()) by_content.emplace(f.content, uid);
    });
    MergePlan plan;
    plan.matches.reserve(incoming.size());
    incoming.for_each([&](Uid, const Entry& e) {
        const EntryFields f = entry_fields(e);
        const std::string nk = name_and_keys(f);
        ExistingMatch m;
        if (auto it = by_name.find(nk); it != by_name.end()) m.existing = it->second;
        else if (auto c = by_content.find(trim(f.content)); !f.content.empty() && c != by_content.end())
            m.existing = c->second;
        if (m.existing) {
            const EntryFields there = entry_fields(book.at(*m.existing));
            m.changed = name_and_keys(there) != nk || there.content != trim(f.content);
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
    std::string s = std::to_string(plan.fresh) + " new, " + std::to_string(plan.existing) +
                    " already in the lorebook";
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
