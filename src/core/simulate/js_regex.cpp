// JavaScript regular expressions (with the web browsers' extensions to the
// syntax) rewritten for PCRE2.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/simulate/js_regex.h"

#include <cstdio>
#include <map>
#include <vector>

#include <pcre2.h>

#include "core/util/utf8.h"

namespace tw {

namespace {

// JavaScript's \s, as the inside of a character class.
constexpr std::string_view SPACE_SET =
    "\\t\\n\\x{0b}\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}"
    "\\x{feff}";
constexpr std::string_view LINE_ENDS = "\\n\\r\\x{2028}\\x{2029}";
// A class that matches nothing, and one that matches any character.
constexpr std::string_view NEVER = "[^\\x{0}-\\x{10ffff}]";
constexpr std::string_view ANY = "[\\x{0}-\\x{10ffff}]";

std::string hex_char(char32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\x{%x}", static_cast<unsigned>(cp));
    return buf;
}

bool is_surrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

class Translator {
public:
    Translator(std::string_view src, bool multiline, bool dotall, bool unicode)
        : _src(src), _multiline(multiline), _dotall(dotall), _unicode(unicode) {}

    Result<std::string> run() {
        _count_groups();
        while (_pos < _src.size()) {
            if (auto e = _term(); !e.empty()) return make_error(e);
        }
        if (_depth != 0) return make_error("unterminated group");
        return std::move(_out);
    }

private:
    // What the last piece written was, for the rules on quantifiers.
    enum Last { NOTHING, ATOM, ASSERTION, LOOKAHEAD, QUANTIFIER };

    void _count_groups() {
        bool in_class = false;
        for (std::size_t i = 0; i < _src.size(); ++i) {
            const char c = _src[i];
            if (c == '\\') {
                ++i;
            } else if (in_class) {
                if (c == ']') in_class = false;
            } else if (c == '[') {
                in_class = true;
            } else if (c == '(') {
                if (i + 1 < _src.size() && _src[i + 1] == '?') {
                    if (i + 3 < _src.size() && _src[i + 2] == '<' && _src[i + 3] != '=' &&
                        _src[i + 3] != '!') {
                        ++_groups;
                        _named = true;
                        const std::size_t close = _src.find('>', i + 3);
                        if (close != std::string_view::npos) {
                            const std::string name(_src.substr(i + 3, close - i - 3));
                            _names += name + '\n';
                        }
                    }
                } else {
                    ++_groups;
                }
            }
        }
    }

    char32_t _next_char() { return decode_utf8(_src, _pos); }

    // A valid {n}, {n,} or {n,m} at _pos: its length, or 0.
    std::size_t _braced_quantifier(long& low, long& high) const {
        std::size_t i = _pos + 1;
        auto number = [&](long& v) {
            const std::size_t start = i;
            v = 0;
            while (i < _src.size() && is_digit(_src[i])) {
                if (v < 1'000'000) v = v * 10 + (_src[i] - '0');
                ++i;
            }
            return i > start;
        };
        if (!number(low)) return 0;
        high = low;
        if (i < _src.size() && _src[i] == ',') {
            ++i;
            if (!number(high)) high = -1;
        }
        if (i >= _src.size() || _src[i] != '}') return 0;
        return i + 1 - _pos;
    }

    std::string _quantifier(std::string_view text) {
        if (_last == NOTHING || _last == ASSERTION) return "nothing to repeat";
        if (_last == QUANTIFIER || (_last == LOOKAHEAD && _unicode)) return "nothing to repeat";
        _out += text;
        if (_pos < _src.size() && _src[_pos] == '?') {
            _out += '?';
            ++_pos;
        }
        _last = QUANTIFIER;
        return {};
    }

    std::string _term() {
        const char c = _src[_pos];
        switch (c) {
            case '\\': return _escape();
            case '[': return _class();
            case '(': return _open();
            case ')':
                if (_depth == 0) return "unmatched ')'";
                --_depth;
                ++_pos;
                _out += ')';
                _last = _lookahead_stack.back() ? LOOKAHEAD : _lookbehind_stack.back() ? ASSERTION : ATOM;
                _lookahead_stack.pop_back();
                _lookbehind_stack.pop_back();
                _multiline = _saved.back().first;
                _dotall = _saved.back().second;
                _saved.pop_back();
                _path.pop_back();
                return {};
            case '|':
                ++_path.back().second;
                ++_pos;
                _out += '|';
                _last = NOTHING;
                return {};
            case '^':
                ++_pos;
                _out += _multiline ? "(?:\\A|(?<=[" + std::string(LINE_ENDS) + "]))" : "\\A";
                _last = ASSERTION;
                return {};
            case '$':
                ++_pos;
                _out += _multiline ? "(?=[" + std::string(LINE_ENDS) + "]|\\z)" : "\\z";
                _last = ASSERTION;
                return {};
            case '.':
                ++_pos;
                _out += _dotall ? std::string(ANY) : "[^" + std::string(LINE_ENDS) + "]";
                _last = ATOM;
                return {};
            case '*':
            case '+':
            case '?': ++_pos; return _quantifier(std::string(1, c));
            case '{': {
                long low = 0, high = 0;
                if (const std::size_t n = _braced_quantifier(low, high)) {
                    if (high >= 0 && high < low) return "numbers out of order in {} quantifier";
                    if (low > 65535 || high > 65535) return "quantifier too large";
                    const std::string text(_src.substr(_pos, n));
                    _pos += n;
                    return _quantifier(text);
                }
                if (_unicode) return "lone quantifier brackets";
                ++_pos;
                _out += "\\{";
                _last = ATOM;
                return {};
            }
            case '}':
            case ']':
                if (_unicode) return "lone quantifier brackets";
                ++_pos;
                _out += '\\';
                _out += c;
                _last = ATOM;
                return {};
            default: {
                const char32_t cp = _next_char();
                if (cp < 0x80 && !is_ascii_letter(static_cast<char>(cp)) && !is_digit(static_cast<char>(cp)))
                    _out += hex_char(cp);
                else append_utf8(_out, cp);
                _last = ATOM;
                return {};
            }
        }
    }

    std::string _open() {
        ++_pos;
        const bool outer_multiline = _multiline, outer_dotall = _dotall;
        bool lookahead = false, lookbehind = false;
        if (_pos < _src.size() && _src[_pos] == '*') return "nothing to repeat";
        if (_pos < _src.size() && _src[_pos] == '?') {
            const std::string_view rest = _src.substr(_pos);
            if (rest.starts_with("?:")) {
                _out += "(?:";
                _pos += 2;
            } else if (rest.starts_with("?=") || rest.starts_with("?!")) {
                _out += '(';
                _out += rest.substr(0, 2);
                _pos += 2;
                lookahead = true;
            } else if (rest.starts_with("?<=") || rest.starts_with("?<!")) {
                _out += '(';
                _out += rest.substr(0, 3);
                _pos += 3;
                lookbehind = true;
            } else if (const std::size_t colon = _modifiers(rest); colon) {
                _pos += colon + 1;
            } else if (rest.starts_with("?<")) {
                const std::size_t close = rest.find('>');
                if (close == std::string_view::npos || close == 2) return "invalid capture group name";
                const std::string_view name = rest.substr(2, close - 2);
                if (!_valid_name(name)) return "invalid capture group name";
                // A name may come again only in another alternative.
                auto& seen = _declared[std::string(name)];
                for (const auto& other : seen)
                    if (!_apart(other, _path)) return "duplicate capture group name";
                seen.push_back(_path);
                _out += "(?<" + _pcre_name(name) + ">";
                _pos += close + 1;
            } else {
                return "invalid group";
            }
        } else {
            _out += '(';
        }
        ++_depth;
        _lookahead_stack.push_back(lookahead);
        _lookbehind_stack.push_back(lookbehind);
        _saved.emplace_back(outer_multiline, outer_dotall);
        _path.emplace_back(_next_group++, 0);
        _last = NOTHING;
        return {};
    }

    // A modifier group "(?ims-ims:" at the start of `rest` (on the "?"): the
    // offset of its colon, having applied it, or 0 when it is none.
    std::size_t _modifiers(std::string_view rest) {
        std::size_t i = 1;
        std::string on, off;
        bool minus = false;
        for (; i < rest.size(); ++i) {
            const char c = rest[i];
            if (c == '-' && !minus) {
                minus = true;
            } else if (c == 'i' || c == 'm' || c == 's') {
                std::string& set = minus ? off : on;
                if (on.find(c) != std::string::npos || off.find(c) != std::string::npos) return 0;
                set += c;
            } else {
                break;
            }
        }
        if (i >= rest.size() || rest[i] != ':' || (on.empty() && off.empty())) return 0;
        if (on.find('m') != std::string::npos) _multiline = true;
        if (off.find('m') != std::string::npos) _multiline = false;
        if (on.find('s') != std::string::npos) _dotall = true;
        if (off.find('s') != std::string::npos) _dotall = false;
        _out += "(?";
        if (on.find('i') != std::string::npos) _out += 'i';
        if (off.find('i') != std::string::npos) _out += "-i";
        _out += ':';
        return i;
    }

    // Whether two groups stand in different alternatives of one disjunction:
    // their paths (group, alternative) part at a group both are in.
    static bool _apart(const std::vector<std::pair<int, int>>& a, const std::vector<std::pair<int, int>>& b) {
        for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) {
            if (a[k].first != b[k].first) return false;
            if (a[k].second != b[k].second) return true;
        }
        return false;
    }

    // Reads the escapes shared by the pattern and its classes: a character
    // code, or -1 when the escape is not one of those.
    long _char_escape(char c) {
        switch (c) {
            case 'f': ++_pos; return '\f';
            case 'n': ++_pos; return '\n';
            case 'r': ++_pos; return '\r';
            case 't': ++_pos; return '\t';
            case 'v': ++_pos; return '\v';
            case 'x':
                if (_pos + 2 < _src.size() && hex_value(_src[_pos + 1]) >= 0 &&
                    hex_value(_src[_pos + 2]) >= 0) {
                    const long v = hex_value(_src[_pos + 1]) * 16 + hex_value(_src[_pos + 2]);
                    _pos += 3;
                    return v;
                }
                return -1;
            case 'u': return _unicode_escape();
            default: return -1;
        }
    }

    long _hex4(std::size_t at) const {
        if (at + 4 > _src.size()) return -1;
        long v = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            const int h = hex_value(_src[i]);
            if (h < 0) return -1;
            v = v * 16 + h;
        }
        return v;
    }

    // \uXXXX (a surrogate pair of them read as one character), and \u{...}
    // with the u flag. _pos is on the "u".
    long _unicode_escape() {
        if (_unicode && _pos + 1 < _src.size() && _src[_pos + 1] == '{') {
            std::size_t i = _pos + 2;
            long v = 0;
            while (i < _src.size() && hex_value(_src[i]) >= 0) {
                if (v <= 0x10FFFF) v = v * 16 + hex_value(_src[i]);
                ++i;
            }
            if (i == _pos + 2 || i >= _src.size() || _src[i] != '}' || v > 0x10FFFF) return -2;
            _pos = i + 1;
            return v;
        }
        const long v = _hex4(_pos + 1);
        if (v < 0) return _unicode ? -2 : -1;
        _pos += 5;
        if (v >= 0xD800 && v <= 0xDBFF && _pos + 1 < _src.size() && _src[_pos] == '\\' &&
            _src[_pos + 1] == 'u') {
            const long low = _hex4(_pos + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                _pos += 6;
                return 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
            }
        }
        return v;
    }

    // A legacy octal escape at _pos (digits 0-7): up to three digits, at
    // most 0377.
    long _octal() {
        long v = _src[_pos++] - '0';
        const int more = v <= 3 ? 2 : 1;
        for (int i = 0; i < more && _pos < _src.size() && _src[_pos] >= '0' && _src[_pos] <= '7'; ++i)
            v = v * 8 + (_src[_pos++] - '0');
        return v;
    }

    void _emit_char(long cp) {
        _out += is_surrogate(static_cast<char32_t>(cp)) ? std::string(NEVER)
                                                        : hex_char(static_cast<char32_t>(cp));
        _last = ATOM;
    }

    std::string _escape() {
        ++_pos;
        if (_pos >= _src.size()) return "\\ at end of pattern";
        const char c = _src[_pos];
        switch (c) {
            case 'd':
            case 'D':
            case 'w':
            case 'W':
                ++_pos;
                _out += '\\';
                _out += c;
                _last = ATOM;
                return {};
            case 's':
            case 'S':
                ++_pos;
                _out += c == 's' ? "[" : "[^";
                _out += SPACE_SET;
                _out += ']';
                _last = ATOM;
                return {};
            case 'b':
            case 'B':
                ++_pos;
                _out += '\\';
                _out += c;
                _last = ASSERTION;
                return {};
            case 'c':
                if (_pos + 1 < _src.size() && is_ascii_letter(_src[_pos + 1])) {
                    _emit_char(_src[_pos + 1] % 32);
                    _pos += 2;
                    return {};
                }
                if (_unicode) return "invalid unicode escape";
                _out += "\\\\";  // a backslash; the "c" is read next as itself
                _last = ATOM;
                return {};
            case 'k':
                if (_named || _unicode) {
                    const std::size_t close = _src.find('>', _pos);
                    if (_pos + 1 >= _src.size() || _src[_pos + 1] != '<' || close == std::string_view::npos)
                        return "invalid named reference";
                    const std::string_view name = _src.substr(_pos + 2, close - _pos - 2);
                    if (!_valid_name(name) || !_has_name(name)) return "invalid named reference";
                    _out += "(?:\\k<" + _pcre_name(name) + ">)";
                    _pos = close + 1;
                    _last = ATOM;
                    return {};
                }
                break;
            case 'p':
            case 'P':
                if (_unicode) {
                    const std::size_t close = _src.find('}', _pos);
                    if (_pos + 1 >= _src.size() || _src[_pos + 1] != '{' || close == std::string_view::npos)
                        return "invalid property name";
                    _out += _src.substr(_pos - 1, close - _pos + 2);
                    _pos = close + 1;
                    _last = ATOM;
                    return {};
                }
                break;
            default: break;
        }
        if (is_digit(c)) {
            if (c == '0' && (_pos + 1 >= _src.size() || !is_digit(_src[_pos + 1]))) {
                ++_pos;
                _emit_char(0);
                return {};
            }
            if (c != '0') {
                std::size_t i = _pos;
                long n = 0;
                while (i < _src.size() && is_digit(_src[i])) {
                    if (n < 100000) n = n * 10 + (_src[i] - '0');
                    ++i;
                }
                if (n <= _groups) {
                    _out += "(?:\\g{" + std::to_string(n) + "})";
                    _pos = i;
                    _last = ATOM;
                    return {};
                }
            }
            if (_unicode) return "invalid escape";
            if (c == '8' || c == '9') {
                ++_pos;
                _emit_char(c);
                return {};
            }
            _emit_char(_octal());
            return {};
        }
        const long v = _char_escape(c);
        if (v == -2) return "invalid unicode escape";
        if (v >= 0) {
            _emit_char(v);
            return {};
        }
        // An identity escape: the character itself.
        if (_unicode && std::string_view("^$\\.*+?()[]{}|/").find(c) == std::string_view::npos)
            return "invalid escape";
        _emit_char(static_cast<long>(_next_char()));
        return {};
    }

    // One member of a class: a character (its code) or a class escape
    // (CLASS_ESCAPE, the letter in `escape`).
    static constexpr long CLASS_ESCAPE = -10;
    Result<long> _class_atom(char& escape) {
        const char c = _src[_pos];
        if (c != '\\') return static_cast<long>(_next_char());
        ++_pos;
        if (_pos >= _src.size()) return make_error("\\ at end of pattern");
        const char e = _src[_pos];
        if (std::string_view("dDwWsS").find(e) != std::string_view::npos) {
            ++_pos;
            escape = e;
            return CLASS_ESCAPE;
        }
        if (e == 'b') {
            ++_pos;
            return 8L;
        }
        if (e == '-') {
            ++_pos;
            return static_cast<long>('-');
        }
        if (e == 'c') {
            if (_pos + 1 < _src.size() &&
                (is_ascii_letter(_src[_pos + 1]) ||
                 (!_unicode && (is_digit(_src[_pos + 1]) || _src[_pos + 1] == '_')))) {
                _pos += 2;
                return static_cast<long>(_src[_pos - 1] % 32);
            }
            if (_unicode) return make_error("invalid class escape");
            return static_cast<long>('\\');  // the "c" is read next as itself
        }
        if (is_digit(e)) {
            if (e == '0' && (_pos + 1 >= _src.size() || !is_digit(_src[_pos + 1]))) {
                ++_pos;
                return 0L;
            }
            if (_unicode) return make_error("invalid class escape");
            if (e == '8' || e == '9') {
                ++_pos;
                return static_cast<long>(e);
            }
            return _octal();
        }
        if (_unicode && (e == 'p' || e == 'P'))
            return make_error("property escapes in classes are not supported");
        const long v = _char_escape(e);
        if (v == -2) return make_error("invalid unicode escape");
        if (v >= 0) return v;
        if (_unicode && std::string_view("^$\\.*+?()[]{}|/-").find(e) == std::string_view::npos)
            return make_error("invalid escape");
        return static_cast<long>(_next_char());
    }

    std::string _class() {
        ++_pos;
        bool negated = false;
        if (_pos < _src.size() && _src[_pos] == '^') {
            negated = true;
            ++_pos;
        }
        std::string items;
        bool not_space = false;  // \S, which a PCRE2 class cannot hold beside other members
        auto add_char = [&](long cp) {
            if (!is_surrogate(static_cast<char32_t>(cp))) items += hex_char(static_cast<char32_t>(cp));
        };
        auto add_escape = [&](char e) {
            if (e == 's') items += SPACE_SET;
            else if (e == 'S') not_space = true;
            else {
                items += '\\';
                items += e;
            }
        };
        for (;;) {
            if (_pos >= _src.size()) return "missing terminating ] for character class";
            if (_src[_pos] == ']') {
                ++_pos;
                break;
            }
            char escape = 0;
            auto first = _class_atom(escape);
            if (!first) return first.error();
            const bool range = _pos + 1 < _src.size() && _src[_pos] == '-' && _src[_pos + 1] != ']';
            if (!range) {
                if (*first == CLASS_ESCAPE) add_escape(escape);
                else add_char(*first);
                continue;
            }
            ++_pos;  // the "-"
            char escape2 = 0;
            auto second = _class_atom(escape2);
            if (!second) return second.error();
            if (*first == CLASS_ESCAPE || *second == CLASS_ESCAPE) {
                if (_unicode) return "invalid character class";
                if (*first == CLASS_ESCAPE) add_escape(escape);
                else add_char(*first);
                add_char('-');
                if (*second == CLASS_ESCAPE) add_escape(escape2);
                else add_char(*second);
                continue;
            }
            if (*second < *first) return "range out of order in character class";
            long lo = *first, hi = *second;
            if (is_surrogate(static_cast<char32_t>(lo))) lo = 0xE000;
            if (is_surrogate(static_cast<char32_t>(hi))) hi = 0xD7FF;
            if (lo > hi) continue;
            items += hex_char(static_cast<char32_t>(lo)) + "-" + hex_char(static_cast<char32_t>(hi));
        }
        _last = ATOM;
        if (!not_space) {
            if (items.empty()) _out += negated ? ANY : NEVER;
            else _out += (negated ? "[^" : "[") + items + "]";
            return {};
        }
        std::string any_of = "(?:";
        if (!items.empty()) any_of += "[" + items + "]|";
        any_of += "[^" + std::string(SPACE_SET) + "])";
        _out += negated ? "(?:(?!" + any_of + ")" + std::string(ANY) + ")" : any_of;
        return {};
    }

    // A group name as JavaScript allows it: identifier characters, "$"
    // and "_", not starting with a digit (non-ASCII letters taken on trust).
    static bool _valid_name(std::string_view name) {
        if (name.empty() || is_digit(name.front())) return false;
        for (const char ch : name) {
            const auto b = static_cast<unsigned char>(ch);
            if (b < 0x80 && !is_ascii_letter(ch) && !is_digit(ch) && ch != '_' && ch != '$') return false;
        }
        return true;
    }
    bool _has_name(std::string_view name) const {
        for (std::size_t at = 0; at < _names.size();) {
            const std::size_t end = _names.find('\n', at);
            if (std::string_view(_names).substr(at, end - at) == name) return true;
            at = end + 1;
        }
        return false;
    }
    // PCRE2 names are ASCII words: each JavaScript name gets one by its place.
    std::string _pcre_name(std::string_view name) const {
        std::size_t index = 0;
        for (std::size_t at = 0; at < _names.size(); ++index) {
            const std::size_t end = _names.find('\n', at);
            if (std::string_view(_names).substr(at, end - at) == name) break;
            at = end + 1;
        }
        return "n" + std::to_string(index);
    }

    std::string_view _src;
    std::size_t _pos = 0;
    std::string _names;  // the group names in order, each followed by a line feed
    // Each name's groups, by their path of (group, alternative) from the top.
    std::map<std::string, std::vector<std::vector<std::pair<int, int>>>> _declared;
    std::vector<std::pair<int, int>> _path{{-1, 0}};
    int _next_group = 0;
    std::vector<std::pair<bool, bool>> _saved;  // multiline and dotall outside each open group
    bool _multiline, _dotall, _unicode;
    long _groups = 0;
    bool _named = false;
    int _depth = 0;
    std::vector<bool> _lookahead_stack, _lookbehind_stack;
    Last _last = NOTHING;
    std::string _out;
};

}  // namespace

Result<JsRegex> translate_js_regex(std::string_view pattern, std::string_view flags) {
    JsRegex r;
    bool multiline = false, dotall = false, unicode = false;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        const char f = flags[i];
        if (flags.find(f, i + 1) != std::string_view::npos)
            return make_error(std::string("repeated flag ") + f);
        switch (f) {
            case 'g': break;
            case 'i': r.options |= PCRE2_CASELESS; break;
            case 'm': multiline = true; break;
            case 's': dotall = true; break;
            case 'u': unicode = true; break;
            case 'y': r.sticky = true; break;
            default: return make_error(std::string("unknown flag ") + f);
        }
    }
    if (!is_valid_utf8(pattern)) return make_error("pattern is not valid UTF-8");
    Translator t(pattern, multiline, dotall, unicode);
    auto out = t.run();
    if (!out) return make_error(out.error());
    r.pattern = std::move(*out);
    r.options |= PCRE2_DUPNAMES;
    return r;
}

}  // namespace tw
