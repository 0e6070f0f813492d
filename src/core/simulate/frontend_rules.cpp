// The front end's World Info activation rules, as its public documentation
// describes them, on a whole lorebook at once.
//
// Every plain key of every entry goes into two Aho-Corasick automata (one for
// case-folded keys, one for case-sensitive keys), so the chat and each
// activated entry's content are read once whatever the number of keys; what
// is left per entry is a look-up of where each of its keys was seen.
#include "core/simulate/frontend_rules.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "core/helpers/tokens.h"
#include "core/simulate/key_automaton.h"
#include "core/simulate/pattern_key.h"
#include "core/util/utf8.h"

namespace tw {

namespace {

// A text field of an entry object, or nothing. Lengths are compared first:
// an entry has some forty fields, and this runs for every activated entry.
const std::string* text_of(const Entry& e, std::string_view name) {
    for (const auto& [field, value] : e.get_ref<const json::object_t&>())
        if (field.size() == name.size() && field == name)
            return value.is_string() ? &value.get_ref<const std::string&>() : nullptr;
    return nullptr;
}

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

// Pattern keys share one time budget per simulation; past it, the remaining
// pattern searches count as skipped.
constexpr auto PATTERN_TIME_BUDGET = std::chrono::milliseconds(500);
constexpr int NEVER_SEEN = INT_MAX;
constexpr double DEFAULT_ORDER = 100;

enum : int { FOLDED = 0, EXACT = 1 };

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

struct KeyRef {
    enum Kind : unsigned char { PLAIN, PATTERN, NEVER } kind = NEVER;
    unsigned char table = FOLDED;  // PLAIN: which automaton
    bool whole_word = false;
    int id = -1;  // pattern id in the automaton, or index into the pattern slots
    // The key as written (trimmed), in the index's key_texts.
    std::uint32_t text = 0, text_length = 0;
};

struct Prepared {
    Uid uid = 0;
    std::size_t index = 0;  // lorebook position
    std::uint32_t keys_begin = 0, keys_count = 0, secondary_begin = 0, secondary_count = 0;
    int logic = 0;
    int own_depth = -1;   // the entry's own scan depth; -1: the simulation's
    int delay_level = 0;  // 0: not delayed; n: eligible from recursive step n on
    int probability = 100;
    double order = DEFAULT_ORDER;
    bool selective = false;
    bool constant = false;
    bool exclude_recursion = false;
    bool prevent_recursion = false;
    bool use_probability = true;
    bool has_pattern = false;  // some key is a pattern key
};

struct CompiledPattern {
    std::string source;  // the key as written
    std::optional<PatternKey> key;
    std::string error;  // why it did not compile
};

}  // namespace

struct FrontEndIndex {
    std::vector<Prepared> entries;  // enabled entries, in lorebook order
    std::vector<KeyRef> keys;
    KeyAutomaton automata[2];
    std::vector<CompiledPattern> patterns;
    std::unordered_map<std::string, int> pattern_ids;
    std::vector<std::pair<Uid, int>> invalid;  // entries' pattern keys that did not compile
    int deepest_own_depth = 0;
    std::string key_texts;  // every key as written, side by side

    KeyRef key_ref(const std::string& key, bool case_sensitive, bool whole_words, Uid uid);
    std::string_view key_text(const KeyRef& k) const {
        return std::string_view(key_texts).substr(k.text, k.text_length);
    }

    // Per automaton and plain key: the entries (positions in `entries`)
    // holding it, those of key i being holders[t][holder_begin[t][i]] up to
    // holder_begin[t][i + 1]. Recursion needs them to re-read only the
    // entries whose keys a new content holds; they are laid out the first
    // time a simulation recurses (one user of the index at a time).
    mutable std::vector<std::uint32_t> holder_begin[2], holders[2];
    mutable bool holders_ready = false;
    void prepare_holders() const;
};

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

namespace {

enum State : unsigned char { PENDING, ACTIVE, FAILED };

// One run's results for a pattern key.
struct PatternSlot {
    std::map<int, PatternKey::Outcome> chat;  // by scan depth
    std::size_t buffer_checked = 0;           // recursion pieces already searched
    bool buffer_hit = false;
    bool buffer_limited = false;
};

class FrontEndSimulation {
public:
    FrontEndSimulation(const Lorebook& entries, const FrontEndIndex& index,
                       const std::vector<std::string>& messages, const SimulatorOptions& options,
                       const PercentDraw& draw)
        : _index(index), _options(options), _draw(draw), _started(std::chrono::steady_clock::now()) {
        _messages.reserve(messages.size());
        for (const auto& m : messages) _messages.push_back(make_valid_utf8(m));
        _prepare(entries);
    }

    SimulationResult run();

private:
    void _prepare(const Lorebook& entries);
    int _depth(const Prepared& p) const {
        return p.own_depth >= 0 ? p.own_depth : std::max(0, _options.scan_depth);
    }
    void _scan_chat();
    // Scans `text` with automaton t, folded when t is FOLDED, calling
    // on_hit(id, end, scanned text).
    template <typename F>
    void _scan_text(int t, std::string_view text, F&& on_hit) const;
    void _scan_piece(std::string_view text);
    // An activated entry's content as valid UTF-8, in place when it is.
    std::string_view _content(const Entry& e);
    bool _key_matches(const KeyRef& key, const Prepared& p, int step);
    PatternKey::Outcome _search(const PatternKey& key, std::string_view subject);
    bool _pattern_matches(int slot_id, const Prepared& p, int step);
    void _skip(Uid uid, int slot_id, const std::string& reason);
    std::optional<std::string> _evaluate(const Prepared& p, int step);
    const std::string& _chat_window(int depth);

    const FrontEndIndex& _index;
    const SimulatorOptions& _options;
    const PercentDraw& _draw;
    std::chrono::steady_clock::time_point _started;
    std::vector<std::string> _messages;

    const std::vector<Prepared>& _entries = _index.entries;
    const std::vector<KeyRef>& _keys = _index.keys;
    const KeyAutomaton (&_automata)[2] = _index.automata;
    std::vector<const Entry*> _entry_of;  // by position in _entries
    std::vector<State> _states;           // by position in _entries
    // Per automaton and pattern: the age (0 = newest message) of the newest
    // message holding it anywhere, and holding it as a whole word.
    std::vector<int> _chat_any[2], _chat_word[2];
    // Per automaton and pattern: seen in the recursion buffer.
    std::vector<char> _buffer_any[2], _buffer_word[2];
    std::vector<PatternSlot> _patterns;     // by pattern id: this run's results
    std::vector<std::string_view> _buffer;  // contents of activated entries, in order
    std::deque<std::string> _owned;         // contents that had to be made valid
    // By position in _entries: one of its plain keys was seen in the buffer
    // for the first time since it was last read.
    std::vector<char> _dirty;
    std::map<int, std::string> _windows;
    std::set<std::pair<Uid, int>> _skipped_seen;
    SimulationResult _result;
    int _window_depth = 0;  // messages scanned for the deepest entry
};

}  // namespace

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
    std::size_t index = 0;
    entries.for_each([&](Uid uid, const Entry& e) {
        const std::size_t position = index++;
        if (!e.is_object()) return;
        EntryFields f(e);
        // Switched off for export in the table counts as disabled too: the
        // user who unticks an entry expects it out of every simulation.
        if (flag_of(f.disable, false) || !flag_of(f.enabled, true)) return;
        const int table = flag_of(f.case_sensitive, false) ? EXACT : FOLDED;
        count_keys(f.key, table);
        count_keys(f.secondary, table);
        found.push_back({uid, position, f});
    });
    for (int t = 0; t < 2; ++t) {
        plain[t].reserve(key_counts[t]);
        // An estimate for lists: growth covers the rest.
        pools[t].reserve(byte_counts[t]);
    }
    ix.keys.reserve(key_counts[0] + key_counts[1]);
    ix.key_texts.reserve(byte_counts[0] + byte_counts[1]);
    ix.entries.reserve(found.size());
    for (const Found& at : found) {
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

namespace {

void FrontEndSimulation::_prepare(const Lorebook& entries) {
    // Where each indexed entry is now: the index keeps positions, not pointers.
    std::vector<const Entry*> by_position;
    by_position.reserve(entries.size());
    entries.for_each([&](Uid, const Entry& e) { by_position.push_back(&e); });
    _entry_of.reserve(_entries.size());
    for (const auto& p : _entries) _entry_of.push_back(by_position[p.index]);
    _states.assign(_entries.size(), PENDING);
    _dirty.assign(_entries.size(), 0);
    _patterns.assign(_index.patterns.size(), PatternSlot{});
    for (const auto& [uid, id] : _index.invalid)
        _skip(uid, id, "invalid pattern: " + _index.patterns[static_cast<std::size_t>(id)].error);

    const int deepest = std::max(std::max(0, _options.scan_depth), _index.deepest_own_depth);
    _window_depth = std::min<int>(deepest, static_cast<int>(_messages.size()));
    for (int t = 0; t < 2; ++t) {
        const std::size_t n = _automata[t].pattern_count();
        _chat_any[t].assign(n, NEVER_SEEN);
        _chat_word[t].assign(n, NEVER_SEEN);
        _buffer_any[t].assign(n, 0);
        _buffer_word[t].assign(n, 0);
    }
}

template <typename F>
void FrontEndSimulation::_scan_text(int t, std::string_view text, F&& on_hit) const {
    const KeyAutomaton& automaton = _automata[t];
    if (automaton.empty()) return;
    if (t == EXACT) {
        automaton.scan(text, [&](int id, std::size_t end) { on_hit(id, end, text); });
    } else if (is_ascii(text)) {
        // Folding ASCII changes no offset and no word edge: read in place.
        automaton.scan_ascii_folded(text, [&](int id, std::size_t end) { on_hit(id, end, text); });
    } else {
        const std::string folded = fold_case(text);
        const std::string_view view = folded;
        automaton.scan(view, [&](int id, std::size_t end) { on_hit(id, end, view); });
    }
}

void FrontEndSimulation::_scan_chat() {
    const int count = static_cast<int>(_messages.size());
    // Oldest first, so a later sighting is always the newer one.
    for (int i = count - _window_depth; i < count; ++i) {
        const int age = count - 1 - i;
        for (int t = 0; t < 2; ++t)
            _scan_text(t, _messages[static_cast<std::size_t>(i)],
                       [&](int id, std::size_t end, std::string_view text) {
                           const auto slot = static_cast<std::size_t>(id);
                           _chat_any[t][slot] = age;
                           if (_chat_word[t][slot] > age &&
                               is_whole_word_at(text, end - _automata[t].pattern_length(id), end))
                               _chat_word[t][slot] = age;
                       });
    }
}

void FrontEndSimulation::_scan_piece(std::string_view piece) {
    for (int t = 0; t < 2; ++t) {
        const std::vector<std::uint32_t>& begin = _index.holder_begin[t];
        const std::vector<std::uint32_t>& holders = _index.holders[t];
        _scan_text(t, piece, [&](int id, std::size_t end, std::string_view text) {
            const auto slot = static_cast<std::size_t>(id);
            bool fresh = false;
            if (!_buffer_any[t][slot]) {
                _buffer_any[t][slot] = 1;
                fresh = true;
            }
            if (!_buffer_word[t][slot] &&
                is_whole_word_at(text, end - _automata[t].pattern_length(id), end)) {
                _buffer_word[t][slot] = 1;
                fresh = true;
            }
            if (fresh)
                for (std::uint32_t h = begin[slot]; h < begin[slot + 1]; ++h) _dirty[holders[h]] = 1;
        });
    }
}

std::string_view FrontEndSimulation::_content(const Entry& e) {
    const std::string* text = text_of(e, "content");
    if (!text) return {};
    if (is_valid_utf8(*text)) return *text;
    return _owned.emplace_back(make_valid_utf8(*text));
}

const std::string& FrontEndSimulation::_chat_window(int depth) {
    auto it = _windows.find(depth);
    if (it != _windows.end()) return it->second;
    const int count = static_cast<int>(_messages.size());
    std::string text;
    for (int i = std::max(0, count - depth); i < count; ++i) {
        if (!text.empty()) text += '\n';
        text += _messages[static_cast<std::size_t>(i)];
    }
    return _windows.emplace(depth, std::move(text)).first->second;
}

PatternKey::Outcome FrontEndSimulation::_search(const PatternKey& key, std::string_view subject) {
    if (std::chrono::steady_clock::now() - _started > PATTERN_TIME_BUDGET)
        return PatternKey::Outcome::LimitReached;
    return key.search(subject);
}

void FrontEndSimulation::_skip(Uid uid, int slot_id, const std::string& reason) {
    if (!_skipped_seen.emplace(uid, slot_id).second) return;
    _result.skipped_keys.push_back({uid, _index.patterns[static_cast<std::size_t>(slot_id)].source, reason});
}

bool FrontEndSimulation::_pattern_matches(int slot_id, const Prepared& p, int step) {
    const CompiledPattern& compiled = _index.patterns[static_cast<std::size_t>(slot_id)];
    if (!compiled.key) return false;
    PatternSlot& slot = _patterns[static_cast<std::size_t>(slot_id)];
    bool limited = false;
    const int depth = _depth(p);
    if (depth > 0 && !_messages.empty()) {
        auto it = slot.chat.find(depth);
        if (it == slot.chat.end())
            it = slot.chat.emplace(depth, _search(*compiled.key, _chat_window(depth))).first;
        if (it->second == PatternKey::Outcome::Match) return true;
        limited = it->second == PatternKey::Outcome::LimitReached;
    }
    if (step > 0 && !p.exclude_recursion) {
        while (!slot.buffer_hit && slot.buffer_checked < _buffer.size()) {
            const auto outcome = _search(*compiled.key, _buffer[slot.buffer_checked++]);
            if (outcome == PatternKey::Outcome::Match) slot.buffer_hit = true;
            if (outcome == PatternKey::Outcome::LimitReached) slot.buffer_limited = true;
        }
        if (slot.buffer_hit) return true;
        limited = limited || slot.buffer_limited;
    }
    if (limited) {
        const bool late = std::chrono::steady_clock::now() - _started > PATTERN_TIME_BUDGET;
        _skip(p.uid, slot_id, late ? "time limit for pattern keys reached" : "match limit reached");
    }
    return false;
}

bool FrontEndSimulation::_key_matches(const KeyRef& key, const Prepared& p, int step) {
    switch (key.kind) {
        case KeyRef::PLAIN: {
            const auto slot = static_cast<std::size_t>(key.id);
            const int age = key.whole_word ? _chat_word[key.table][slot] : _chat_any[key.table][slot];
            if (age < _depth(p)) return true;
            if (step > 0 && !p.exclude_recursion)
                return key.whole_word ? _buffer_word[key.table][slot] : _buffer_any[key.table][slot];
            return false;
        }
        case KeyRef::PATTERN: return _pattern_matches(key.id, p, step);
        case KeyRef::NEVER: return false;
    }
    return false;
}

// The keys [begin, begin + count) as 'a', 'b', ...
std::string quoted_list(const FrontEndIndex& index, std::uint32_t begin, std::uint32_t count) {
    std::string out;
    for (std::uint32_t i = 0; i < count; ++i) {
        out += i ? ", '" : "'";
        out += index.key_text(index.keys[begin + i]);
        out += '\'';
    }
    return out;
}

std::optional<std::string> FrontEndSimulation::_evaluate(const Prepared& p, int step) {
    if (p.constant) return std::string("constant");
    std::optional<std::uint32_t> primary;
    for (std::uint32_t i = 0; i < p.keys_count; ++i)
        if (_key_matches(_keys[p.keys_begin + i], p, step)) {
            primary = i;
            break;
        }
    if (!primary) return std::nullopt;
    std::string reason = "key '";
    reason += _index.key_text(_keys[p.keys_begin + *primary]);
    reason += '\'';
    if (!p.selective || p.secondary_count == 0) return reason;

    std::uint32_t matched = 0;
    std::optional<std::uint32_t> first;
    for (std::uint32_t i = 0; i < p.secondary_count; ++i)
        if (_key_matches(_keys[p.secondary_begin + i], p, step)) {
            ++matched;
            if (!first) first = i;
        }
    const bool any = matched > 0, all = matched == p.secondary_count;
    const std::string secondary = quoted_list(_index, p.secondary_begin, p.secondary_count);
    switch (p.logic) {
        case 1:  // NOT ALL
            if (all) return std::nullopt;
            return reason + ", not all of " + secondary;
        case 2:  // NOT ANY
            if (any) return std::nullopt;
            return reason + " without " + secondary;
        case 3:  // AND ALL
            if (!all) return std::nullopt;
            return reason + " and " + secondary;
        default:  // 0 AND ANY, and any unknown value
            if (!any) return std::nullopt;
            return reason + " and " + quoted_list(_index, p.secondary_begin + *first, 1);
    }
}

SimulationResult FrontEndSimulation::run() {
    _scan_chat();
    long long used_tokens = 0;
    const int max_recursion = std::max(0, _options.max_recursion);
    for (int step = 0;; ++step) {
        struct Candidate {
            std::size_t at;  // position in _entries
            const Prepared* entry;
            std::string reason;
        };
        std::vector<Candidate> candidates;
        for (std::size_t i = 0; i < _entries.size(); ++i) {
            const Prepared& p = _entries[i];
            if (_states[i] != PENDING || p.delay_level > step) continue;
            // Read at the step before and not activated: unless a new content
            // holds one of its plain keys, or it has pattern keys (searched
            // in the contents as they come), it reads as it did then.
            if (step > p.delay_level && !_dirty[i] && !p.has_pattern) continue;
            if (auto reason = _evaluate(p, step)) candidates.push_back({i, &p, std::move(*reason)});
        }
        std::fill(_dirty.begin(), _dirty.end(), 0);
        // Constants first, then the highest order; ties keep lorebook order.
        std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            if (a.entry->constant != b.entry->constant) return a.entry->constant;
            return a.entry->order > b.entry->order;
        });
        std::vector<std::string_view> pieces;
        for (auto& c : candidates) {
            const Prepared& p = *c.entry;
            const Entry& entry = *_entry_of[c.at];
            if (p.use_probability && p.probability < 100 && _draw() > p.probability) {
                _states[c.at] = FAILED;
                continue;
            }
            const std::string_view content = _content(entry);
            const int tokens = estimate_tokens(content);
            if (_options.token_budget > 0 && used_tokens + tokens > _options.token_budget) {
                _result.budget_reached = true;
                break;
            }
            used_tokens += tokens;
            _states[c.at] = ACTIVE;
            const std::string* comment = text_of(entry, "comment");
            _result.activated.push_back(
                {p.uid, comment && !comment->empty() ? *comment : "Entry " + std::to_string(p.uid),
                 std::move(c.reason), step});
            if (!p.prevent_recursion && !content.empty()) pieces.push_back(content);
        }
        if (_result.budget_reached || step >= max_recursion) break;
        bool delayed_waiting = false;
        for (std::size_t i = 0; i < _entries.size() && !delayed_waiting; ++i)
            delayed_waiting = _states[i] == PENDING && _entries[i].delay_level > step;
        if (pieces.empty() && !delayed_waiting) break;
        if (!pieces.empty()) _index.prepare_holders();
        for (const std::string_view piece : pieces) {
            _scan_piece(piece);
            _buffer.push_back(piece);
        }
    }
    return std::move(_result);
}

}  // namespace

SimulationResult simulate_frontend_rules(const Lorebook& entries, const FrontEndIndex& index,
                                         const std::vector<std::string>& messages,
                                         const SimulatorOptions& options, const PercentDraw& draw) {
    FrontEndSimulation simulation(entries, index, messages, options, draw);
    return simulation.run();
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
