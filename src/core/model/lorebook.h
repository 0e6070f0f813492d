#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/model/entry.h"

namespace tw {

// The lorebook: a map from uid to entry that iterates in insertion order.
//
// Copies are cheap and behave as deep copies. Entries live in fixed-size
// chunks shared between copies; a change clones only the chunk and the entry
// it touches (copy-on-write), so fifty undo snapshots of a large lorebook
// cost little more than one. Use from one thread at a time.
class Lorebook {
public:
    Lorebook() = default;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool contains(Uid uid) const { return find(uid) != nullptr; }

    // The entry under `uid`, or nullptr.
    const Entry* find(Uid uid) const;
    // The entry under `uid`; throws std::out_of_range when absent.
    const Entry& at(Uid uid) const;

    // A writable entry; clones it first when a copy still shares it. Returns
    // nullptr when absent. Do not keep the pointer across other changes.
    Entry* edit(Uid uid);

    // Stores `entry` under `uid`: a new uid goes to the end, an existing one
    // keeps its place.
    void set(Uid uid, Entry entry);
    bool erase(Uid uid);
    void clear();

    // Uids in insertion order.
    std::vector<Uid> uids() const;
    // Calls fn(uid, entry) in insertion order.
    void for_each(const std::function<void(Uid, const Entry&)>& fn) const;
    // Calls fn(uid, entry, stamp) in insertion order. The stamp changes
    // whenever the entry under a uid is stored or handed out by edit(), and
    // copies that share an entry share its stamp: a key for caches of values
    // derived from an entry.
    void for_each_stamped(const std::function<void(Uid, const Entry&, std::uint64_t)>& fn) const;
    // The stamps of for_each_stamped in insertion order, and whether a list
    // taken so is still current: no entry stored, added, removed or moved since.
    std::vector<std::uint64_t> stamps() const;
    bool has_stamps(const std::vector<std::uint64_t>& stamps) const;
    // Largest uid, or -1 when empty.
    Uid max_uid() const;

    bool operator==(const Lorebook& other) const;

    // What changed from `before` to this book: uids only here (added), only in
    // `before` (removed), and in both with a different value (changed), each
    // in this book's (removed: `before`'s) order. Runs of storage the two
    // still share are skipped whole, so comparing a book with an undo
    // snapshot of itself costs little more than the entries really touched.
    struct Difference {
        std::vector<Uid> added;
        std::vector<Uid> changed;
        std::vector<Uid> removed;
        bool empty() const { return added.empty() && changed.empty() && removed.empty(); }
    };
    Difference difference_from(const Lorebook& before) const;
    // True when both share the storage of the entry under `uid` (for tests).
    bool shares_entry_with(const Lorebook& other, Uid uid) const;

    static constexpr std::size_t CHUNK_SIZE = 64;

private:
    struct Slot {
        Uid uid;
        std::shared_ptr<Entry> entry;
        std::uint64_t stamp;
    };
    struct Chunk {
        std::vector<Slot> items;
    };
    struct Pos {
        std::size_t chunk;
        std::size_t slot;
    };

    bool locate(Uid uid, Pos& pos) const;
    Chunk& writable_chunk(std::size_t index);

    std::vector<std::shared_ptr<Chunk>> chunks_;
    std::size_t size_ = 0;
    // True while insertion order is ascending uid order (the normal case:
    // new entries take next_uid), which allows binary search.
    bool sorted_ = true;
};

// Adds `entry` under next_uid following the entry-creation rules: `uid` and
// `displayIndex` are set to next_uid, the entry is stored, next_uid grows by
// one. Returns the new uid.
Uid add_entry(Lorebook& book, Uid& next_uid, Entry entry);

}  // namespace tw
