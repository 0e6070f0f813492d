#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include "core/model/lorebook.h"

namespace tw {

// The trash bin: trash records (deleted entries with `_trashed_at`,
// `_original_uid` and, when they had one, `_history`), oldest first.
//
// Like the lorebook, copies are cheap and behave as deep copies: records live
// in chunks shared between copies and a change clones only what it touches.
class TrashBin {
public:
    std::size_t size() const { return _records.size(); }
    bool empty() const { return _records.empty(); }

    // The record at `index` (0 = oldest), or nullptr.
    const json* at(std::size_t index) const;
    void push_back(json record);
    // Removes and returns the record at `index`; nullopt when out of range.
    std::optional<json> take(std::size_t index);
    void clear();

    // As a project file holds it: a JSON list.
    json to_json() const;
    // Every element of a list is kept as it is; anything else gives an empty bin.
    static TrashBin from_json(const json& list);

    bool operator==(const TrashBin& other) const { return to_json() == other.to_json(); }
    // True when nothing was trashed, restored or purged since `before`, a
    // copy of this bin (cheap: shared records are not compared).
    bool unchanged_since(const TrashBin& before) const {
        return _next_key == before._next_key && _records == before._records;
    }

private:
    // Keys are a running number, so the order is the order of trashing.
    Lorebook _records;
    Uid _next_key = 0;
};

// Entry histories: for each uid the list of that entry's earlier versions,
// oldest first. Copies are cheap and behave as deep copies.
class EntryHistories {
public:
    std::size_t size() const { return _lists.size(); }
    bool empty() const { return _lists.empty(); }

    // The version list of `uid`, or nullptr when it has none. A list read
    // from a file may hold anything; readers check.
    const json* find(Uid uid) const { return _lists.find(uid); }
    // Replaces the list of `uid` (an empty list or a non-list removes it).
    void set(Uid uid, json versions);
    // Removes and returns the list of `uid`.
    std::optional<json> take(Uid uid);
    void clear() { _lists.clear(); }
    std::vector<Uid> uids() const { return _lists.uids(); }
    std::size_t version_count() const;

    // As a project file holds it, keyed by uid.
    std::map<Uid, json> to_map() const;
    static EntryHistories from_map(const std::map<Uid, json>& lists);

    bool operator==(const EntryHistories& other) const { return _lists == other._lists; }

private:
    Lorebook _lists;
};

// Everything one undo snapshot holds: the lorebook, the next uid, the trash
// bin and the entry histories, so that undo and redo move entries between the
// lorebook and the trash consistently.
struct LorebookState {
    Lorebook entries;
    Uid next_uid = 0;
    TrashBin trash_bin;
    EntryHistories entry_history;
};

// What one change did to a lorebook state: the entries added, changed and
// removed, and whether next_uid, the trash bin or the histories moved.
struct LoreDiff {
    Lorebook::Difference entries;
    bool next_uid = false;
    bool trash = false;
    bool history = false;
    bool empty() const { return entries.empty() && !next_uid && !trash && !history; }
};
LoreDiff diff_lore(const LorebookState& before, const LorebookState& after);

}  // namespace tw
