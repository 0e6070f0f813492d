#include "core/analyses/duplicates.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <queue>
#include <thread>
#include <unordered_map>

#include "core/analyses/text_scanner.h"
#include "core/simulate/key_automaton.h"
#include "core/util/parallel.h"
#include "core/util/utf8.h"

#include <utf8proc.h>

namespace tw {

namespace {

// ---- Likeness ----

constexpr std::size_t SKETCH_WORDS = 64;
constexpr double CONTENT_WEIGHT = 0.6;
constexpr double KEYS_WEIGHT = 0.25;
constexpr double NAME_WEIGHT = 0.15;

std::uint64_t mix(std::uint64_t h) {  // splitmix64's finaliser
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    return h ^ (h >> 31);
}

std::uint64_t hash_bytes(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
    for (const unsigned char c : text) h = (h ^ c) * 0x100000001b3ULL;
    return mix(h);
}

constexpr std::size_t SKETCH_KEYS = 32;

// What the likeness reads of an entry's content and keys, worked out once
// per entry into fixed room, so that many entries can be worked out side by
// side without asking the allocator (which the program runs with one arena).
struct Sketch {
    // The smallest SKETCH_WORDS hashes of the content's distinct words,
    // ascending: all of them when it has fewer (and then the share in
    // common is exact).
    std::array<std::uint32_t, SKETCH_WORDS> words;
    // The same for the distinct keys, lower-cased and trimmed.
    std::array<std::uint32_t, SKETCH_KEYS> keys;
    std::uint8_t word_count = 0;
    std::uint8_t key_count = 0;
};

// A lower-case name and its length in code points.
struct NameForm {
    std::string_view lower;
    std::size_t length = 0;
};

// Hashes are cut to 32 bits where they are kept: among the few thousand
// words of an entry two rarely meet, and the sketches stay small enough to
// be compared from the cache.
std::uint32_t short_hash(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }

// The distinct hashes of a text's words, gathered in a small open table
// that is emptied by a generation count instead of clearing.
class DistinctHashes {
public:
    void start() {
        if (++generation_ == 0) {
            std::fill(stamp_.begin(), stamp_.end(), 0);
            generation_ = 1;
        }
        list.clear();
    }
    void add(std::uint32_t h) {
        if (list.size() * 2 >= slots_.size()) grow();
        std::size_t at = h & (slots_.size() - 1);
        while (stamp_[at] == generation_) {
            if (slots_[at] == h) return;
            at = (at + 1) & (slots_.size() - 1);
        }
        stamp_[at] = generation_;
        slots_[at] = h;
        list.push_back(h);
    }
    // The smallest `limit` hashes, ascending, into `out`.
    void smallest(std::uint32_t* out, std::uint8_t& count, std::size_t limit) {
        if (list.size() > limit) {
            std::nth_element(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(limit), list.end());
            list.resize(limit);
        }
        std::sort(list.begin(), list.end());
        std::copy(list.begin(), list.end(), out);
        count = static_cast<std::uint8_t>(list.size());
    }
    std::vector<std::uint32_t> list;  // in the order first seen

private:
    void grow() {
        const std::size_t size = std::max<std::size_t>(1024, slots_.size() * 2);
        slots_.assign(size, 0);
        stamp_.assign(size, 0);
        generation_ = 1;
        for (const std::uint32_t h : list) {
            std::size_t at = h & (size - 1);
            while (stamp_[at] == generation_) at = (at + 1) & (size - 1);
            stamp_[at] = generation_;
            slots_[at] = h;
        }
    }
    std::vector<std::uint32_t> slots_;
    std::vector<std::uint32_t> stamp_;
    std::uint32_t generation_ = 0;
};

// Bytes that belong to words: ASCII letters and digits, and every byte of a
// non-ASCII character.
constexpr std::array<bool, 256> WORD_BYTES = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<std::size_t>(c)] =
            c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return t;
}();

// An ASCII word read eight bytes at a time: setting bit 0x20 of each byte
// lower-cases letters and leaves digits as they are. Whole eight-byte loads
// are made while they stay before `end`, the bytes past the word masked off.
std::uint64_t hash_ascii_word(const char* p, std::size_t n, const char* end) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ n;
    while (n > 0) {
        const std::size_t take = std::min<std::size_t>(n, 8);
        std::uint64_t chunk = 0;
        if (end - p >= 8) {
            std::memcpy(&chunk, p, 8);
            if (take < 8) chunk &= (std::uint64_t{1} << (8 * take)) - 1;
        } else {
            std::memcpy(&chunk, p, take);
        }
        chunk |= 0x2020202020202020ULL >> (8 * (8 - take));
        h = std::rotl((h ^ chunk) * 0x9fb21c651e98df25ULL, 29);
        p += take;
        n -= take;
    }
    return mix(h);
}

// A word with non-ASCII characters, lower-cased character by character.
std::uint64_t hash_other_word(std::string_view word) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ word.size();
    std::size_t pos = 0;
    while (pos < word.size()) {
        const auto cp = static_cast<std::uint32_t>(
            utf8proc_tolower(static_cast<utf8proc_int32_t>(decode_utf8(word, pos))));
        h = mix(h ^ cp);
    }
    return mix(h ^ 0xff);
}

// Words are runs of ASCII letters and digits and of any non-ASCII
// character; case is set aside.
void sketch_words(std::string_view text, Sketch& out) {
    static thread_local DistinctHashes distinct;
    distinct.start();
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t pos = 0;
    while (pos < size) {
        while (pos < size && !WORD_BYTES[static_cast<unsigned char>(data[pos])]) ++pos;
        const std::size_t start = pos;
        bool ascii = true;
        while (pos < size && WORD_BYTES[static_cast<unsigned char>(data[pos])]) {
            ascii &= static_cast<unsigned char>(data[pos]) < 0x80;
            ++pos;
        }
        if (pos == start) break;
        distinct.add(short_hash(ascii ? hash_ascii_word(data + start, pos - start, data + size)
                                      : hash_other_word(text.substr(start, pos - start))));
    }
    distinct.smallest(out.words.data(), out.word_count, SKETCH_WORDS);
}

// `text` without the white space around it (as trim, read in place).
std::string_view trim_view(std::string_view text) {
    std::size_t pos = 0, first = std::string_view::npos, last = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        if (!is_unicode_space(decode_utf8(text, pos))) {
            if (first == std::string_view::npos) first = at;
            last = pos;
        }
    }
    return first == std::string_view::npos ? std::string_view{} : text.substr(first, last - first);
}

// The entry's keys as entry_keys reads them, each trimmed and lower-cased.
void sketch_keys(const Entry& e, Sketch& out) {
    static thread_local DistinctHashes distinct;
    static thread_local std::string lower;
    distinct.start();
    const auto add = [&](std::string_view key) {
        const std::string_view trimmed = trim_view(key);
        if (trimmed.empty()) return;
        const std::size_t n = utf8_lower_to(lower, trimmed);
        distinct.add(short_hash(hash_bytes(std::string_view(lower.data(), n))));
    };
    const auto it = e.is_object() ? e.find("key") : e.end();
    if (e.is_object() && it != e.end() && it->is_array()) {
        for (const auto& k : *it)
            if (k.is_string()) add(k.get_ref<const std::string&>());
    } else if (e.is_object() && it != e.end() && it->is_string()) {
        const std::string_view text = it->get_ref<const std::string&>();
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t comma = std::min(text.find(',', start), text.size());
            add(text.substr(start, comma - start));
            start = comma + 1;
        }
    }
    distinct.smallest(out.keys.data(), out.key_count, SKETCH_KEYS);
}

// `content` read in place (empty when missing or not a text).
std::string_view content_view(const Entry& e) {
    if (!e.is_object()) return {};
    const auto c = e.find("content");
    return c != e.end() && c->is_string() ? std::string_view(c->get_ref<const std::string&>())
                                          : std::string_view{};
}

Sketch sketch_entry(const Entry& e) {
    Sketch out;
    sketch_words(content_view(e), out);
    sketch_keys(e, out);
    return out;
}

// The share of distinct items two sets have in common, from their ascending
// samples: among the smallest `cap` items of the two together, the share
// found in both.
double shared_share(const std::uint32_t* a, std::size_t na, const std::uint32_t* b, std::size_t nb,
                    std::size_t cap) {
    std::size_t i = 0, j = 0, seen = 0, both = 0;
    while (seen < cap && (i < na || j < nb)) {
        if (j == nb || (i < na && a[i] < b[j])) {
            ++i;
        } else if (i == na || b[j] < a[i]) {
            ++j;
        } else {
            ++i, ++j, ++both;
        }
        ++seen;
    }
    return seen == 0 ? 0.0 : static_cast<double>(both) / static_cast<double>(seen);
}

double name_share(const NameForm& a, const NameForm& b) {
    if (a.lower.empty() || b.lower.empty()) return 0.0;
    if (a.lower == b.lower) return 1.0;
    const bool contained = a.lower.size() < b.lower.size() ? b.lower.find(a.lower) != std::string_view::npos
                                                           : a.lower.find(b.lower) != std::string_view::npos;
    if (!contained) return 0.0;
    return static_cast<double>(std::min(a.length, b.length)) /
           static_cast<double>(std::max(a.length, b.length));
}

double weigh(const Sketch& a, const NameForm& an, const Sketch& b, const NameForm& bn) {
    double sum = NAME_WEIGHT * name_share(an, bn);
    double weights = NAME_WEIGHT;
    if (a.word_count > 0 || b.word_count > 0) {
        sum += CONTENT_WEIGHT *
               shared_share(a.words.data(), a.word_count, b.words.data(), b.word_count, SKETCH_WORDS);
        weights += CONTENT_WEIGHT;
    }
    if (a.key_count > 0 || b.key_count > 0) {
        sum +=
            KEYS_WEIGHT * shared_share(a.keys.data(), a.key_count, b.keys.data(), b.key_count, SKETCH_KEYS);
        weights += KEYS_WEIGHT;
    }
    return sum / weights;
}

// Every entry's sketch, worked out on other threads (the machine's cores
// but one) from the moment it is made, while the caller indexes the names.
// Entries without a name are in no pair and are skipped.
class Sketcher {
public:
    explicit Sketcher(const std::vector<const Entry*>& stored) : stored_(stored), sketches_(stored.size()) {
        worker_ = std::jthread([this] {
            parallel_ranges(
                stored_.size(),
                [this](std::size_t begin, std::size_t end) {
                    for (std::size_t i = begin; i < end; ++i)
                        if (!is_blank(entry_comment_view(*stored_[i])))
                            sketches_[i] = sketch_entry(*stored_[i]);
                },
                64, 1);
        });
    }
    const std::vector<Sketch>& done() {
        if (worker_.joinable()) worker_.join();
        return sketches_;
    }

private:
    static std::string_view entry_comment_view(const Entry& e) {
        if (!e.is_object()) return {};
        const auto c = e.find("comment");
        return c != e.end() && c->is_string() ? std::string_view(c->get_ref<const std::string&>())
                                              : std::string_view{};
    }
    const std::vector<const Entry*>& stored_;
    std::vector<Sketch> sketches_;
    std::jthread worker_;  // last: joined before the rest goes
};

std::vector<const Entry*> stored_entries(const Lorebook& book) {
    std::vector<const Entry*> out;
    out.reserve(book.size());
    book.for_each([&](Uid, const Entry& e) { out.push_back(&e); });
    return out;
}

// ---- Names ----

// An entry as the finder names it.
struct Named {
    Uid uid = 0;
    std::string name;     // as shown
    std::string comment;  // as written
};

// Distinct lower-case names, the entries (positions) that bear each, and for
// each name the other names it contains or is contained in.
struct NameIndex {
    std::vector<Named> entries;
    std::vector<std::size_t> name_of;                            // per entry; SIZE_MAX for a blank name
    std::vector<std::string> names;                              // per name, lower-case
    std::vector<std::size_t> name_lengths;                       // per name, in code points
    std::vector<std::vector<std::size_t>> bearers;               // per name, ascending positions
    std::vector<std::vector<std::size_t>> related;               // per name: itself, its sub- and super-names
    std::vector<std::pair<std::size_t, std::size_t>> contained;  // (inner, outer), inner != outer

    NameForm name_form(std::size_t i) const { return {names[name_of[i]], name_lengths[name_of[i]]}; }
    double weigh_pair(const std::vector<Sketch>& sketches, std::size_t i, std::size_t j) const {
        return weigh(sketches[i], name_form(i), sketches[j], name_form(j));
    }
    DuplicatePair pair(std::size_t i, std::size_t j, double likeness) const {
        return {{entries[i].uid, entries[i].name}, {entries[j].uid, entries[j].name}, likeness};
    }
};

NameIndex index_names(const Lorebook& book) {
    NameIndex x;
    x.entries.reserve(book.size());
    book.for_each([&](Uid uid, const Entry& e) {
        x.entries.push_back({uid, entry_display_name(e, uid), entry_comment(e)});
    });
    const std::size_t n = x.entries.size();
    x.name_of.assign(n, SIZE_MAX);
    std::unordered_map<std::string, std::size_t> ids;
    std::vector<std::string>& names = x.names;
    for (std::size_t i = 0; i < n; ++i) {
        if (trim(x.entries[i].comment).empty()) continue;
        std::string lower = utf8_lower(x.entries[i].comment);
        auto [it, added] = ids.emplace(lower, names.size());
        if (added) {
            names.push_back(std::move(lower));
            x.bearers.emplace_back();
        }
        x.name_of[i] = it->second;
        x.bearers[it->second].push_back(i);
    }
    for (const auto& name : names) x.name_lengths.push_back(codepoint_count(name));
    TextScanner automaton;
    std::vector<std::size_t> name_of_pattern(names.size());
    for (std::size_t d = 0; d < names.size(); ++d)
        name_of_pattern[static_cast<std::size_t>(automaton.add(names[d]))] = d;
    automaton.build();
    x.related.resize(names.size());
    std::vector<std::size_t> seen(names.size(), SIZE_MAX);
    for (std::size_t outer = 0; outer < names.size(); ++outer) {
        x.related[outer].push_back(outer);
        automaton.scan(names[outer], [&](int pid, std::size_t) {
            const std::size_t inner = name_of_pattern[static_cast<std::size_t>(pid)];
            if (inner == outer || seen[inner] == outer) return;
            seen[inner] = outer;
            x.contained.emplace_back(inner, outer);
        });
    }
    for (const auto& [inner, outer] : x.contained) {
        x.related[outer].push_back(inner);
        x.related[inner].push_back(outer);
    }
    return x;
}

// Walks the pairs in order: for each entry, its later partners by position,
// merged from the bearer lists of its related names. `fn(i, j)` returns
// false to stop.
void walk_pairs(const NameIndex& x, const std::function<bool(std::size_t, std::size_t)>& fn) {
    using Cursor = std::pair<std::size_t, std::size_t>;  // (position, name)
    std::priority_queue<Cursor, std::vector<Cursor>, std::greater<>> heap;
    std::vector<std::size_t> next_at;
    for (std::size_t i = 0; i < x.entries.size(); ++i) {
        const std::size_t d = x.name_of[i];
        if (d == SIZE_MAX) continue;
        const auto& rel = x.related[d];
        next_at.assign(rel.size(), 0);
        for (std::size_t r = 0; r < rel.size(); ++r) {
            const auto& list = x.bearers[rel[r]];
            const auto it = std::upper_bound(list.begin(), list.end(), i);
            next_at[r] = static_cast<std::size_t>(it - list.begin());
            if (it != list.end()) heap.emplace(*it, r);
        }
        while (!heap.empty()) {
            const auto [j, r] = heap.top();
            heap.pop();
            if (!fn(i, j)) return;
            const auto& list = x.bearers[rel[r]];
            if (++next_at[r] < list.size()) heap.emplace(list[next_at[r]], r);
        }
    }
}

// Keeps the `limit` most alike of the pairs it is given; among equals the
// one given first wins (pairs come in lorebook order).
class TopPairs {
public:
    struct Kept {
        double likeness;
        std::size_t first, second;  // positions
    };
    explicit TopPairs(std::size_t limit) : limit_(limit) {}
    void offer(double likeness, std::size_t first, std::size_t second) {
        if (limit_ == 0) return;
        const Ranked r{{likeness, first, second}, order_++};
        if (heap_.size() == limit_) {
            if (!better(r, heap_.front())) return;
            std::pop_heap(heap_.begin(), heap_.end(), better);
            heap_.back() = r;
        } else {
            heap_.push_back(r);
        }
        std::push_heap(heap_.begin(), heap_.end(), better);
    }
    std::vector<Kept> take() {
        std::sort(heap_.begin(), heap_.end(), better);
        std::vector<Kept> out;
        out.reserve(heap_.size());
        for (const auto& r : heap_) out.push_back(r.kept);
        return out;
    }

private:
    struct Ranked {
        Kept kept;
        unsigned long long order;
    };
    static bool better(const Ranked& a, const Ranked& b) {
        if (a.kept.likeness != b.kept.likeness) return a.kept.likeness > b.kept.likeness;
        return a.order < b.order;
    }
    std::size_t limit_;
    unsigned long long order_ = 0;
    std::vector<Ranked> heap_;  // the worst kept on top
};

std::string quoted_pair(const DuplicatePair& p) {
    return "('" + p.first.name + "', '" + p.second.name + "')";
}

}  // namespace

double entry_likeness(const Entry& a, const Entry& b) {
    const std::string an = utf8_lower(entry_comment(a));
    const std::string bn = utf8_lower(entry_comment(b));
    return weigh(sketch_entry(a), {an, codepoint_count(an)}, sketch_entry(b), {bn, codepoint_count(bn)});
}

std::string likeness_text(double value) {
    const int percent = static_cast<int>(std::floor(std::clamp(value, 0.0, 1.0) * 100.0 + 1e-9));
    return std::to_string(percent) + "% alike";
}

DuplicateResult find_duplicates(const Lorebook& book, std::size_t limit) {
    const std::vector<const Entry*> stored = limit > 0 ? stored_entries(book) : std::vector<const Entry*>{};
    std::optional<Sketcher> sketcher;
    if (limit > 0) sketcher.emplace(stored);
    NameIndex x = index_names(book);
    DuplicateResult out;
    for (const auto& list : x.bearers) {
        const auto c = static_cast<unsigned long long>(list.size());
        out.total_pairs += c * (c - 1) / 2;
    }
    for (const auto& [inner, outer] : x.contained)
        out.total_pairs += static_cast<unsigned long long>(x.bearers[inner].size()) * x.bearers[outer].size();
    if (limit == 0 || out.total_pairs == 0) return out;
    const std::vector<Sketch>& sketches = sketcher->done();
    // The pairs are weighed side by side a batch at a time; only the pairs
    // kept are named.
    constexpr std::size_t BATCH = 1 << 17;
    std::vector<std::pair<std::size_t, std::size_t>> batch;
    std::vector<double> weights;
    TopPairs top(limit);
    const auto weigh_batch = [&] {
        weights.resize(batch.size());
        parallel_ranges(
            batch.size(),
            [&](std::size_t begin, std::size_t end) {
                for (std::size_t k = begin; k < end; ++k)
                    weights[k] = x.weigh_pair(sketches, batch[k].first, batch[k].second);
            },
            1024);
        for (std::size_t k = 0; k < batch.size(); ++k) top.offer(weights[k], batch[k].first, batch[k].second);
        batch.clear();
    };
    walk_pairs(x, [&](std::size_t i, std::size_t j) {
        batch.emplace_back(i, j);
        if (batch.size() == BATCH) weigh_batch();
        return ++out.ranked_pairs < RANKED_DUPLICATES_LIMIT;
    });
    weigh_batch();
    for (const auto& kept : top.take()) out.pairs.push_back(x.pair(kept.first, kept.second, kept.likeness));
    return out;
}

void for_each_duplicate(const Lorebook& book, const std::function<bool(const DuplicatePair&)>& fn) {
    const std::vector<const Entry*> stored = stored_entries(book);
    Sketcher sketcher(stored);
    const NameIndex x = index_names(book);
    const std::vector<Sketch>& sketches = sketcher.done();
    walk_pairs(x,
               [&](std::size_t i, std::size_t j) { return fn(x.pair(i, j, x.weigh_pair(sketches, i, j))); });
}

DuplicateResult find_duplicates_naive(const Lorebook& book, std::size_t limit) {
    const std::vector<AnalysisEntry> entries = analysis_entries(book);
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(trim(e.comment).empty() ? std::string() : utf8_lower(e.comment));
    DuplicateResult out;
    std::vector<DuplicatePair> all;
    for (std::size_t i = 0; i < entries.size(); ++i)
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            const std::string& a = names[i];
            const std::string& b = names[j];
            if (a.empty() || b.empty()) continue;
            if (a == b || a.find(b) != std::string::npos || b.find(a) != std::string::npos) {
                ++out.total_pairs;
                all.push_back({{entries[i].uid, entries[i].name},
                               {entries[j].uid, entries[j].name},
                               entry_likeness(*book.find(entries[i].uid), *book.find(entries[j].uid))});
            }
        }
    out.ranked_pairs = out.total_pairs;
    std::stable_sort(all.begin(), all.end(),
                     [](const DuplicatePair& a, const DuplicatePair& b) { return a.likeness > b.likeness; });
    if (all.size() > limit) all.resize(limit);
    out.pairs = std::move(all);
    return out;
}

std::string duplicates_status(const DuplicateResult& result) {
    if (result.total_pairs == 0) return "✅ No duplicates found";
    return "Found " + std::to_string(result.total_pairs) + " potential duplicates";
}

std::string duplicates_log_line(const DuplicateResult& result) {
    std::string out = "Duplicates: [";
    // Reads only the stored pairs, so a search limit below five shortens the line too.
    for (std::size_t i = 0; i < result.pairs.size() && i < 5; ++i) {
        if (i > 0) out += ", ";
        out += quoted_pair(result.pairs[i]);
    }
    return out + "]";
}

}  // namespace tw
