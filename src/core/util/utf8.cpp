#include "core/util/utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include <utf8proc.h>

namespace tw {

namespace {

// Writes `cp` as UTF-8 (one to four bytes) at `dst`; returns the end.
char* put_utf8(char* dst, char32_t cp) {
    if (cp < 0x80) {
        *dst++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *dst++ = static_cast<char>(0xC0 | (cp >> 6));
        *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *dst++ = static_cast<char>(0xE0 | (cp >> 12));
        *dst++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *dst++ = static_cast<char>(0xF0 | (cp >> 18));
        *dst++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *dst++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return dst;
}

template <typename Map>
std::string map_case(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(map(c)));
            ++pos;
            continue;
        }
        char32_t cp = decode_utf8(text, pos);
        append_utf8(out, static_cast<char32_t>(map(static_cast<utf8proc_int32_t>(cp))));
    }
    return out;
}

utf8proc_int32_t lower_case(utf8proc_int32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return utf8proc_tolower(c);
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view s, std::size_t pos, char32_t* cp_out) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        if (cp_out) *cp_out = b0;
        return 1;
    }
    std::size_t len;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (pos + len > s.size()) return 0;
    char32_t cp = b0 & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    if (cp_out) *cp_out = cp;
    return len;
}

bool is_ascii(std::string_view text) {
    const std::size_t size = text.size();
    std::size_t i = 0;
    std::uint64_t high = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        high |= w;
    }
    for (; i < size; ++i) high |= static_cast<unsigned char>(text[i]);
    return (high & 0x8080808080808080ULL) == 0;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        // Runs of ASCII eight bytes at a time.
        while (pos + 8 <= text.size()) {
            std::uint64_t w;
            std::memcpy(&w, text.data() + pos, 8);
            if (w & 0x8080808080808080ULL) break;
            pos += 8;
        }
        if (pos >= text.size()) break;
        const std::size_t len = utf8_sequence_length(text, pos);
        if (len == 0) return false;
        pos += len;
    }
    return true;
}

std::string make_valid_utf8(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t len = utf8_sequence_length(text, pos);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++pos;
        } else {
            out.append(text.substr(pos, len));
            pos += len;
        }
    }
    return out;
}

char32_t decode_utf8(std::string_view text, std::size_t& pos) {
    char32_t cp = 0xFFFD;
    const std::size_t len = utf8_sequence_length(text, pos, &cp);
    pos += len == 0 ? 1 : len;
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(put_utf8(bytes, cp) - bytes));
}

std::size_t codepoint_count(std::string_view text) {
    // Every byte that is not a continuation byte (10xxxxxx) starts a code
    // point. Eight bytes at a time: a continuation byte has its top bit set
    // and the one below clear.
    const std::size_t size = text.size();
    std::size_t continuations = 0, i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        continuations += static_cast<std::size_t>(std::popcount(w & ~(w << 1) & 0x8080808080808080ULL));
    }
    for (; i < size; ++i) continuations += (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    return size - continuations;
}

std::size_t codepoint_offset(std::string_view text, std::size_t index) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == index) return i;
            ++seen;
        }
    }
    return text.size();
}

std::string utf8_prefix(std::string_view text, std::size_t count) {
    return std::string(text.substr(0, codepoint_offset(text, count)));
}

std::string utf8_substr(std::string_view text, std::size_t start, std::size_t count) {
    const std::size_t b = codepoint_offset(text, start);
    if (b >= text.size()) return {};
    std::string_view rest = text.substr(b);
    if (count == std::string::npos) return std::string(rest);
    return std::string(rest.substr(0, codepoint_offset(rest, count)));
}

std::string utf8_lower(std::string_view text) { return map_case(text, lower_case); }

// Runs of ASCII go eight bytes at a time.
std::size_t utf8_lower_to(std::string& buf, std::string_view text) {
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    constexpr std::uint64_t HIGH = 0x8080808080808080ull;
    // An invalid byte becomes U+FFFD: at most three bytes out per byte in.
    if (buf.size() < 3 * text.size() + 4) buf.resize(3 * text.size() + 4);
    char* const begin = buf.data();
    char* dst = begin;
    const char* src = text.data();
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        if (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, src + i, 8);
            if ((w & HIGH) == 0) {
                const std::uint64_t ge_a = w + (0x80 - 'A') * ONES;  // high bit: byte >= 'A'
                const std::uint64_t gt_z = w + (0x7F - 'Z') * ONES;  // high bit: byte > 'Z'
                w |= ((ge_a & ~gt_z) & HIGH) >> 2;                   // add 0x20 to A..Z
                std::memcpy(dst, &w, 8);
                dst += 8;
                i += 8;
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(src[i]);
        if (c < 0x80) {
            *dst++ = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            ++i;
            continue;
        }
        const char32_t cp = decode_utf8(text, i);
        dst = put_utf8(dst, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
    }
    return static_cast<std::size_t>(dst - begin);
}

void utf8_lower_into(std::string_view text, std::string& out) { out.resize(utf8_lower_to(out, text)); }

std::string utf8_upper(std::string_view text) {
    return map_case(text, [](utf8proc_int32_t c) {
        if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
        return utf8proc_toupper(c);
    });
}

bool is_unicode_space(char32_t cp) {
    if (cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x1F)) return true;
    if (cp < 0x80) return false;
    if (cp == 0x85) return true;
    const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
    return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

bool is_blank(std::string_view text) {
    for (std::size_t p = 0; p < text.size();)
        if (!is_unicode_space(decode_utf8(text, p))) return false;
    return true;
}

std::string trim(std::string_view text) {
    auto is_space = is_unicode_space;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t p = begin;
        if (!is_space(decode_utf8(text, p))) break;
        begin = p;
    }
    std::size_t end = begin;
    for (std::size_t p = begin; p < text.size();) {
        const char32_t cp = decode_utf8(text, p);
        if (!is_space(cp)) end = p;
    }
    return std::string(text.substr(begin, end - begin));
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace tw
