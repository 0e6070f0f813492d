// The front end's World Info activation rules, as its public documentation
// describes them, on a whole lorebook at once.
//
// Every plain key of every entry is in one of two Aho-Corasick automata (see
// frontend_index.h), so the chat and each activated entry's content are read
// once whatever the number of keys; what is left per entry is a look-up of
// where each of its keys was seen.
#include "core/simulate/frontend_rules.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <deque>
#include <map>
#include <optional>
#include <set>

#include "core/helpers/tokens.h"
#include "core/simulate/frontend_index.h"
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

}  // namespace tw
