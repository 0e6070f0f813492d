// SillyTavern's World Info activation rules on a whole lorebook at once, as
// its engine applies them: loops over the entries in `order`, each loop's
// activations fed back as recursion text, and every key tested against one
// scan text (the newest messages first, each after a U+0001, then the
// recursion text).
//
// Every plain key of every entry is in one of two Aho-Corasick automata (see
// frontend_index.h), so the chat and each loop's new recursion text are read
// once whatever the number of keys; what is left per entry is a look-up of
// where each of its keys was seen. A plain key cannot reach across the
// U+0001 that starts each part of the scan text, so reading the parts one by
// one finds what one search of the whole text would. Pattern keys are
// searched in the whole text.
#include "core/simulate/frontend_rules.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <deque>
#include <map>
#include <optional>
#include <set>

#include "core/simulate/frontend_index.h"
#include "core/simulate/js_text.h"
#include "core/util/utf8.h"

namespace tw {

using namespace frontend;

namespace {

// A text field of an entry object, or nothing. Lengths are compared first:
// an entry has some forty fields, and this runs for every activated entry.
const std::string* text_of(const Entry& e, std::string_view name) {
    for (const auto& [field, value] : e.get_ref<const json::object_t&>())
        if (field.size() == name.size() && field == name)
            return value.is_string() ? &value.get_ref<const std::string&>() : nullptr;
    return nullptr;
}

// Pattern keys share one time budget per simulation; past it, the remaining
// pattern searches count as skipped.
constexpr auto PATTERN_TIME_BUDGET = std::chrono::milliseconds(500);
constexpr int NEVER_SEEN = INT_MAX;
// The front end reads at most this many messages.
constexpr int MAX_SCAN_DEPTH = 1000;
constexpr char MATCHER = '\x01';

enum ScanState { NONE, INITIAL, RECURSION };

// The front end's token count of a text of `cp` code points, as the
// program estimates tokens.
long long tokens_of(long long cp) { return cp == 0 ? 0 : std::max<long long>(1, cp / 4); }

class FrontEndSimulation {
public:
    FrontEndSimulation(const Lorebook& entries, const FrontEndIndex& index,
                       const std::vector<std::string>& messages, const SimulatorOptions& options,
                       const PercentDraw& draw)
        : _index(index),
          _options(options),
          _draw(draw),
          _started(std::chrono::steady_clock::now()),
          _message_count(messages.size()) {
        _messages.reserve(messages.size());
        for (const auto& m : messages) _messages.emplace_back(js_trim(make_valid_utf8(m)));
        _prepare(entries);
    }

    SimulationResult run();

private:
    void _prepare(const Lorebook& entries);
    int _depth(const Prepared& p) const {
        const int d = p.own_depth >= 0 ? p.own_depth : _options.scan_depth;
        return std::clamp(d, 0, MAX_SCAN_DEPTH);
    }
    void _scan_chat();
    // Scans `text` with automaton t, lower-cased when t is FOLDED, calling
    // on_hit(id, end, scanned text).
    template <typename F>
    void _scan_text(int t, std::string_view text, F&& on_hit) const;
    void _scan_piece(std::string_view text);
    bool _key_matches(const KeyRef& key, const Prepared& p);
    bool _pattern_matches(int slot_id, const Prepared& p);
    const std::string& _scan_text_for(int depth);
    std::optional<std::string> _evaluate(const Prepared& p);
    void _filter_groups(std::vector<std::size_t>& candidates);
    int _score(const Prepared& p, std::size_t at);
    const std::string& _content(std::size_t at);

    const FrontEndIndex& _index;
    const SimulatorOptions& _options;
    const PercentDraw& _draw;
    std::chrono::steady_clock::time_point _started;
    std::size_t _message_count;
    std::vector<std::string> _messages;  // trimmed, oldest first

    const std::vector<Prepared>& _entries = _index.entries;
    const std::vector<KeyRef>& _keys = _index.keys;
    const KeyAutomaton (&_automata)[2] = _index.automata;
    std::vector<const Entry*> _entry_of;  // by position in _entries
    std::vector<char> _active, _failed;   // by position in _entries
    // By position in _entries: its keys were read and failed, and no
    // recursion text since holds one of its plain keys.
    std::vector<char> _missed;
    // Per automaton and pattern: the age (0 = newest message) of the newest
    // message holding it anywhere, and holding it as a whole word.
    std::vector<int> _chat_any[2], _chat_word[2];
    // Per automaton and pattern: seen in the recursion text.
    std::vector<char> _buffer_any[2], _buffer_word[2];
    std::vector<std::string> _buffer;  // the recursion text, one piece per loop
    // Per pattern: its outcome by scan depth, with the buffer pieces it saw.
    std::vector<std::map<int, std::pair<std::size_t, PatternKey::Outcome>>> _pattern_outcomes;
    std::map<int, std::pair<std::size_t, std::string>> _scan_texts;  // by depth: (pieces, text)
    std::map<std::size_t, std::string> _contents;                    // by position: content as added
    std::set<std::pair<Uid, int>> _skipped_seen;
    ScanState _state = INITIAL;
    SimulationResult _result;
    int _window_depth = 0;  // messages scanned for the deepest entry
};

void FrontEndSimulation::_prepare(const Lorebook& entries) {
    // Where each indexed entry is now: the index keeps positions, not pointers.
    std::vector<const Entry*> by_position;
    by_position.reserve(entries.size());
    entries.for_each([&](Uid, const Entry& e) { by_position.push_back(&e); });
    _entry_of.reserve(_entries.size());
    for (const auto& p : _entries) _entry_of.push_back(by_position[p.index]);
    _active.assign(_entries.size(), 0);
    _failed.assign(_entries.size(), 0);
    _missed.assign(_entries.size(), 0);
    _pattern_outcomes.assign(_index.patterns.size(), {});

    const int deepest =
        std::max(std::clamp(_options.scan_depth, 0, MAX_SCAN_DEPTH), _index.deepest_own_depth);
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
        // Lower-casing ASCII changes no offset and no word edge: read in place.
        automaton.scan_ascii_folded(text, [&](int id, std::size_t end) { on_hit(id, end, text); });
    } else {
        const std::string lowered = js_lower(text);
        const std::string_view view = lowered;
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
                               js_whole_word_at(text, end - _automata[t].pattern_length(id), end))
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
                js_whole_word_at(text, end - _automata[t].pattern_length(id), end)) {
                _buffer_word[t][slot] = 1;
                fresh = true;
            }
            if (fresh)
                for (std::uint32_t h = begin[slot]; h < begin[slot + 1]; ++h) _missed[holders[h]] = 0;
        });
    }
}

const std::string& FrontEndSimulation::_content(std::size_t at) {
    auto it = _contents.find(at);
    if (it != _contents.end()) return it->second;
    std::string text;
    if (const std::string* raw = text_of(*_entry_of[at], "content")) {
        std::string valid = make_valid_utf8(*raw);
        std::string_view rest;
        (void)content_decorator(valid, &rest);
        text = substitute_macros(rest, _options.user_name, _options.char_name);
    }
    return _contents.emplace(at, std::move(text)).first->second;
}

const std::string& FrontEndSimulation::_scan_text_for(int depth) {
    auto& slot = _scan_texts[depth];
    if (!slot.second.empty() && slot.first == _buffer.size()) return slot.second;
    std::string text(1, MATCHER);
    const int count = static_cast<int>(_messages.size());
    for (int i = count - 1, n = 0; i >= 0 && n < depth; --i, ++n) {
        if (n) text += "\n\x01";
        text += _messages[static_cast<std::size_t>(i)];
    }
    for (const std::string& piece : _buffer) {
        text += "\n\x01";
        text += piece;
    }
    slot = {_buffer.size(), std::move(text)};
    return slot.second;
}

bool FrontEndSimulation::_pattern_matches(int slot_id, const Prepared& p) {
    const CompiledPattern& compiled = _index.patterns[static_cast<std::size_t>(slot_id)];
    if (!compiled.key) return false;
    // Depth 0 reads an empty text, which a pattern may still match.
    const int depth = _depth(p);
    auto& outcomes = _pattern_outcomes[static_cast<std::size_t>(slot_id)];
    auto it = outcomes.find(depth);
    if (it == outcomes.end() || it->second.first != _buffer.size()) {
        PatternKey::Outcome outcome = PatternKey::Outcome::LimitReached;
        if (std::chrono::steady_clock::now() - _started <= PATTERN_TIME_BUDGET)
            outcome = compiled.key->search(depth > 0 ? std::string_view(_scan_text_for(depth))
                                                     : std::string_view(""));
        it = outcomes.insert_or_assign(depth, std::make_pair(_buffer.size(), outcome)).first;
    }
    if (it->second.second == PatternKey::Outcome::LimitReached &&
        _skipped_seen.emplace(p.uid, slot_id).second) {
        const bool late = std::chrono::steady_clock::now() - _started > PATTERN_TIME_BUDGET;
        _result.skipped_keys.push_back(
            {p.uid, compiled.source, late ? "time limit for pattern keys reached" : "match limit reached"});
    }
    return it->second.second == PatternKey::Outcome::Match;
}

bool FrontEndSimulation::_key_matches(const KeyRef& key, const Prepared& p) {
    switch (key.kind) {
        case KeyRef::PLAIN: {
            const int depth = _depth(p);
            if (depth <= 0) return false;
            const auto slot = static_cast<std::size_t>(key.id);
            const int age = key.whole_word ? _chat_word[key.table][slot] : _chat_any[key.table][slot];
            if (age < depth) return true;
            return key.whole_word ? _buffer_word[key.table][slot] : _buffer_any[key.table][slot];
        }
        case KeyRef::PATTERN: return _pattern_matches(key.id, p);
        case KeyRef::BLANK: return true;
        case KeyRef::NEVER: return false;
    }
    return false;
}

std::string key_label(const FrontEndIndex& index, const KeyRef& k) {
    if (k.kind == KeyRef::BLANK) return "a blank key, which SillyTavern finds in any text";
    return "'" + std::string(index.key_text(k)) + "'";
}

// The keys [begin, begin + count) as 'a', 'b', ...
std::string quoted_list(const FrontEndIndex& index, std::uint32_t begin, std::uint32_t count) {
    std::string out;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i) out += ", ";
        out += key_label(index, index.keys[begin + i]);
    }
    return out;
}

std::optional<std::string> FrontEndSimulation::_evaluate(const Prepared& p) {
    std::optional<std::uint32_t> primary;
    for (std::uint32_t i = 0; i < p.keys_count; ++i)
        if (_key_matches(_keys[p.keys_begin + i], p)) {
            primary = i;
            break;
        }
    if (!primary) return std::nullopt;
    const KeyRef& hit = _keys[p.keys_begin + *primary];
    std::string reason = "key " + key_label(_index, hit);
    if (!p.selective || p.secondary_count == 0) return reason;

    std::uint32_t matched = 0;
    std::optional<std::uint32_t> first;
    for (std::uint32_t i = 0; i < p.secondary_count; ++i)
        if (_key_matches(_keys[p.secondary_begin + i], p)) {
            ++matched;
            if (!first) first = i;
        }
    const bool any = matched > 0, all = matched == p.secondary_count;
    const std::string secondary = quoted_list(_index, p.secondary_begin, p.secondary_count);
    switch (p.logic) {
        case 0:  // AND ANY
            if (!any) return std::nullopt;
            return reason + " and " + quoted_list(_index, p.secondary_begin + *first, 1);
        case 1:  // NOT ALL
            if (all) return std::nullopt;
            return reason + ", not all of " + secondary;
        case 2:  // NOT ANY
            if (any) return std::nullopt;
            return reason + " without " + secondary;
        case 3:  // AND ALL
            if (!all) return std::nullopt;
            return reason + " and " + secondary;
        default: return std::nullopt;  // a logic value the front end knows none of
    }
}

// How many of an entry's keys (as written, without macros or trimming, as the
// front end scores them) its scan text holds.
int FrontEndSimulation::_score(const Prepared& p, std::size_t at) {
    const Entry& e = *_entry_of[at];
    const int depth = _depth(p);
    const std::string text = depth > 0 ? _scan_text_for(depth) : std::string();
    const std::string lowered = p.case_sensitive ? text : js_lower(text);
    auto matches = [&](const json& member) {
        std::string key;
        if (member.is_string()) key = make_valid_utf8(member.get_ref<const std::string&>());
        else if (member.is_number_integer()) key = std::to_string(member.get<long long>());
        else return false;
        if (auto pattern = split_pattern_key(key)) {
            if (auto compiled = PatternKey::compile(pattern->pattern, pattern->flags))
                return compiled->search(text) == PatternKey::Outcome::Match;
        }
        const std::string needle = p.case_sensitive ? key : js_lower(key);
        if (p.whole_words && !js_has_space(needle)) {
            for (std::size_t pos = lowered.find(needle); pos != std::string::npos;
                 pos = lowered.find(needle, pos + 1))
                if (js_whole_word_at(lowered, pos, pos + needle.size())) return true;
            return false;
        }
        return lowered.find(needle) != std::string::npos;
    };
    int primary = 0, secondary = 0, secondary_count = 0;
    const auto key = e.find("key");
    if (key == e.end() || !key->is_array() || key->empty()) return 0;
    for (const auto& k : *key) primary += matches(k);
    const auto second = e.find("keysecondary");
    if (second != e.end() && second->is_array()) {
        secondary_count = static_cast<int>(second->size());
        for (const auto& k : *second) secondary += matches(k);
    }
    if (secondary_count > 0) {
        if (p.logic == 0) return primary + secondary;
        if (p.logic == 3) return secondary == secondary_count ? primary + secondary : primary;
    }
    return primary;
}

// The inclusion groups, as the front end settles them among a loop's
// candidates (positions in _entries, in order).
void FrontEndSimulation::_filter_groups(std::vector<std::size_t>& candidates) {
    // Group names as a JavaScript object orders its members: integer-like
    // names ascending, then the others as they came.
    std::vector<std::pair<int, std::vector<std::size_t>>> groups;
    for (const std::size_t at : candidates) {
        const Prepared& p = _entries[at];
        for (std::uint32_t g = 0; g < p.groups_count; ++g) {
            const int id = _index.entry_groups[p.groups_begin + g];
            auto it =
                std::find_if(groups.begin(), groups.end(), [&](const auto& x) { return x.first == id; });
            if (it == groups.end()) {
                groups.emplace_back(id, std::vector<std::size_t>{});
                it = groups.end() - 1;
            }
            it->second.push_back(at);
        }
    }
    if (groups.empty()) return;
    auto index_name = [&](int id) -> std::optional<unsigned long long> {
        const std::string& name = _index.group_names[static_cast<std::size_t>(id)];
        if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0')) return std::nullopt;
        unsigned long long v = 0;
        for (const char c : name) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + static_cast<unsigned long long>(c - '0');
        }
        if (v >= 4294967295ULL) return std::nullopt;
        return v;
    };
    std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
        const auto x = index_name(a.first), y = index_name(b.first);
        if (x && y) return *x < *y;
        return x.has_value() && !y.has_value();
    });
    // Taking out one that is no longer there takes out the last candidate,
    // as the front end's splice(indexOf(...), 1) does.
    auto remove = [&](std::size_t at) {
        auto it = std::find(candidates.begin(), candidates.end(), at);
        if (it != candidates.end()) candidates.erase(it);
        else if (!candidates.empty()) candidates.pop_back();
    };
    for (auto& [id, members] : groups) {
        if (std::none_of(members.begin(), members.end(),
                         [&](std::size_t at) { return _entries[at].group_scoring; }))
            continue;
        std::vector<int> scores;
        for (const std::size_t at : members) scores.push_back(_score(_entries[at], at));
        const int best = *std::max_element(scores.begin(), scores.end());
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (!_entries[members[i]].group_scoring || scores[i] >= best) continue;
            remove(members[i]);
            members.erase(members.begin() + static_cast<std::ptrdiff_t>(i));
            scores.erase(scores.begin() + static_cast<std::ptrdiff_t>(i));
            --i;
        }
    }
    for (auto& [id, members] : groups) {
        bool taken = false;
        for (std::size_t i = 0; i < _entries.size() && !taken; ++i)
            taken = _active[i] && _entries[i].group_text == id;
        if (taken) {
            for (const std::size_t at : members) remove(at);
            continue;
        }
        if (members.size() <= 1) continue;
        std::vector<std::size_t> prios;
        for (const std::size_t at : members)
            if (_entries[at].group_override) prios.push_back(at);
        std::stable_sort(prios.begin(), prios.end(),
                         [&](std::size_t a, std::size_t b) { return _entries[a].order > _entries[b].order; });
        std::optional<std::size_t> winner;
        if (!prios.empty()) {
            winner = prios.front();
        } else {
            double total = 0;
            for (const std::size_t at : members) total += _entries[at].group_weight;
            const double roll = _draw() / 100.0 * total;
            double so_far = 0;
            for (const std::size_t at : members) {
                so_far += _entries[at].group_weight;
                if (roll <= so_far) {
                    winner = at;
                    break;
                }
            }
            if (!winner) continue;
        }
        for (const std::size_t at : members)
            if (at != *winner) remove(at);
    }
}

SimulationResult FrontEndSimulation::run() {
    _scan_chat();
    std::deque<double> levels(_index.delay_levels.begin(), _index.delay_levels.end());
    double current_level = 0;
    if (!levels.empty()) {
        current_level = levels.front();
        levels.pop_front();
    }
    const bool budget_on = _options.token_budget > 0;
    long long earlier_cp = 0;  // code points of the recursion text of earlier loops, as counted
    bool overflowed = false;
    const int max_loops = std::max(0, _options.max_recursion);
    for (int count = 0; _state != NONE; ++count) {
        if (max_loops && max_loops <= count) break;
        std::vector<std::size_t> candidates;
        std::vector<std::string> reasons(_entries.size());
        for (std::size_t i = 0; i < _entries.size(); ++i) {
            const Prepared& p = _entries[i];
            if (_failed[i] || _active[i] || p.skipped_trigger) continue;
            if (p.delay && static_cast<double>(_message_count) < p.delay) continue;
            if (_state != RECURSION && p.delay_level) continue;
            if (_state == RECURSION && p.delay_level && p.delay_level > current_level) continue;
            if (_state == RECURSION && p.exclude_recursion) continue;
            if (p.decorator == 1) {
                reasons[i] = "@@activate";
                candidates.push_back(i);
                continue;
            }
            if (p.decorator == -1) continue;
            if (p.constant) {
                reasons[i] = "constant";
                candidates.push_back(i);
                continue;
            }
            if (!p.listed || p.keys_count == 0) continue;
            // Read before and not activated since: unless a new recursion text
            // holds one of its plain keys, or it has pattern keys, it reads as
            // it did then.
            if (_missed[i] && !p.has_pattern) continue;
            if (auto reason = _evaluate(p)) {
                reasons[i] = std::move(*reason);
                candidates.push_back(i);
            } else {
                _missed[i] = 1;
            }
        }
        _filter_groups(candidates);

        const long long earlier_tokens = tokens_of(earlier_cp);
        long long new_cp = 0;
        int ignoring = 0;
        for (const std::size_t at : candidates) ignoring += _entries[at].ignore_budget;
        for (const std::size_t at : candidates) {
            const Prepared& p = _entries[at];
            ignoring -= p.ignore_budget;
            if (overflowed && !p.ignore_budget) {
                if (ignoring > 0) continue;
                break;
            }
            if (p.use_probability && !p.probability_is_100 && !(_draw() <= p.probability)) {
                _failed[at] = 1;
                continue;
            }
            const std::string& content = _content(at);
            new_cp += static_cast<long long>(codepoint_count(content)) + 1;
            if (budget_on && !p.ignore_budget &&
                earlier_tokens + tokens_of(new_cp) >= _options.token_budget) {
                if (!overflowed) _result.budget_tokens = static_cast<int>(earlier_tokens + tokens_of(new_cp));
                overflowed = true;
                _result.budget_reached = true;
                continue;
            }
            _active[at] = 1;
            const std::string* comment = text_of(*_entry_of[at], "comment");
            _result.activated.push_back(
                {p.uid, comment && !comment->empty() ? *comment : "Entry " + std::to_string(p.uid),
                 std::move(reasons[at]), count});
        }

        // Every candidate that did not fail its roll feeds the recursion, the
        // ones the budget cut too, unless it prevents recursion.
        std::string text;
        bool recurse = false;
        for (const std::size_t at : candidates) {
            if (_failed[at] || _entries[at].prevent_recursion) continue;
            if (recurse) text += '\n';
            text += _content(at);
            recurse = true;
        }
        ScanState next = NONE;
        if (!overflowed && recurse) next = RECURSION;
        if (next == NONE && !levels.empty()) {
            next = RECURSION;
            current_level = levels.front();
            levels.pop_front();
        }
        _state = next;
        if (_state != NONE && !text.empty()) {
            _index.prepare_holders();
            _scan_piece(text);
            earlier_cp += static_cast<long long>(codepoint_count(text)) + 1;
            _buffer.push_back(std::move(text));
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

}  // namespace tw
