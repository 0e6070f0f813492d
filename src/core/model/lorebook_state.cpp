#include "core/model/lorebook_state.h"

namespace tw {

const json* TrashBin::at(std::size_t index) const {
    if (index >= _records.size()) return nullptr;
    const std::vector<Uid> keys = _records.uids();
    return _records.find(keys[index]);
}

void TrashBin::push_back(json record) { _records.set(_next_key++, std::move(record)); }

std::optional<json> TrashBin::take(std::size_t index) {
    if (index >= _records.size()) return std::nullopt;
    const Uid key = _records.uids()[index];
    json record = _records.at(key);
    _records.erase(key);
    return record;
}

void TrashBin::clear() { _records.clear(); }

json TrashBin::to_json() const {
    json list = json::array();
    _records.for_each([&](Uid, const json& record) { list.push_back(record); });
    return list;
}

TrashBin TrashBin::from_json(const json& list) {
    TrashBin bin;
    if (list.is_array())
        for (const auto& record : list) bin.push_back(record);
    return bin;
}

void EntryHistories::set(Uid uid, json versions) {
    if (!versions.is_array() || versions.empty()) {
        _lists.erase(uid);
        return;
    }
    _lists.set(uid, std::move(versions));
}

std::optional<json> EntryHistories::take(Uid uid) {
    const json* list = _lists.find(uid);
    if (!list) return std::nullopt;
    json out = *list;
    _lists.erase(uid);
    return out;
}

std::size_t EntryHistories::version_count() const {
    std::size_t n = 0;
    _lists.for_each([&](Uid, const json& list) { n += list.is_array() ? list.size() : 0; });
    return n;
}

std::map<Uid, json> EntryHistories::to_map() const {
    std::map<Uid, json> out;
    _lists.for_each([&](Uid uid, const json& list) { out[uid] = list; });
    return out;
}

EntryHistories EntryHistories::from_map(const std::map<Uid, json>& lists) {
    EntryHistories h;
    // Kept as read, even when not a list, so a project saves back unchanged.
    for (const auto& [uid, list] : lists) h._lists.set(uid, list);
    return h;
}

LoreDiff diff_lore(const LorebookState& before, const LorebookState& after) {
    LoreDiff d;
    d.entries = after.entries.difference_from(before.entries);
    d.next_uid = after.next_uid != before.next_uid;
    d.trash = !after.trash_bin.unchanged_since(before.trash_bin);
    d.history = !(after.entry_history == before.entry_history);
    return d;
}

}  // namespace tw
