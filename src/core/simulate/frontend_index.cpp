// The front-end rules' index of a lorebook: every entry's settings read
// once, and its plain keys laid into two Aho-Corasick automata (case-folded
// and case-sensitive), each distinct key once, shared prefixes once.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/simulate/frontend_index.h"
#include "core/simulate/frontend_rules.h"
#include "core/util/utf8.h"

namespace tw {

using namespace frontend;

namespace {

// A field's value as a flag: true, or a non-zero number.
bool flag_of(const json* value, bool fallback) {
    if (!value || value->is_null()) return fallback;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0;
    return fallback;
}

}  // namespace

bool json_flag(const json& entry, const char* name, bool fallback) {
    if (!entry.is_object()) return fallback;
    const auto it = entry.find(name);
    return flag_of(it == entry.end() ? nullptr : &*it, fallback);
}

namespace {

double number_of(const json* value, double fallback) {
    if (!value || !value->is_number()) return fallback;
    const double v = value->get<double>();
    return std::isfinite(v) ? v : fallback;
}

int small_int_of(const json* value, int fallback) {
    const double v = number_of(value, fallback);
    if (v < -1e9) return -1'000'000'000;
    if (v > 1e9) return 1'000'000'000;
    return static_cast<int>(v);
}

// Calls fn(key) for every key of a key list field: a list of texts, or one
// text split at commas; every key trimmed, empty ones dropped. A key is a
// view into the field itself or into `scratch`, good until the next call.
template <typename F>
void for_each_key(const json* field, std::string& scratch, F&& fn) {
    if (!field) return;
    auto take = [&](std::string_view piece) {
        // Most keys are plain ASCII words with nothing to trim: no copy.
        const bool plain = !piece.empty() &&
                           std::all_of(piece.begin(), piece.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
                           static_cast<unsigned char>(piece.front()) > ' ' &&
                           static_cast<unsigned char>(piece.back()) > ' ';
        if (plain) {
            fn(piece);
            return;
        }
        scratch = trim(make_valid_utf8(piece));
        if (!scratch.empty()) fn(std::string_view(scratch));
    };
    if (field->is_array()) {
        for (const auto& k : *field)
            if (k.is_string()) take(k.get_ref<const std::string&>());
    } else if (field->is_string()) {
        const std::string& s = field->get_ref<const std::string&>();
        std::size_t start = 0;
        while (start <= s.size()) {
            std::size_t comma = s.find(',', start);
            if (comma == std::string::npos) comma = s.size();
            take(std::string_view(s).substr(start, comma - start));
            start = comma + 1;
        }
    }
}

bool has_space(std::string_view key) {
    bool ascii = true;
    for (const char c : key) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80) ascii = false;
        else if (b == ' ' || (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x1F)) return true;
    }
    if (ascii) return false;
    std::size_t pos = 0;
    while (pos < key.size())
        if (is_unicode_space(decode_utf8(key, pos))) return true;
    return false;
}

// The fields the index reads, found in one pass over the entry.
struct EntryFields {
    const json *disable = nullptr, *enabled = nullptr, *constant = nullptr, *selective = nullptr,
               *logic = nullptr, *exclude_recursion = nullptr, *prevent_recursion = nullptr, *delay = nullptr,
               *use_probability = nullptr, *probability = nullptr, *order = nullptr, *scan_depth = nullptr,
               *case_sensitive = nullptr, *whole_words = nullptr, *key = nullptr, *secondary = nullptr;

    explicit EntryFields(const Entry& e) {
        static const std::pair<std::string_view, const json * EntryFields::*> NAMES[] = {
            {"disable", &EntryFields::disable},
            {"_enabled", &EntryFields::enabled},
            {"constant", &EntryFields::constant},
            {"selective", &EntryFields::selective},
            {"selectiveLogic", &EntryFields::logic},
            {"excludeRecursion", &EntryFields::exclude_recursion},
            {"preventRecursion", &EntryFields::prevent_recursion},
            {"delayUntilRecursion", &EntryFields::delay},
            {"useProbability", &EntryFields::use_probability},
            {"probability", &EntryFields::probability},
            {"order", &EntryFields::order},
            {"scanDepth", &EntryFields::scan_depth},
            {"caseSensitive", &EntryFields::case_sensitive},
            {"matchWholeWords", &EntryFields::whole_words},
            {"key", &EntryFields::key},
            {"keysecondary", &EntryFields::secondary},
        };
        // The names by length (no three share one), so that each field of the
        // entry is compared with at most two of them.
        static const auto BY_LENGTH = [] {
            std::array<std::array<std::int8_t, 2>, 20> table{};
            for (auto& slot : table) slot = {-1, -1};
            for (std::size_t i = 0; i < std::size(NAMES); ++i) {
                auto& slot = table[NAMES[i].first.size()];
                slot[slot[0] < 0 ? 0 : 1] = static_cast<std::int8_t>(i);
            }
            return table;
        }();
        for (const auto& [name, value] : e.get_ref<const json::object_t&>()) {
            if (name.size() >= BY_LENGTH.size()) continue;
            for (const std::int8_t i : BY_LENGTH[name.size()])
                if (i >= 0 && name == NAMES[static_cast<std::size_t>(i)].first) {
                    this->*NAMES[static_cast<std::size_t>(i)].second = &value;
                    break;
                }
        }
    }
};

}  // namespace

void FrontEndIndex::prepare_holders() const {
    if (holders_ready) return;
    holders_ready = true;
    for (int t = 0; t < 2; ++t) holder_begin[t].assign(automata[t].pattern_count() + 1, 0);
    auto each_plain = [&](auto&& fn) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Prepared& p = entries[i];
            const std::uint32_t end = p.secondary_begin + p.secondary_count;
            for (std::uint32_t k = p.keys_begin; k < end; ++k)
                if (keys[k].kind == KeyRef::PLAIN) fn(keys[k], static_cast<std::uint32_t>(i));
        }
    };
    each_plain(
        [&](const KeyRef& k, std::uint32_t) { ++holder_begin[k.table][static_cast<std::size_t>(k.id) + 1]; });
    for (int t = 0; t < 2; ++t) {
        for (std::size_t i = 1; i < holder_begin[t].size(); ++i) holder_begin[t][i] += holder_begin[t][i - 1];
        holders[t].resize(holder_begin[t].back());
    }
    std::vector<std::uint32_t> fill[2] = {holder_begin[0], holder_begin[1]};
    each_plain([&](const KeyRef& k, std::uint32_t at) {
        holders[k.table][fill[k.table][static_cast<std::size_t>(k.id)]++] = at;
    });
}

KeyRef FrontEndIndex::key_ref(const std::string& key, bool case_sensitive, bool whole_words, Uid uid) {
    KeyRef ref;
    if (auto pattern = split_pattern_key(key)) {
        ref.kind = KeyRef::PATTERN;
        auto [it, fresh] = pattern_ids.emplace(key, static_cast<int>(patterns.size()));
        if (fresh) {
            CompiledPattern slot;
            slot.source = key;
            auto compiled = PatternKey::compile(pattern->pattern, pattern->flags);
            if (compiled) slot.key = std::move(*compiled);
            else slot.error = compiled.error();
            patterns.push_back(std::move(slot));
        }
        ref.id = it->second;
        if (!patterns[static_cast<std::size_t>(ref.id)].key) invalid.emplace_back(uid, ref.id);
        return ref;
    }
    ref.kind = KeyRef::PLAIN;
    ref.table = case_sensitive ? EXACT : FOLDED;
    ref.whole_word = whole_words && !has_space(key);
    ref.id = automata[ref.table].add(case_sensitive ? key : fold_case(key));
    if (ref.id < 0) ref.kind = KeyRef::NEVER;
    return ref;
}

std::unique_ptr<FrontEndIndex> build_frontend_index(const Lorebook& entries) {
    auto built = std::make_unique<FrontEndIndex>();
    FrontEndIndex& ix = *built;
    // Plain keys are gathered per automaton as (bytes, key slot), then sorted
    // so each distinct key is laid into its automaton once, prefixes shared.
    struct PlainKey {
        // The first 16 bytes, big-endian and zero-padded: with the length they
        // order keys of up to 16 bytes exactly, without reading the pool.
        std::uint64_t head[2];
        std::uint32_t offset, length;  // into the automaton's byte pool
        std::uint32_t ref;             // into ix.keys
    };
    std::string pools[2];
    std::vector<PlainKey> plain[2];
    std::string scratch;
    // A first pass finds the fields and counts the keys and their bytes, so
    // the key lists are allocated once instead of grown and copied.
    struct Found {
        Uid uid;
        std::size_t position;
        EntryFields f;
    };
    std::vector<Found> found;
    found.reserve(entries.size());
    std::size_t key_counts[2] = {0, 0}, byte_counts[2] = {0, 0};
    auto count_keys = [&](const json* field, int table) {
        if (!field) return;
        if (field->is_array()) {
            // The keys themselves are not read here: each is a string of its
            // own somewhere in memory, and one pass over them is enough.
            key_counts[table] += field->size();
            byte_counts[table] += field->size() * 12;
        } else if (field->is_string()) {
            const std::string& text = field->get_ref<const std::string&>();
            key_counts[table] += 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));
            byte_counts[table] += text.size();
        }
    };
    std::vector<std::pair<Uid, const Entry*>> all;
    all.reserve(entries.size());
    entries.for_each([&](Uid uid, const Entry& e) { all.emplace_back(uid, &e); });
    for (std::size_t position = 0; position < all.size(); ++position) {
        // An entry's fields are two hops away (the object, then its list of
        // fields): ask for those of the entries a little ahead.
        if (position + 4 < all.size() && all[position + 4].second->is_object())
            __builtin_prefetch(&all[position + 4].second->get_ref<const json::object_t&>());
        if (position + 2 < all.size() && all[position + 2].second->is_object()) {
            const auto& fields = all[position + 2].second->get_ref<const json::object_t&>();
            if (!fields.empty()) __builtin_prefetch(&*fields.begin());
        }
        const auto [uid, entry] = all[position];
        const Entry& e = *entry;
        if (!e.is_object()) continue;
        EntryFields f(e);
        // Switched off for export in the table counts as disabled too: the
        // user who unticks an entry expects it out of every simulation.
        if (flag_of(f.disable, false) || !flag_of(f.enabled, true)) continue;
        const int table = flag_of(f.case_sensitive, false) ? EXACT : FOLDED;
        count_keys(f.key, table);
        count_keys(f.secondary, table);
        found.push_back({uid, position, f});
    }
    for (int t = 0; t < 2; ++t) {
        plain[t].reserve(key_counts[t]);
        // An estimate for lists: growth covers the rest.
        pools[t].reserve(byte_counts[t]);
    }
    ix.keys.reserve(key_counts[0] + key_counts[1]);
    ix.key_texts.reserve(byte_counts[0] + byte_counts[1]);
    ix.entries.reserve(found.size());
    // Each key is a string of its own, somewhere in memory: the next entry's
    // are asked for while this one's are read, so that they arrive together
    // instead of one after the other.
    auto prefetch_keys = [](const json* field) {
        if (!field || !field->is_array()) return;
        for (const auto& k : *field)
            if (k.is_string()) __builtin_prefetch(&k.get_ref<const std::string&>());
    };
    if (!found.empty()) prefetch_keys(found.front().f.key);
    for (std::size_t n = 0; n < found.size(); ++n) {
        const Found& at = found[n];
        if (n + 1 < found.size()) prefetch_keys(found[n + 1].f.key);
        const Uid uid = at.uid;
        const std::size_t position = at.position;
        const EntryFields& f = at.f;
        Prepared p;
        p.uid = uid;
        p.index = position;
        p.constant = flag_of(f.constant, false);
        p.selective = flag_of(f.selective, false);
        p.logic = small_int_of(f.logic, 0);
        p.exclude_recursion = flag_of(f.exclude_recursion, false);
        p.prevent_recursion = flag_of(f.prevent_recursion, false);
        if (f.delay) {
            if (f.delay->is_boolean()) p.delay_level = f.delay->get<bool>() ? 1 : 0;
            else if (f.delay->is_number()) p.delay_level = std::max(0, small_int_of(f.delay, 0));
        }
        p.use_probability = flag_of(f.use_probability, true);
        p.probability = small_int_of(f.probability, 100);
        p.order = number_of(f.order, DEFAULT_ORDER);
        if (f.scan_depth && f.scan_depth->is_number()) {
            p.own_depth = std::max(0, small_int_of(f.scan_depth, 0));
            ix.deepest_own_depth = std::max(ix.deepest_own_depth, p.own_depth);
        }
        const bool case_sensitive = flag_of(f.case_sensitive, false);
        const bool whole_words = flag_of(f.whole_words, true);
        const int table = case_sensitive ? EXACT : FOLDED;

        auto add_key = [&](std::string_view key) {
            const auto text = static_cast<std::uint32_t>(ix.key_texts.size());
            ix.key_texts.append(key);
            if (key.front() == '/' && split_pattern_key(key)) {
                ix.keys.push_back(ix.key_ref(std::string(key), case_sensitive, whole_words, uid));
                ix.keys.back().text = text;
                ix.keys.back().text_length = static_cast<std::uint32_t>(key.size());
                p.has_pattern = true;
                return;
            }
            KeyRef ref;
            ref.text = text;
            ref.text_length = static_cast<std::uint32_t>(key.size());
            ref.kind = KeyRef::PLAIN;
            ref.table = static_cast<unsigned char>(table);
            std::string& pool = pools[table];
            const auto offset = static_cast<std::uint32_t>(pool.size());
            // ASCII keys, nearly all of them, are folded and checked for
            // spaces in one pass, in place.
            pool.resize(offset + key.size());
            char* out = pool.data() + offset;
            bool ascii = true, space = false;
            for (std::size_t i = 0; i < key.size(); ++i) {
                const auto b = static_cast<unsigned char>(key[i]);
                if (b >= 0x80) {
                    ascii = false;
                    break;
                }
                space = space || b == ' ' || (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x1F);
                out[i] = static_cast<char>(!case_sensitive && b >= 'A' && b <= 'Z' ? b + 32 : b);
            }
            if (!ascii) {
                pool.resize(offset);
                if (case_sensitive) pool.append(key);
                else fold_case_into(pool, key);
                space = has_space(key);
            }
            ref.whole_word = whole_words && !space;
            const auto length = static_cast<std::uint32_t>(pool.size()) - offset;
            PlainKey k{{0, 0}, offset, length, static_cast<std::uint32_t>(ix.keys.size())};
            unsigned char head[16] = {};
            std::memcpy(head, pool.data() + offset, std::min<std::size_t>(length, 16));
            for (int h = 0; h < 2; ++h) {
                std::uint64_t v = 0;
                for (int i = 0; i < 8; ++i) v = (v << 8) | head[h * 8 + i];
                k.head[h] = v;
            }
            plain[table].push_back(k);
            ix.keys.push_back(ref);
        };
        p.keys_begin = static_cast<std::uint32_t>(ix.keys.size());
        for_each_key(f.key, scratch, add_key);
        p.keys_count = static_cast<std::uint32_t>(ix.keys.size()) - p.keys_begin;
        p.secondary_begin = static_cast<std::uint32_t>(ix.keys.size());
        for_each_key(f.secondary, scratch, add_key);
        p.secondary_count = static_cast<std::uint32_t>(ix.keys.size()) - p.secondary_begin;
        ix.entries.push_back(p);
    }
    for (int t = 0; t < 2; ++t) {
        const std::string& pool = pools[t];
        auto bytes = [&](const PlainKey& k) { return std::string_view(pool).substr(k.offset, k.length); };
        std::vector<PlainKey>& keys = plain[t];
        // Differing heads order two keys as their bytes would; with equal
        // heads, a key of at most 16 bytes is a prefix of the other.
        auto less = [&](const PlainKey& a, const PlainKey& b) {
            if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
            if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
            if (a.length <= 16 || b.length <= 16) return a.length < b.length;
            return bytes(a) < bytes(b);
        };
        // First by the first two bytes, counting, then each small group on
        // its own, in cache, instead of one sort of the whole list.
        constexpr std::size_t GROUPS = 1 << 16;
        auto group = [](const PlainKey& k) { return static_cast<std::size_t>(k.head[0] >> 48); };
        std::vector<std::uint32_t> starts(GROUPS + 1, 0);
        for (const PlainKey& k : keys) ++starts[group(k) + 1];
        for (std::size_t g = 0; g < GROUPS; ++g) starts[g + 1] += starts[g];
        std::vector<PlainKey> grouped(keys.size());
        {
            std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
            for (const PlainKey& k : keys) grouped[fill[group(k)]++] = k;
        }
        for (std::size_t g = 0; g < GROUPS; ++g)
            if (starts[g + 1] - starts[g] > 1)
                std::sort(grouped.begin() + starts[g], grouped.begin() + starts[g + 1], less);
        keys.swap(grouped);
        std::vector<std::string_view> distinct;
        distinct.reserve(keys.size());
        const PlainKey* last = nullptr;
        for (const PlainKey& k : keys) {
            if (!last || less(*last, k)) distinct.push_back(bytes(k));
            last = &k;
            ix.keys[k.ref].id = static_cast<int>(distinct.size()) - 1;
        }
        ix.automata[t].build_sorted(distinct);
    }
    return built;
}

SimulatorCache::SimulatorCache() = default;
SimulatorCache::~SimulatorCache() = default;

const FrontEndIndex& SimulatorCache::index_for(const Lorebook& entries) {
    std::vector<std::pair<Uid, std::uint64_t>> stamps;
    stamps.reserve(entries.size());
    entries.for_each_stamped(
        [&](Uid uid, const Entry&, std::uint64_t stamp) { stamps.emplace_back(uid, stamp); });
    if (!_index || stamps != _stamps) {
        _index = build_frontend_index(entries);
        _stamps = std::move(stamps);
    }
    return *_index;
}

}  // namespace tw
