// The front-end rules' index of a lorebook: every entry's settings read
// once, and its plain keys laid into two Aho-Corasick automata (case-folded
// and case-sensitive), each distinct key once, shared prefixes once.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/simulate/frontend_index.h"
#include "core/simulate/frontend_rules.h"
#include "core/simulate/js_text.h"
#include "core/util/utf8.h"

namespace tw {

using namespace frontend;

namespace {

// A field's value as JavaScript's truthiness reads it; `fallback` when the
// field is absent.
bool flag_of(const json* value, bool fallback) {
    if (!value) return fallback;
    if (value->is_null()) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) {
        const double v = value->get<double>();
        return v != 0 && !std::isnan(v);
    }
    if (value->is_string()) return !value->get_ref<const std::string&>().empty();
    return true;
}

// JavaScript's Number(text) for the usual shapes: decimal, possibly signed,
// trimmed; empty is 0; anything else NaN.
double number_of_text(std::string_view text) {
    text = js_trim(text);
    if (text.empty()) return 0;
    std::string copy(text);
    char* end = nullptr;
    const double v = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || copy.find_first_of("xXnN") != std::string::npos)
        return std::nan("");
    return v;
}

// A field's value as JavaScript's arithmetic reads it (null 0, true 1, a
// text its number); `fallback` when absent.
double number_of(const json* value, double fallback) {
    if (!value) return fallback;
    if (value->is_null()) return 0;
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_number()) return value->get<double>();
    if (value->is_string()) return number_of_text(value->get_ref<const std::string&>());
    return std::nan("");
}

// `value == true` in JavaScript.
bool loosely_true(const json* value) {
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number() || value->is_string()) return number_of(value, 0) == 1;
    return false;
}

}  // namespace

signed char content_decorator(std::string_view content, std::string_view* rest) {
    if (rest) *rest = content;
    if (!content.starts_with("@@")) return 0;
    auto known = [](std::string_view line) {
        return line.starts_with("@@activate") || line.starts_with("@@dont_activate");
    };
    bool activate = false, dont = false, fell_back = false;
    std::size_t at = 0;
    for (;;) {
        std::size_t end = content.find('\n', at);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(at, end - at);
        if (!line.starts_with("@@")) {
            if (rest) *rest = content.substr(at);
            break;
        }
        if (!(line.starts_with("@@@") && !fell_back)) {
            const std::string_view d = line.starts_with("@@@") ? line.substr(1) : line;
            if (known(d)) {
                activate = activate || d == "@@activate";
                dont = dont || d == "@@dont_activate";
                fell_back = false;
            } else {
                fell_back = true;
            }
        }
        if (end == content.size()) break;
        at = end + 1;
    }
    return activate ? 1 : dont ? -1 : 0;
}

bool json_flag(const json& entry, const char* name, bool fallback) {
    if (!entry.is_object()) return fallback;
    const auto it = entry.find(name);
    return flag_of(it == entry.end() ? nullptr : &*it, fallback);
}

std::string substitute_macros(std::string_view text, std::string_view user, std::string_view character) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find("{{", at);
        if (open == std::string_view::npos) break;
        out.append(text.substr(at, open - at));
        auto is = [&](std::string_view name) {
            if (open + 2 + name.size() + 2 > text.size()) return false;
            for (std::size_t i = 0; i < name.size(); ++i) {
                char c = text[open + 2 + i];
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
                if (c != name[i]) return false;
            }
            return text.substr(open + 2 + name.size(), 2) == "}}";
        };
        if (is("user")) {
            out.append(user);
            at = open + 8;
        } else if (is("char")) {
            out.append(character);
            at = open + 8;
        } else {
            out.append("{{");
            at = open + 2;
        }
    }
    out.append(text.substr(at));
    return out;
}

namespace {

// A member of a key list as JavaScript's String() would give it, or nothing
// for the values the front end's macro step turns into an empty text.
std::optional<std::string> key_text(const json& k) {
    if (k.is_string()) return k.get_ref<const std::string&>();
    if (k.is_boolean()) return k.get<bool>() ? std::optional<std::string>("true") : std::nullopt;
    if (k.is_number_integer()) {
        if (k.get<long long>() == 0) return std::nullopt;
        return k.is_number_unsigned() ? std::to_string(k.get<unsigned long long>())
                                      : std::to_string(k.get<long long>());
    }
    if (k.is_number()) {
        const double v = k.get<double>();
        if (v == 0 || std::isnan(v)) return std::nullopt;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        return std::string(buf);
    }
    if (k.is_null()) return std::nullopt;
    return std::string(k.is_array() ? "" : "[object Object]");
}

// The fields the index reads, found in one pass over the entry.
struct EntryFields {
    const json *disable = nullptr, *enabled = nullptr, *constant = nullptr, *selective = nullptr,
               *logic = nullptr, *exclude_recursion = nullptr, *prevent_recursion = nullptr,
               *delay_until = nullptr, *use_probability = nullptr, *probability = nullptr, *order = nullptr,
               *scan_depth = nullptr, *case_sensitive = nullptr, *whole_words = nullptr, *key = nullptr,
               *secondary = nullptr, *delay = nullptr, *group = nullptr, *group_override = nullptr,
               *group_weight = nullptr, *group_scoring = nullptr, *ignore_budget = nullptr,
               *triggers = nullptr, *content = nullptr;

    explicit EntryFields(const Entry& e) {
        static const std::pair<std::string_view, const json * EntryFields::*> NAMES[] = {
            {"disable", &EntryFields::disable},
            {"_enabled", &EntryFields::enabled},
            {"constant", &EntryFields::constant},
            {"selective", &EntryFields::selective},
            {"selectiveLogic", &EntryFields::logic},
            {"excludeRecursion", &EntryFields::exclude_recursion},
            {"preventRecursion", &EntryFields::prevent_recursion},
            {"delayUntilRecursion", &EntryFields::delay_until},
            {"useProbability", &EntryFields::use_probability},
            {"probability", &EntryFields::probability},
            {"order", &EntryFields::order},
            {"scanDepth", &EntryFields::scan_depth},
            {"caseSensitive", &EntryFields::case_sensitive},
            {"matchWholeWords", &EntryFields::whole_words},
            {"key", &EntryFields::key},
            {"keysecondary", &EntryFields::secondary},
            {"delay", &EntryFields::delay},
            {"group", &EntryFields::group},
            {"groupOverride", &EntryFields::group_override},
            {"groupWeight", &EntryFields::group_weight},
            {"useGroupScoring", &EntryFields::group_scoring},
            {"ignoreBudget", &EntryFields::ignore_budget},
            {"triggers", &EntryFields::triggers},
            {"content", &EntryFields::content},
        };
        // The names by length, so that each field of the entry is compared
        // with at most a few of them.
        static const auto BY_LENGTH = [] {
            std::array<std::array<std::int8_t, 4>, 20> table{};
            for (auto& slot : table) slot = {-1, -1, -1, -1};
            for (std::size_t i = 0; i < std::size(NAMES); ++i) {
                auto& slot = table[NAMES[i].first.size()];
                std::size_t k = 0;
                while (slot[k] >= 0) ++k;
                slot[k] = static_cast<std::int8_t>(i);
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

KeyRef FrontEndIndex::pattern_ref(const std::string& key) {
    KeyRef ref;
    ref.kind = KeyRef::PATTERN;
    auto [it, fresh] = pattern_ids.emplace(key, static_cast<int>(patterns.size()));
    if (fresh) {
        CompiledPattern slot;
        slot.source = key;
        if (auto pattern = split_pattern_key(key)) {
            auto compiled = PatternKey::compile(pattern->pattern, pattern->flags);
            if (compiled) slot.key = std::move(*compiled);
            else slot.error = compiled.error();
        }
        patterns.push_back(std::move(slot));
    }
    ref.id = it->second;
    return ref;
}

std::unique_ptr<FrontEndIndex> build_frontend_index(const Lorebook& entries, std::string_view user_name,
                                                    std::string_view char_name) {
    auto built = std::make_unique<FrontEndIndex>();
    FrontEndIndex& ix = *built;
    ix.user_name = user_name;
    ix.char_name = char_name;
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
        if (!field || !field->is_array()) return;
        // The keys themselves are not read here: each is a string of its own
        // somewhere in memory, and one pass over them is enough.
        key_counts[table] += field->size();
        byte_counts[table] += field->size() * 12;
    };
    std::vector<std::pair<Uid, const Entry*>> all;
    all.reserve(entries.size());
    entries.for_each([&](Uid uid, const Entry& e) { all.emplace_back(uid, &e); });
    std::vector<double> levels;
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
        // Switched off for export in the table: out of every simulation.
        if (!flag_of(f.enabled, true)) continue;
        // The front end gathers the levels from every entry, disabled ones too.
        if (flag_of(f.delay_until, false))
            levels.push_back(f.delay_until->is_boolean() ? 1 : number_of(f.delay_until, 0));
        if (loosely_true(f.disable)) continue;
        const int table = flag_of(f.case_sensitive, false) ? EXACT : FOLDED;
        count_keys(f.key, table);
        count_keys(f.secondary, table);
        found.push_back({uid, position, f});
    }
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    ix.delay_levels = std::move(levels);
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
    std::unordered_map<std::string, int> group_ids;
    auto group_id = [&](const std::string& name) {
        auto [it, fresh] = group_ids.emplace(name, static_cast<int>(ix.group_names.size()));
        if (fresh) ix.group_names.push_back(name);
        return it->second;
    };
    if (!found.empty()) prefetch_keys(found.front().f.key);
    for (std::size_t n = 0; n < found.size(); ++n) {
        const Found& at = found[n];
        if (n + 1 < found.size()) prefetch_keys(found[n + 1].f.key);
        const Uid uid = at.uid;
        const EntryFields& f = at.f;
        Prepared p;
        p.uid = uid;
        p.index = at.position;
        p.constant = flag_of(f.constant, false);
        p.selective = flag_of(f.selective, true);
        if (!f.logic || f.logic->is_null()) p.logic = 0;
        else if (f.logic->is_number()) {
            const double v = f.logic->get<double>();
            p.logic = v == 0 || v == 1 || v == 2 || v == 3 ? static_cast<int>(v) : -1;
        } else p.logic = -1;
        p.exclude_recursion = flag_of(f.exclude_recursion, false);
        p.prevent_recursion = flag_of(f.prevent_recursion, false);
        if (flag_of(f.delay_until, false))
            p.delay_level = f.delay_until->is_boolean() ? 1 : number_of(f.delay_until, 0);
        p.delay = flag_of(f.delay, false) ? number_of(f.delay, 0) : 0;
        p.use_probability = flag_of(f.use_probability, true);
        p.probability_is_100 =
            !f.probability || (f.probability->is_number() && f.probability->get<double>() == 100);
        p.probability = number_of(f.probability, 100);
        p.order = number_of(f.order, DEFAULT_ORDER);
        if (std::isnan(p.order)) p.order = 0;
        if (f.scan_depth && !f.scan_depth->is_null()) {
            const double d = number_of(f.scan_depth, 0);
            p.own_depth = std::isnan(d) || d <= 0 ? 0 : d > 1000 ? 1000 : static_cast<int>(d);
            ix.deepest_own_depth = std::max(ix.deepest_own_depth, p.own_depth);
        }
        p.ignore_budget = flag_of(f.ignore_budget, false);
        p.group_override = flag_of(f.group_override, false);
        p.group_scoring = flag_of(f.group_scoring, false);
        p.group_weight = f.group_weight && !f.group_weight->is_null() ? number_of(f.group_weight, 100) : 100;
        if (f.group && f.group->is_string() && !f.group->get_ref<const std::string&>().empty()) {
            const std::string& text = f.group->get_ref<const std::string&>();
            p.group_text = group_id(text);
            p.groups_begin = static_cast<std::uint32_t>(ix.entry_groups.size());
            // Split at commas, each followed by any white space.
            std::size_t start = 0;
            while (start <= text.size()) {
                std::size_t comma = text.find(',', start);
                if (comma == std::string::npos) comma = text.size();
                const std::string name = text.substr(start, comma - start);
                if (!name.empty()) ix.entry_groups.push_back(group_id(name));
                if (comma == text.size()) break;
                start = comma + 1;
                while (start < text.size()) {
                    std::size_t q = start;
                    if (!js_is_space(decode_utf8(text, q))) break;
                    start = q;
                }
            }
            p.groups_count = static_cast<std::uint32_t>(ix.entry_groups.size()) - p.groups_begin;
        }
        if (f.triggers && f.triggers->is_array() && !f.triggers->empty()) {
            p.skipped_trigger = true;
            for (const auto& t : *f.triggers)
                if (t.is_string() && t.get_ref<const std::string&>() == "normal") p.skipped_trigger = false;
        }
        if (f.content && f.content->is_string())
            p.decorator = content_decorator(f.content->get_ref<const std::string&>());
        const bool case_sensitive = flag_of(f.case_sensitive, false);
        // `matchWholeWords ?? the global setting` (on): null counts as absent.
        const bool whole_words = !f.whole_words || f.whole_words->is_null() || flag_of(f.whole_words, true);
        p.case_sensitive = case_sensitive;
        p.whole_words = whole_words;
        const int table = case_sensitive ? EXACT : FOLDED;

        auto add_plain = [&](std::string_view key, std::uint32_t text) {
            KeyRef ref;
            ref.text = text;
            ref.text_length = static_cast<std::uint32_t>(key.size());
            ref.kind = KeyRef::PLAIN;
            ref.table = static_cast<unsigned char>(table);
            std::string& pool = pools[table];
            const auto offset = static_cast<std::uint32_t>(pool.size());
            // ASCII keys, nearly all of them, are lower-cased and checked for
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
                space = space || b == ' ' || (b >= 0x09 && b <= 0x0D);
                out[i] = static_cast<char>(!case_sensitive && b >= 'A' && b <= 'Z' ? b + 32 : b);
            }
            if (!ascii) {
                pool.resize(offset);
                pool.append(case_sensitive ? std::string(key) : js_lower(key));
                space = js_has_space(key);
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
        // One member of a key list, read as the front end reads it: macros
        // replaced, then trimmed; a pattern when it has the shape of one and
        // compiles, else plain text.
        auto add_key = [&](const json& member) {
            const auto text = static_cast<std::uint32_t>(ix.key_texts.size());
            std::string_view key;
            bool never = false;
            if (member.is_string()) {
                key = member.get_ref<const std::string&>();
                // Most keys are plain ASCII words with nothing to trim and no
                // macro: no copy.
                const bool simple =
                    !key.empty() &&
                    std::all_of(key.begin(), key.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
                    static_cast<unsigned char>(key.front()) > ' ' &&
                    static_cast<unsigned char>(key.back()) > ' ' && key.find("{{") == std::string_view::npos;
                if (!simple) {
                    scratch = substitute_macros(make_valid_utf8(key), ix.user_name, ix.char_name);
                    never = scratch.empty();
                    key = js_trim(scratch);
                }
            } else if (auto t = key_text(member)) {
                scratch = substitute_macros(*t, ix.user_name, ix.char_name);
                never = scratch.empty();
                key = js_trim(scratch);
            } else {
                never = true;
            }
            if (never || key.empty()) {
                KeyRef ref;
                ref.kind = never ? KeyRef::NEVER : KeyRef::BLANK;
                ref.text = text;
                ix.keys.push_back(ref);
                return;
            }
            ix.key_texts.append(key);
            if (key.front() == '/' && split_pattern_key(key)) {
                const std::string source(key);
                KeyRef ref = ix.pattern_ref(source);
                if (ix.patterns[static_cast<std::size_t>(ref.id)].key) {
                    ref.text = text;
                    ref.text_length = static_cast<std::uint32_t>(key.size());
                    ix.keys.push_back(ref);
                    p.has_pattern = true;
                    return;
                }
                // A pattern that does not compile is read as plain text.
            }
            add_plain(key, text);
        };
        p.listed = f.key && f.key->is_array();
        p.keys_begin = static_cast<std::uint32_t>(ix.keys.size());
        if (p.listed)
            for (const auto& k : *f.key) add_key(k);
        p.keys_count = static_cast<std::uint32_t>(ix.keys.size()) - p.keys_begin;
        p.secondary_begin = static_cast<std::uint32_t>(ix.keys.size());
        if (f.secondary && f.secondary->is_array())
            for (const auto& k : *f.secondary) add_key(k);
        p.secondary_count = static_cast<std::uint32_t>(ix.keys.size()) - p.secondary_begin;
        ix.entries.push_back(p);
    }
    // The front end's order: `order` highest first, equal ones as the
    // file's entries come, which for uids (integer-like names) is ascending.
    // Uids are distinct, so the order is total and a plain sort of small
    // records does it.
    struct Place {
        double order;
        Uid uid;
        std::uint32_t at;
    };
    std::vector<Place> places;
    places.reserve(ix.entries.size());
    bool sorted = true;
    for (std::size_t i = 0; i < ix.entries.size(); ++i) {
        places.push_back({ix.entries[i].order, ix.entries[i].uid, static_cast<std::uint32_t>(i)});
        if (i > 0) {
            const Place& a = places[i - 1];
            const Place& b = places[i];
            sorted = sorted && (a.order > b.order || (a.order == b.order && a.uid < b.uid));
        }
    }
    if (!sorted) {
        std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
            return a.order != b.order ? a.order > b.order : a.uid < b.uid;
        });
        std::vector<Prepared> ordered;
        ordered.reserve(ix.entries.size());
        for (const Place& place : places) ordered.push_back(ix.entries[place.at]);
        ix.entries.swap(ordered);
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

const FrontEndIndex& SimulatorCache::index_for(const Lorebook& entries, std::string_view user_name,
                                               std::string_view char_name) {
    std::vector<std::pair<Uid, std::uint64_t>> stamps;
    stamps.reserve(entries.size());
    entries.for_each_stamped(
        [&](Uid uid, const Entry&, std::uint64_t stamp) { stamps.emplace_back(uid, stamp); });
    if (!_index || stamps != _stamps || _index->user_name != user_name || _index->char_name != char_name) {
        _index = build_frontend_index(entries, user_name, char_name);
        _stamps = std::move(stamps);
    }
    return *_index;
}

}  // namespace tw
