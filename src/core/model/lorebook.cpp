#include "core/model/lorebook.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <unordered_map>

namespace tw {

namespace {
std::uint64_t next_stamp() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}
}  // namespace

bool Lorebook::locate(Uid uid, Pos& pos) const {
    if (sorted_) {
        // First chunk whose last uid is >= uid.
        auto it =
            std::lower_bound(chunks_.begin(), chunks_.end(), uid,
                             [](const std::shared_ptr<Chunk>& c, Uid u) { return c->items.back().uid < u; });
        if (it == chunks_.end()) return false;
        const auto& items = (*it)->items;
        auto s = std::lower_bound(items.begin(), items.end(), uid,
                                  [](const Slot& sl, Uid u) { return sl.uid < u; });
        if (s == items.end() || s->uid != uid) return false;
        pos = {static_cast<std::size_t>(it - chunks_.begin()), static_cast<std::size_t>(s - items.begin())};
        return true;
    }
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        const auto& items = chunks_[c]->items;
        for (std::size_t s = 0; s < items.size(); ++s) {
            if (items[s].uid == uid) {
                pos = {c, s};
                return true;
            }
        }
    }
    return false;
}

Lorebook::Chunk& Lorebook::writable_chunk(std::size_t index) {
    auto& ptr = chunks_[index];
    if (ptr.use_count() > 1) ptr = std::make_shared<Chunk>(*ptr);
    return *ptr;
}

const Entry* Lorebook::find(Uid uid) const {
    Pos pos;
    if (!locate(uid, pos)) return nullptr;
    return chunks_[pos.chunk]->items[pos.slot].entry.get();
}

const Entry& Lorebook::at(Uid uid) const {
    const Entry* e = find(uid);
    if (!e) throw std::out_of_range("no entry with uid " + std::to_string(uid));
    return *e;
}

Entry* Lorebook::edit(Uid uid) {
    Pos pos;
    if (!locate(uid, pos)) return nullptr;
    Slot& slot = writable_chunk(pos.chunk).items[pos.slot];
    if (slot.entry.use_count() > 1) slot.entry = std::make_shared<Entry>(*slot.entry);
    slot.stamp = next_stamp();
    return slot.entry.get();
}

void Lorebook::set(Uid uid, Entry entry) {
    Pos pos;
    if (locate(uid, pos)) {
        Slot& slot = writable_chunk(pos.chunk).items[pos.slot];
        slot.entry = std::make_shared<Entry>(std::move(entry));
        slot.stamp = next_stamp();
        return;
    }
    if (size_ > 0 && uid < max_uid()) sorted_ = false;
    if (chunks_.empty() || chunks_.back()->items.size() >= CHUNK_SIZE) {
        chunks_.push_back(std::make_shared<Chunk>());
        chunks_.back()->items.reserve(CHUNK_SIZE);
    }
    writable_chunk(chunks_.size() - 1)
        .items.push_back({uid, std::make_shared<Entry>(std::move(entry)), next_stamp()});
    ++size_;
}

bool Lorebook::erase(Uid uid) {
    Pos pos;
    if (!locate(uid, pos)) return false;
    Chunk& chunk = writable_chunk(pos.chunk);
    chunk.items.erase(chunk.items.begin() + static_cast<std::ptrdiff_t>(pos.slot));
    if (chunk.items.empty()) chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(pos.chunk));
    --size_;
    if (size_ == 0) sorted_ = true;
    return true;
}

void Lorebook::clear() {
    chunks_.clear();
    size_ = 0;
    sorted_ = true;
}

std::vector<Uid> Lorebook::uids() const {
    std::vector<Uid> out;
    out.reserve(size_);
    for (const auto& c : chunks_)
        for (const auto& s : c->items) out.push_back(s.uid);
    return out;
}

void Lorebook::for_each(const std::function<void(Uid, const Entry&)>& fn) const {
    for (const auto& c : chunks_)
        for (const auto& s : c->items) fn(s.uid, *s.entry);
}

void Lorebook::for_each_stamped(const std::function<void(Uid, const Entry&, std::uint64_t)>& fn) const {
    for (const auto& c : chunks_)
        for (const auto& s : c->items) fn(s.uid, *s.entry, s.stamp);
}

std::vector<std::uint64_t> Lorebook::stamps() const {
    std::vector<std::uint64_t> out;
    out.reserve(size_);
    for (const auto& c : chunks_)
        for (const auto& s : c->items) out.push_back(s.stamp);
    return out;
}

bool Lorebook::has_stamps(const std::vector<std::uint64_t>& stamps) const {
    if (stamps.size() != size_) return false;
    std::size_t i = 0;
    for (const auto& c : chunks_)
        for (const auto& s : c->items)
            if (stamps[i++] != s.stamp) return false;
    return true;
}

Uid Lorebook::max_uid() const {
    if (size_ == 0) return -1;
    if (sorted_) return chunks_.back()->items.back().uid;
    Uid m = -1;
    for (const auto& c : chunks_)
        for (const auto& s : c->items) m = std::max(m, s.uid);
    return m;
}

Lorebook::Difference Lorebook::difference_from(const Lorebook& before) const {
    Difference out;
    const auto& mine = chunks_;
    const auto& theirs = before.chunks_;
    // Shared chunks at both ends hold the same entries in the same places.
    std::size_t head = 0;
    while (head < mine.size() && head < theirs.size() && mine[head] == theirs[head]) ++head;
    std::size_t tail = 0;
    while (tail < mine.size() - head && tail < theirs.size() - head &&
           mine[mine.size() - 1 - tail] == theirs[theirs.size() - 1 - tail])
        ++tail;
    std::vector<const Slot*> now, was;
    for (std::size_t c = head; c < mine.size() - tail; ++c)
        for (const auto& s : mine[c]->items) now.push_back(&s);
    for (std::size_t c = head; c < theirs.size() - tail; ++c)
        for (const auto& s : theirs[c]->items) was.push_back(&s);
    std::unordered_map<Uid, const Slot*> earlier;
    earlier.reserve(was.size());
    for (const Slot* s : was) earlier.emplace(s->uid, s);
    for (const Slot* s : now) {
        const auto it = earlier.find(s->uid);
        if (it == earlier.end()) {
            out.added.push_back(s->uid);
            continue;
        }
        const Slot* old = it->second;
        if (old->entry != s->entry && *old->entry != *s->entry) out.changed.push_back(s->uid);
        earlier.erase(it);
    }
    for (const Slot* s : was)
        if (earlier.count(s->uid)) out.removed.push_back(s->uid);
    return out;
}

bool Lorebook::operator==(const Lorebook& other) const {
    if (size_ != other.size_) return false;
    std::vector<std::pair<Uid, const Entry*>> a, b;
    a.reserve(size_);
    b.reserve(size_);
    for (const auto& c : chunks_)
        for (const auto& s : c->items) a.emplace_back(s.uid, s.entry.get());
    for (const auto& c : other.chunks_)
        for (const auto& s : c->items) b.emplace_back(s.uid, s.entry.get());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].first != b[i].first) return false;
        if (a[i].second != b[i].second && *a[i].second != *b[i].second) return false;
    }
    return true;
}

bool Lorebook::shares_entry_with(const Lorebook& other, Uid uid) const {
    Pos p1, p2;
    if (!locate(uid, p1) || !other.locate(uid, p2)) return false;
    return chunks_[p1.chunk]->items[p1.slot].entry == other.chunks_[p2.chunk]->items[p2.slot].entry;
}

Uid add_entry(Lorebook& book, Uid& next_uid, Entry entry) {
    const Uid uid = next_uid;
    if (!entry.is_object()) entry = json::object();
    Entry out;
    if (entry.contains("uid")) {
        // A record taken from a file keeps its field order.
        out = std::move(entry);
        out["uid"] = uid;
    } else {
        // uid leads a new record, as in the front end's files.
        out = json::object();
        out["uid"] = uid;
        for (auto it = entry.begin(); it != entry.end(); ++it) out[it.key()] = std::move(it.value());
    }
    out["displayIndex"] = uid;
    book.set(uid, std::move(out));
    ++next_uid;
    return uid;
}

}  // namespace tw
