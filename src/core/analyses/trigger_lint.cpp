// The trigger lint: each entry and key read through the front-end rules'
// index (the same reading of fields, defaults, macros, pattern keys and word
// edges the lore simulator uses), and what SillyTavern will make of it told
// in words.
#include "core/analyses/trigger_lint.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/simulate/frontend_index.h"
#include "core/simulate/frontend_rules.h"
#include "core/simulate/js_regex.h"
#include "core/simulate/js_text.h"
#include "core/simulate/key_automaton.h"
#include "core/simulate/pattern_key.h"
#include "core/util/utf8.h"

namespace tw {

using frontend::KeyRef;
using frontend::Prepared;

namespace {

// What {{char}} stands for while the keys are read: SillyTavern always has a
// character, so a key made of the macro is neither empty nor blank.
constexpr std::string_view CHARACTER_STAND_IN = "Char";
constexpr std::string_view FLAG_LETTERS = "gimsuy";
// The flags JavaScript knows; a tail of these after a slash reads as flags
// written for a pattern.
constexpr std::string_view JS_FLAG_LETTERS = "dgimsuvy";

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The member of a key list as written, for the finding's key.
std::string written(const json& member) {
    if (member.is_string()) return make_valid_utf8(member.get_ref<const std::string&>());
    return member.dump();
}

const json* field(const Entry& e, const char* name) {
    const auto it = e.find(name);
    return it == e.end() ? nullptr : &*it;
}

bool is_blank_text(const json* v) {
    return v && v->is_string() && js_trim(v->get_ref<const std::string&>()).empty();
}

// Letters of scripts that are written with a space between words but whose
// letters lie outside ASCII: SillyTavern's word edges see every such letter
// as a break. Latin letters with marks (é, ü) mostly stand beside ASCII ones
// and are left to the lorebook's own text to show; scripts written without
// spaces (Chinese, Japanese, Thai, ...) have no word edges to miss, and
// Korean's endings join the word they follow.
bool breaks_words(char32_t cp) {
    if (cp < 0x80 || !is_word_char(cp)) return false;
    const bool latin = cp < 0x250 || (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x1E00 && cp <= 0x1EFF) ||
                       (cp >= 0x2C60 && cp <= 0x2C7F) || (cp >= 0xA720 && cp <= 0xA7FF) ||
                       (cp >= 0xAB30 && cp <= 0xAB6F) || (cp >= 0xFF21 && cp <= 0xFF5A);
    const bool unspaced = (cp >= 0x0E00 && cp <= 0x0EFF) || (cp >= 0x1000 && cp <= 0x109F) ||
                          (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x1780 && cp <= 0x17FF) ||
                          (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7FF) ||
                          (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF66 && cp <= 0xFFDC) || cp >= 0x20000;
    return !latin && !unspaced;
}

// Pieces of the lorebook's words that SillyTavern's whole-word test takes for
// words of their own: up to TRIGGER_SHORT_KEY letters inside a longer word,
// with a non-ASCII letter or the word's end on each side ("ber" of "über").
class InsideWords {
public:
    void add(std::string_view text) {
        if (is_ascii(text)) return;
        std::vector<std::pair<char32_t, std::size_t>> word;  // code point, byte offset
        std::size_t p = 0;
        while (p <= text.size()) {
            const std::size_t at = p;
            const char32_t cp = p < text.size() ? decode_utf8(text, p) : U' ';
            if (p == at) ++p;
            if (at < text.size() && is_word_char(cp)) {
                word.emplace_back(cp, at);
                continue;
            }
            _pieces_of(text, word, at);
            word.clear();
        }
    }
    // A word of the text that holds `piece` that way, or nullptr.
    const std::string* example(const std::string& piece) const {
        const auto it = _examples.find(piece);
        return it == _examples.end() ? nullptr : &it->second;
    }

private:
    void _pieces_of(std::string_view text, const std::vector<std::pair<char32_t, std::size_t>>& word,
                    std::size_t end) {
        const std::size_t n = word.size();
        if (n < 2 || std::none_of(word.begin(), word.end(), [](const auto& c) { return c.first >= 0x80; }))
            return;
        auto offset = [&](std::size_t i) { return i < n ? word[i].second : end; };
        const std::string whole(text.substr(word[0].second, end - word[0].second));
        for (std::size_t s = 0; s < n; ++s) {
            if (s > 0 && word[s - 1].first < 0x80) continue;
            for (std::size_t e = s + 1; e <= n && e - s <= TRIGGER_SHORT_KEY; ++e) {
                if ((e < n && word[e].first < 0x80) || (s == 0 && e == n)) continue;
                _examples.emplace(std::string(text.substr(offset(s), offset(e) - offset(s))), whole);
            }
        }
    }
    std::unordered_map<std::string, std::string> _examples;
};

// The rest of `word` beside `piece`: the first letter next to it.
std::string neighbour_letter(const std::string& word, const std::string& piece) {
    const std::size_t at = word.find(piece);
    if (at == std::string::npos) return {};
    if (at > 0) {
        std::size_t start = at - 1;
        while (start > 0 && (static_cast<unsigned char>(word[start]) & 0xC0) == 0x80) --start;
        return word.substr(start, at - start);
    }
    std::size_t p = at + piece.size();
    const std::size_t from = p;
    (void)decode_utf8(word, p);
    return word.substr(from, p - from);
}

// `key` written for a pattern with its special characters escaped.
std::string pattern_escaped(std::string_view key) {
    std::string out;
    for (const char c : key) {
        if (std::string_view("\\^$.*+?()[]{}|/").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// The parts of `text` between commas, trimmed, each in quotes and joined by
// ", ", with how many there are.
std::pair<std::string, int> comma_parts(std::string_view text) {
    std::string list;
    int count = 0;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view piece = js_trim(text.substr(start, comma - start));
        if (!piece.empty()) {
            list += (list.empty() ? "" : ", ") + in_quotes(piece);
            ++count;
        }
        start = comma + 1;
    }
    return {list, count};
}

class Linter {
public:
    explicit Linter(const Lorebook& book)
        : _book(book), _index(build_frontend_index(book, DEFAULT_USER_NAME, CHARACTER_STAND_IN)) {
        _prepared.assign(book.size(), nullptr);
        for (const Prepared& p : _index->entries)
            if (p.index < _prepared.size()) _prepared[p.index] = &p;
        _recursion_possible =
            std::any_of(_index->entries.begin(), _index->entries.end(), [](const Prepared& p) {
                const bool can_fire = p.constant || p.decorator == 1 || (p.listed && p.keys_count > 0);
                return can_fire && !p.delay_level && !p.prevent_recursion && !p.skipped_trigger &&
                       p.decorator != -1;
            });
    }

    std::vector<TriggerFinding> run() {
        std::size_t position = 0;
        _book.for_each([&](Uid uid, const Entry& e) {
            const Prepared* p = _prepared[position++];
            if (p && e.is_object()) _entry(uid, e, *p);
        });
        return std::move(_findings);
    }

private:
    void _add(std::string key, const char* kind, std::string message, std::string fix) {
        _findings.push_back({_uid, _name, std::move(key), kind, std::move(message), std::move(fix)});
    }
    void _entry(Uid uid, const Entry& e, const Prepared& p);
    void _disable(const Entry& e);
    void _key(const json& member, const KeyRef& ref, const Prepared& p, bool secondary);
    void _pattern_shape(const std::string& key, std::string_view text);
    void _inside_words(const std::string& key, std::string_view text, const Prepared& p);
    void _secondary(const Entry& e, const Prepared& p);
    void _recursion(const Prepared& p);
    const InsideWords& _words(bool exact);

    const Lorebook& _book;
    std::unique_ptr<FrontEndIndex> _index;
    std::vector<const Prepared*> _prepared;  // by lorebook position; null for entries left out
    bool _recursion_possible = false;
    std::optional<InsideWords> _folded_words, _exact_words;
    std::vector<TriggerFinding> _findings;
    Uid _uid = 0;
    std::string _name;
};

void Linter::_entry(Uid uid, const Entry& e, const Prepared& p) {
    _uid = uid;
    _name = entry_display_name(e, uid);
    _disable(e);
    // A constant, or content that starts with @@activate or @@dont_activate,
    // settles whether the entry fires: its keys are never read.
    const bool keys_read = !p.constant && p.decorator == 0;
    if (keys_read) {
        const json* key = field(e, "key");
        if (key && key->is_string() && !is_blank_text(key)) {
            const std::string text = written(*key);
            const std::string list = comma_parts(text).first;
            _add(text, TRIGGER_KEYS_AS_TEXT,
                 "The keys are one text instead of a list, and SillyTavern ignores an entry whose keys are "
                 "not a list: this entry never fires.",
                 "Store the keys as a list (" + list + "): saving the entry in the editor does it.");
        }
        if (p.listed)
            for (std::uint32_t i = 0; i < p.keys_count; ++i)
                _key((*key)[i], _index->keys[p.keys_begin + i], p, false);
        _secondary(e, p);
    }
    _recursion(p);
}

void Linter::_disable(const Entry& e) {
    const json* d = field(e, "disable");
    if (!d || !d->is_string()) return;
    // The entry is in the index, so SillyTavern keeps it enabled; a text that
    // says so is no surprise.
    const std::string said = js_lower(js_trim(d->get_ref<const std::string&>()));
    if (said.empty() || said == "false" || said == "no" || said == "off" || said == "0") return;
    _add("", TRIGGER_DISABLE_TEXT,
         "\"disable\" is the text " + in_quotes(written(*d)) +
             ", not true: SillyTavern only disables an entry whose disable is true (or 1), so this entry "
             "stays enabled.",
         "Set \"disable\" to true without quotes to switch the entry off (the editor's \"🚫 Disable\" does "
         "it), or to false to keep it on.");
}

void Linter::_key(const json& member, const KeyRef& ref, const Prepared& p, bool secondary) {
    const std::string key = written(member);
    if (ref.kind == KeyRef::BLANK) {
        if (!secondary) {
            _add(key, TRIGGER_BLANK_KEY,
                 "A blank key: SillyTavern finds it in every message, so the entry fires every time (a fault "
                 "in SillyTavern).",
                 "Remove the blank key.");
            return;
        }
        std::string effect = "so it counts as present in every message";
        if (p.logic == 0) effect = "so the secondary keys never hold the entry back";
        else if (p.logic == 2) effect = "so the entry never fires (its logic wants none of them present)";
        _add(key, TRIGGER_BLANK_KEY,
             "A blank secondary key: SillyTavern finds it in every message, " + effect + ".",
             "Remove the blank key.");
        return;
    }
    if (ref.kind != KeyRef::PLAIN) return;
    const std::string_view text = _index->key_text(ref);
    if (text.front() == '/') {
        _pattern_shape(key, text);
    } else if (const auto [list, parts] = comma_parts(text); parts > 1) {
        _add(key, TRIGGER_KEYS_AS_TEXT,
             "One key holding commas: SillyTavern looks for the whole text, commas included, not for each "
             "part.",
             "Make each part a key of its own: " + list + ".");
    } else if (ref.whole_word) {
        _inside_words(key, text, p);
    }
}

void Linter::_pattern_shape(const std::string& key, std::string_view text) {
    if (auto shape = split_pattern_key(text)) {
        // Shaped as a pattern, and still plain text: JavaScript refused it.
        auto js = translate_js_regex(shape->pattern, shape->flags);
        if (!js)
            _add(key, TRIGGER_REGEX_INVALID,
                 "SillyTavern cannot compile this pattern (" + js.error() +
                     "), so it reads the key as plain text and looks for the slashes too.",
                 "Correct the pattern, or write the key without the slashes to look for the text itself.");
        return;
    }
    // A slash, a body and a tail of flag letters after the last slash.
    const std::size_t last = text.rfind('/');
    if (text.size() < 3 || last < 2) return;
    const std::string_view tail = text.substr(last + 1);
    if (!std::all_of(tail.begin(), tail.end(), [](char c) {
            const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
            return JS_FLAG_LETTERS.find(lower) != std::string_view::npos;
        }))
        return;
    const std::string_view body = text.substr(1, last - 1);
    std::string escaped, flags, refused, upper, dropped;
    bool inner_slash = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '/' && (i == 0 || body[i - 1] != '\\')) {
            escaped += '\\';
            inner_slash = true;
        }
        escaped += body[i];
    }
    // A flag in capitals is taken for the flag meant; any other letter is
    // dropped.
    for (const char c : tail) {
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        const bool known = FLAG_LETTERS.find(lower) != std::string_view::npos;
        if (c != lower || !known) {
            if (refused.find(c) == std::string::npos) refused += c;
            if (!known && dropped.find(c) == std::string::npos) dropped += c;
            if (known && c != lower) upper += c;
        }
        if (known && flags.find(lower) == std::string::npos) flags += lower;
    }
    std::string why;
    if (!refused.empty())
        why = in_quotes(refused) + (refused.size() == 1 ? " is not a flag" : " are not flags") +
              " it accepts (only g, i, m, s, u and y, in small letters)";
    if (inner_slash) why += std::string(why.empty() ? "" : ", and ") + "the \"/\" inside it is not escaped";
    if (why.empty()) return;  // repeated flags: shaped as a pattern after all
    const std::string fixed = "/" + escaped + "/" + flags;
    std::vector<std::string> steps;
    if (inner_slash) steps.push_back("write each \"/\" inside the pattern as \"\\/\"");
    if (!upper.empty()) steps.push_back("write " + in_quotes(upper) + " in small letters");
    if (!dropped.empty()) steps.push_back("drop " + in_quotes(dropped));
    std::string fix;
    if (split_pattern_key(fixed) && translate_js_regex(escaped, flags)) {
        for (std::size_t i = 0; i < steps.size(); ++i)
            fix += (i == 0 ? "" : i + 1 == steps.size() ? " and " : ", ") + steps[i];
        fix[0] = static_cast<char>(fix[0] - 32);
        fix += ": " + fixed;
    } else {
        fix = "Write it as /pattern/flags with every \"/\" inside escaped and flags from g, i, m, s, u, y.";
    }
    _add(key, TRIGGER_PLAIN_LOOKS_REGEX,
         "Looks like a pattern, but SillyTavern reads it as plain text: " + why + ".", fix);
}

const InsideWords& Linter::_words(bool exact) {
    std::optional<InsideWords>& words = exact ? _exact_words : _folded_words;
    if (!words) {
        words.emplace();
        _book.for_each([&](Uid, const Entry& e) {
            if (!e.is_object()) return;
            const json* c = field(e, "content");
            if (!c || !c->is_string()) return;
            const std::string text = make_valid_utf8(c->get_ref<const std::string&>());
            words->add(exact ? text : js_lower(text));
        });
    }
    return *words;
}

void Linter::_inside_words(const std::string& key, std::string_view text, const Prepared& p) {
    if (codepoint_count(text) > TRIGGER_SHORT_KEY || text.find("{{") != std::string_view::npos) return;
    const std::string needle = p.case_sensitive ? std::string(text) : js_lower(text);
    std::size_t q = 0;
    const char32_t first = decode_utf8(needle, q);
    char32_t last = first;
    for (std::size_t r = 0; r < needle.size();) last = decode_utf8(needle, r);
    const std::string* example = _words(p.case_sensitive).example(needle);
    const bool script = breaks_words(first) || breaks_words(last);
    if (!example && !script) return;
    std::string letter;
    if (example) {
        letter = neighbour_letter(*example, needle);
    } else if (breaks_words(first)) {
        letter = needle.substr(0, q);
    } else {
        std::size_t start = needle.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(needle[start]) & 0xC0) == 0x80) --start;
        letter = needle.substr(start);
    }
    const std::string where =
        example ? "inside other words, such as " + in_quotes(*example) : std::string("inside longer words");
    const std::string pattern =
        "/(?<!\\p{L})" + pattern_escaped(text) + "(?!\\p{L})/" + (p.case_sensitive ? "u" : "iu");
    _add(key, TRIGGER_INSIDE_WORDS,
         "SillyTavern also finds " + in_quotes(text) + " " + where +
             ": its whole-word test counts only A-Z, 0-9 and \"_\" as letters, so " + in_quotes(letter) +
             " is a word break to it.",
         "To match it only as a word of its own, use the pattern key " + pattern +
             " instead, or a longer key.");
}

void Linter::_secondary(const Entry& e, const Prepared& p) {
    const json* second = field(e, "keysecondary");
    if (second && second->is_string()) {
        if (is_blank_text(second)) return;
        _add(written(*second), TRIGGER_SECONDARY_IGNORED,
             "The secondary keys are one text instead of a list, and SillyTavern ignores them: the entry "
             "fires on its primary keys alone.",
             "Store the secondary keys as a list, or remove them.");
        return;
    }
    const bool listed = second && second->is_array();
    std::string all;
    bool written_any = false;
    for (std::uint32_t i = 0; i < p.secondary_count; ++i) {
        const std::string one = written((*second)[i]);
        all += (i ? ", " : "") + (one.empty() ? std::string("\"\"") : one);
        written_any = written_any || _index->keys[p.secondary_begin + i].kind != KeyRef::NEVER;
    }
    if (!p.selective) {
        if (written_any)
            _add(all, TRIGGER_SECONDARY_IGNORED,
                 "The secondary keys are ignored: \"selective\" is off, so SillyTavern fires the entry on "
                 "its primary keys alone.",
                 "Set \"selective\" to true for the secondary keys to count, or remove them.");
        return;
    }
    if (!listed || p.secondary_count == 0) {
        static const char* const LOGICS[] = {"AND ANY", "NOT ALL", "NOT ANY", "AND ALL"};
        if (p.logic >= 1 && p.logic <= 3)
            _add("", TRIGGER_SECONDARY_IGNORED,
                 std::string("The secondary logic ") + LOGICS[p.logic] +
                     " is ignored: there are no secondary keys, so SillyTavern fires the entry on its "
                     "primary keys alone.",
                 "Add the secondary keys the logic should test, or set the logic back to AND ANY.");
        return;
    }
    std::uint32_t empty = 0;
    for (std::uint32_t i = 0; i < p.secondary_count; ++i) {
        const KeyRef& ref = _index->keys[p.secondary_begin + i];
        empty += ref.kind == KeyRef::NEVER;
        _key((*second)[i], ref, p, true);
    }
    // AND ANY with nothing but empty keys, or AND ALL with one: never met.
    if ((p.logic == 0 && empty == p.secondary_count) || (p.logic == 3 && empty > 0))
        _add(all, TRIGGER_SECONDARY_EMPTY,
             "SillyTavern never finds an empty secondary key, and the logic " +
                 std::string(p.logic == 0 ? "AND ANY needs one of them" : "AND ALL needs all of them") +
                 ": this entry never fires.",
             "Remove the empty secondary keys, or give them text.");
}

void Linter::_recursion(const Prepared& p) {
    if (!p.delay_level) return;
    if (p.exclude_recursion) {
        _add("", TRIGGER_RECURSION_EXCLUDED,
             "The entry waits for recursion (\"delayUntilRecursion\") but is also excluded from it "
             "(\"excludeRecursion\"), so SillyTavern never fires it.",
             "Turn off \"excludeRecursion\" to let recursion reach it, or \"delayUntilRecursion\" to let the "
             "chat reach it.");
        return;
    }
    // With one level of delay, the delayed entries are read only in loops
    // that other entries' content started; with more, the front end steps
    // into the next level when recursion dies out.
    if (_recursion_possible || _index->delay_levels.size() != 1) return;
    _add("", TRIGGER_DELAY_NO_RECURSION,
         "The entry waits for recursion (\"delayUntilRecursion\"), but no entry of this lorebook can start "
         "one (each entry that can fire first has \"preventRecursion\" on), so SillyTavern never reaches it.",
         "Turn off \"delayUntilRecursion\", or turn off \"preventRecursion\" on an entry whose content "
         "should bring this one in.");
}

}  // namespace

std::vector<TriggerFinding> lint_triggers(const Lorebook& book) { return Linter(book).run(); }

std::optional<TriggerFinding> lint_key(const std::string& key) {
    Lorebook one;
    Entry e = make_default_entry();
    e["comment"] = "Key";
    e["key"] = json::array({key});
    e["content"] = "";
    Uid next = 0;
    add_entry(one, next, std::move(e));
    for (TriggerFinding& f : lint_triggers(one))
        if (f.kind == TRIGGER_PLAIN_LOOKS_REGEX || f.kind == TRIGGER_REGEX_INVALID ||
            f.kind == TRIGGER_BLANK_KEY)
            return std::move(f);
    return std::nullopt;
}

std::string trigger_lint_summary(const std::vector<TriggerFinding>& findings) {
    if (findings.empty()) return "no problems found";
    return std::to_string(findings.size()) + (findings.size() == 1 ? " finding" : " findings");
}

std::string trigger_lint_status(const std::vector<TriggerFinding>& findings) {
    return "🎯 Triggers: " + trigger_lint_summary(findings);
}

}  // namespace tw
