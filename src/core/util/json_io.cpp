/*
 * Turns JSON text into json values and back. Parsing is a recursive descent over one cursor:
 * parse_value picks a parser by the first byte, and objects and arrays call it again for their
 * contents. Each parser leaves the cursor just past what it consumed, or returns false once the
 * error text is recorded, and the failure then travels up unchanged to run, which wraps it in a
 * Result. Malformed structure is an error, while broken UTF-8 inside strings is replaced and
 * reading goes on. The two dump functions share that leniency and differ in whether non-ASCII
 * characters are escaped.
 */
#include "core/util/json_io.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "core/util/json_plain.h"
#include "core/util/utf8.h"

namespace tw {

// Indents by two and escapes non-ASCII characters, so the output is pure ASCII. The replace
// handler puts U+FFFD for invalid UTF-8 where the default handler would throw.
std::string dump_own_json(const json& value) {
    return value.dump(2, ' ', true, json::error_handler_t::replace);
}

// Keeps non-ASCII characters as UTF-8. A negative indent puts the whole value on one line.
std::string dump_utf8_json(const json& value, int indent) {
    return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

namespace {

// Good for one run: cursor, depth and error are not reset. It holds pointers into the caller's
// text, which must outlive the run; the resulting json owns its strings.
class Reader {
public:
    explicit Reader(std::string_view text)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

    Result<json> run() {
        json out;
        skip_ws();
        if (p_ >= end_) return error_at("unexpected end of input; expected a value");
        if (!parse_value(out)) return make_error(error_);
        skip_ws();
        // A value may be complete while text remains, as in "1 2" or "truex"; this check is what
        // refuses them.
        if (p_ < end_) return error_at("unexpected text after the end of the value");
        return out;
    }

private:
    const char* begin_;
    const char* p_;
    const char* end_;
    int depth_ = 0;
    // Member count of the last object closed at each depth: sibling objects
    // (the entries of a lorebook) usually have the same members, so their
    // storage is reserved once instead of growing step by step.
    std::array<std::uint32_t, MAX_JSON_DEPTH + 2> object_size_hint_{};
    // Empty until the first failure. Later calls of error_at return this text instead of replacing
    // it, so the innermost cause is the one reported.
    std::string error_;

    Error error_at(const std::string& what) {
        if (!error_.empty()) return make_error(error_);
        std::size_t line = 1;
        const char* line_start = begin_;
        for (const char* q = begin_; q < p_; ++q) {
            if (*q == '\n') {
                ++line;
                line_start = q + 1;
            }
        }
        const std::size_t column =
            codepoint_count(std::string_view(line_start, static_cast<std::size_t>(p_ - line_start))) + 1;
        error_ = "Invalid JSON: " + what + " at line " + std::to_string(line) + ", column " +
                 std::to_string(column);
        return make_error(error_);
    }
    bool fail(const std::string& what) {
        error_at(what);
        return false;
    }

    void skip_ws() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    // Compares only the word itself; whatever follows it is judged by the caller. parse_value has
    // already set the result by then, which does no harm because a failure discards the whole
    // value.
    bool literal(const char* word, std::size_t len) {
        if (static_cast<std::size_t>(end_ - p_) < len || std::memcmp(p_, word, len) != 0)
            return fail("invalid literal");
        p_ += len;
        return true;
    }

    // Reads the first byte without a bounds check: callers must have skipped white space and made
    // sure that the cursor is before the end.
    bool parse_value(json& out) {
        switch (*p_) {
            case '{': return parse_object(out);
            case '[': return parse_array(out);
            case '"': {
                ++p_;
                // The string is built inside the json value itself, which saves a copy.
                out = std::string();
                return parse_string(out.get_ref<std::string&>());
            }
            case 't': out = true; return literal("true", 4);
            case 'f': out = false; return literal("false", 5);
            case 'n': out = nullptr; return literal("null", 4);
            default:
                if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return parse_number(out);
                return fail("unexpected character; expected a value");
        }
    }

    // Counts open containers, the outermost being 1. The limit bounds the recursion and also keeps
    // depth_ a valid index into object_size_hint_, so it must be checked before either is used.
    // Successful closes count down again; failures need not, since parsing ends there.
    bool enter() {
        if (++depth_ > MAX_JSON_DEPTH) {
            error_ = "JSON is nested more than " + std::to_string(MAX_JSON_DEPTH) + " levels deep";
            return false;
        }
        return true;
    }

    bool parse_object(json& out) {
        if (!enter()) return false;
        ++p_;
        out = json::object();
        auto& obj = out.get_ref<json::object_t&>();
        // The object type is a vector of pairs underneath, in order of insertion. Working on that
        // vector allows reserve and plain appending, but appending does not look for an equal
        // name, so the search below has to.
        auto& vec = static_cast<std::vector<std::pair<const std::string, json>>&>(obj);
        std::unordered_map<std::string, std::size_t> index;  // built for large objects only
        constexpr std::size_t INDEX_FROM = 64;
        skip_ws();
        if (p_ < end_ && *p_ == '}') {
            // An empty object reserves nothing and leaves the hint to its
            // siblings with members.
            ++p_;
            --depth_;
            return true;
        }
        // Never more members than the rest of the text can hold: the
        // shortest member, "":0 and a comma, takes five bytes.
        vec.reserve(std::min<std::size_t>(object_size_hint_[static_cast<std::size_t>(depth_)],
                                          static_cast<std::size_t>(end_ - p_) / 5 + 1));
        while (true) {
            skip_ws();
            if (p_ >= end_) return fail("unexpected end of input; expected a member name");
            // Also catches a trailing comma: after {"a":1, the loop comes back here and finds the
            // closing brace.
            if (*p_ != '"') return fail("expected a member name in double quotes");
            ++p_;
            std::string key;
            if (!parse_string(key)) return false;
            skip_ws();
            if (p_ >= end_ || *p_ != ':') return fail("expected ':' after a member name");
            ++p_;
            skip_ws();
            if (p_ >= end_) return fail("unexpected end of input; expected a value");
            // A repeated name keeps its first place and takes the last value.
            json* slot = nullptr;
            // Small objects are searched linearly, which needs no extra storage. Once 64 members
            // are stored, the next name builds the index from all of them, and from then on each
            // new name must be entered too, or a later repeat would be missed.
            if (vec.size() < INDEX_FROM) {
                for (auto& kv : vec)
                    if (kv.first == key) slot = &kv.second;
            } else {
                if (index.empty())
                    for (std::size_t i = 0; i < vec.size(); ++i) index.emplace(vec[i].first, i);
                // The index keeps positions rather than pointers, because the vector may move its
                // elements as it grows. A new name is entered with the current size, the place it
                // gets below, and before the key is moved away.
                if (auto it = index.find(key); it != index.end()) slot = &vec[it->second].second;
                else index.emplace(key, vec.size());
            }
            if (!slot) {
                vec.emplace_back(std::move(key), json());
                slot = &vec.back().second;
            }
            // slot stays valid during this call, since nested values never append to this vector.
            // For a repeated name it overwrites the old value: {"a":1,"b":2,"a":3} gives a = 3,
            // then b = 2.
            if (!parse_value(*slot)) return false;
            skip_ws();
            if (p_ >= end_) return fail("unexpected end of input; expected ',' or '}'");
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == '}') {
                ++p_;
                // Stored before depth_ goes down, so that it lands at this object's own level. The
                // cap of 4096 keeps one huge object from causing equally huge reservations for its
                // siblings.
                object_size_hint_[static_cast<std::size_t>(depth_)] =
                    static_cast<std::uint32_t>(std::min<std::size_t>(vec.size(), 4096));
                --depth_;
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }

    bool parse_array(json& out) {
        if (!enter()) return false;
        ++p_;
        out = json::array();
        auto& arr = out.get_ref<json::array_t&>();
        skip_ws();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            --depth_;
            return true;
        }
        while (true) {
            skip_ws();
            if (p_ >= end_) return fail("unexpected end of input; expected a value");
            // The element is appended first and parsed in place. Nested parsing does not touch
            // this array, so the reference from back() holds. A trailing comma fails in
            // parse_value, which meets the "]".
            arr.emplace_back();
            if (!parse_value(arr.back())) return false;
            skip_ws();
            if (p_ >= end_) return fail("unexpected end of input; expected ',' or ']'");
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == ']') {
                ++p_;
                --depth_;
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }

    // Value of four hex digits in either case, or -1 if one is not a digit: "00e9" gives 233. The
    // caller checks that four bytes are there.
    int hex4(const char* q) {
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = q[i];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= c - '0';
            else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
            else return -1;
        }
        return v;
    }

    // p_ is just past the opening quote.
    bool parse_string(std::string& out) {
        // Each round copies one run of plain bytes with a single append, then deals with the byte
        // that ended it: closing quote, escape, control character or a multi-byte sequence.
        while (true) {
            const char* run = p_;
            // Skips eight bytes at a time while all are plain; the byte loop after it finds the
            // exact stopping point and handles the last few bytes. memcpy makes the load valid at
            // any alignment.
            while (end_ - p_ >= 8) {
                std::uint64_t w;
                std::memcpy(&w, p_, 8);
                if (!json_plain_word(w)) break;
                p_ += 8;
            }
            while (p_ < end_ && JSON_PLAIN[static_cast<unsigned char>(*p_)]) ++p_;
            out.append(run, static_cast<std::size_t>(p_ - run));
            if (p_ >= end_) return fail("unterminated string");
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c == '\\') {
                if (end_ - p_ < 2) return fail("unterminated string");
                const char e = p_[1];
                p_ += 2;
                switch (e) {
                    case '"': out.push_back('"'); break;
                    case '\\': out.push_back('\\'); break;
                    case '/': out.push_back('/'); break;
                    case 'b': out.push_back('\b'); break;
                    case 'f': out.push_back('\f'); break;
                    case 'n': out.push_back('\n'); break;
                    case 'r': out.push_back('\r'); break;
                    case 't': out.push_back('\t'); break;
                    case 'u': {
                        if (end_ - p_ < 4) return fail("incomplete \\u escape");
                        int v = hex4(p_);
                        if (v < 0) return fail("invalid \\u escape");
                        p_ += 4;
                        char32_t cp = static_cast<char32_t>(v);
                        if (cp >= 0xD800 && cp <= 0xDBFF) {
                            int lo = -1;
                            if (end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') lo = hex4(p_ + 2);
                            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                                cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(lo) - 0xDC00);
                                p_ += 6;
                            } else {
                                cp = 0xFFFD;
                            }
                        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                            cp = 0xFFFD;
                        }
                        append_utf8(out, cp);
                        break;
                    }
                    // Steps back to the backslash so that the reported column points at the
                    // escape.
                    default: p_ -= 2; return fail("invalid escape in string");
                }
                continue;
            }
            if (c < 0x20) return fail("control character in string (must be escaped)");
            const std::size_t len =
                utf8_sequence_length(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), 0);
            // One U+FFFD per invalid byte, moving on a single byte, the same step that
            // invalid_utf8_bytes counts by.
            if (len == 0) {
                out += "\xEF\xBF\xBD";
                ++p_;
            } else {
                out.append(p_, len);
                p_ += len;
            }
        }
    }

    // The grammar is checked by hand first, which fixes where the number ends; from_chars then
    // converts exactly that range. A leading zero ends the integer part, so "012" stops after the
    // 0 and the caller refuses the 1.
    bool parse_number(json& out) {
        const char* start = p_;
        if (*p_ == '-') ++p_;
        if (p_ >= end_) return fail("invalid number");
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        } else {
            return fail("invalid number");
        }
        bool is_float = false;
        if (p_ < end_ && *p_ == '.') {
            is_float = true;
            ++p_;
            if (p_ >= end_ || *p_ < '0' || *p_ > '9') return fail("invalid number");
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            is_float = true;
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ >= end_ || *p_ < '0' || *p_ > '9') return fail("invalid number");
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        // Integers stay exact: negative ones as int64, others as uint64. One that does not fit
        // falls through to double, so 18446744073709551616 is accepted with a double's precision.
        if (!is_float) {
            if (*start == '-') {
                std::int64_t v = 0;
                auto r = std::from_chars(start, p_, v);
                if (r.ec == std::errc() && r.ptr == p_) {
                    out = v;
                    return true;
                }
            } else {
                std::uint64_t v = 0;
                auto r = std::from_chars(start, p_, v);
                if (r.ec == std::errc() && r.ptr == p_) {
                    out = v;
                    return true;
                }
            }
        }
        double d = 0;
        auto r = std::from_chars(start, p_, d);
        // from_chars reports the same error for too large and too small, and the decimal exponent
        // tells them apart: 1e-400 becomes zero, 1e400 is refused.
        if (r.ec == std::errc::result_out_of_range && leading_exponent(start, p_) < 0) {
            d = *start == '-' ? -0.0 : 0.0;  // too small for a double: zero, as strtod gives
        } else if (r.ec != std::errc() || r.ptr != p_ || !std::isfinite(d)) {
            // Back to the first character, so the error points at the number and not behind it.
            p_ = start;
            return fail("number out of range");
        }
        out = d;
        return true;
    }

    // The decimal exponent of the first significant digit of a well-formed
    // number that is not zero ("0.005e1" gives -2); held within +-2^40.
    static std::int64_t leading_exponent(const char* q, const char* end) {
        if (*q == '-') ++q;
        std::int64_t lead = 0;
        bool found = false;
        std::int64_t int_digits = 0;
        for (; q < end && *q >= '0' && *q <= '9'; ++q, ++int_digits) {
            if (!found && *q != '0') {
                found = true;
                lead = int_digits;  // index of the first significant digit, fixed below
            }
        }
        // Turns the index from the left into a power of ten: in 1234 the first digit has index 0
        // of 4, giving 3.
        if (found) lead = int_digits - 1 - lead;
        if (q < end && *q == '.') {
            ++q;
            for (std::int64_t i = 1; q < end && *q >= '0' && *q <= '9'; ++q, ++i) {
                if (!found && *q != '0') {
                    found = true;
                    // The first place after the point is 10^-1, so 0.05 gives -2.
                    lead = -i;
                }
            }
        }
        std::int64_t exp = 0;
        if (q < end && (*q == 'e' || *q == 'E')) {
            ++q;
            const bool negative = q < end && *q == '-';
            if (q < end && (*q == '+' || *q == '-')) ++q;
            // Capped at every digit, so an exponent of any length cannot overflow: the product
            // stays near 10 * 2^40.
            for (; q < end && *q >= '0' && *q <= '9'; ++q)
                exp = std::min<std::int64_t>(exp * 10 + (*q - '0'), std::int64_t{1} << 40);
            if (negative) exp = -exp;
        }
        return lead + exp;
    }
};

}  // namespace

// Lines and columns in errors count from after a byte order mark. Running out of memory comes back
// as an error like malformed text, and the partly built value is freed as the exception unwinds.
Result<json> parse_json(std::string_view text) {
    // A byte order mark some editors write at the start of a file is no part
    // of the value.
    if (starts_with(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    try {
        return Reader(text).run();
    } catch (const std::bad_alloc&) {
        return make_error("Not enough memory to read this JSON text (" +
                          std::to_string(text.size() / (1024 * 1024)) + " MB)");
    }
}

}  // namespace tw
