/*
 * Walks UTF-8 text one code point at a time to classify, trim and lower-case it by JavaScript's
 * rules. The trimming and searching functions share one white-space test, and lower-casing uses
 * utf8proc's one-to-one mappings except for two characters handled by hand. One of these, the
 * capital sigma, depends on its neighbours, so the helpers look both ways in the source text. No
 * state is kept between calls.
 */
#include "core/simulate/js_text.h"

#include <utf8proc.h>

#include "core/util/utf8.h"

namespace tw {

bool js_is_space(char32_t cp) {
    if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
    return cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

// The result is a view into `text`, so it lives only as long as those bytes.
std::string_view js_trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t p = begin;
        if (!js_is_space(decode_utf8(text, p))) break;
        begin = p;
    }
    // Scanning forward avoids decoding backwards: `end` moves past each non-space, so inner spaces
    // stay. For " a b ", begin is 1 and end goes 2, then 4, giving "a b". All-space text leaves
    // end equal to begin, an empty view.
    std::size_t end = begin;
    for (std::size_t p = begin; p < text.size();)
        if (!js_is_space(decode_utf8(text, p))) end = p;
    return text.substr(begin, end - begin);
}

bool js_has_space(std::string_view text) {
    for (std::size_t p = 0; p < text.size();) {
        const auto b = static_cast<unsigned char>(text[p]);
        if (b < 0x80) {
            if (js_is_space(b)) return true;
            ++p;
            continue;
        }
        if (js_is_space(decode_utf8(text, p))) return true;
    }
    return false;
}

namespace {

// The mapping tests catch characters outside the letter categories that still have case, such as
// the circled letter U+24B6.
bool is_cased(char32_t cp) {
    const auto c = static_cast<utf8proc_int32_t>(cp);
    const auto cat = utf8proc_category(c);
    return cat == UTF8PROC_CATEGORY_LU || cat == UTF8PROC_CATEGORY_LL || cat == UTF8PROC_CATEGORY_LT ||
           utf8proc_tolower(c) != c || utf8proc_toupper(c) != c;
}

bool is_case_ignorable(char32_t cp) {
    switch (cp) {
        case '\'':
        case '.':
        case ':':
        case '^':
        case '`':
        case 0xB7:
        case 0x2018:
        case 0x2019:
        case 0x2024:
        case 0x2027: return true;
        default: break;
    }
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_ME:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_SK: return true;
        default: return false;
    }
}

// The Final_Sigma condition for the sigma at [at, after): a cased letter
// before it and none after it, case-ignorable characters skipped.
bool final_sigma(std::string_view text, std::size_t at, std::size_t after) {
    bool before = false;
    std::size_t p = at;
    while (p > 0) {
        // Steps back over continuation bytes (10xxxxxx) to the lead byte. Decoding then advances
        // the copy `r`, while `p` takes `q` so the loop keeps moving left.
        std::size_t q = p - 1;
        while (q > 0 && (static_cast<unsigned char>(text[q]) & 0xC0) == 0x80) --q;
        std::size_t r = q;
        const char32_t cp = decode_utf8(text, r);
        p = q;
        if (is_case_ignorable(cp)) continue;
        before = is_cased(cp);
        break;
    }
    // A sigma with no cased letter before it, such as one standing alone, takes the ordinary form.
    if (!before) return false;
    for (std::size_t r = after; r < text.size();) {
        const char32_t cp = decode_utf8(text, r);
        if (is_case_ignorable(cp)) continue;
        return !is_cased(cp);
    }
    return true;
}

}  // namespace

std::string js_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t p = 0; p < text.size();) {
        const auto b = static_cast<unsigned char>(text[p]);
        if (b < 0x80) {
            out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : static_cast<char>(b));
            ++p;
            continue;
        }
        // Decoding moves `p` past the character, so its start is kept for the backward look.
        const std::size_t at = p;
        const char32_t cp = decode_utf8(text, p);
        // Two code points result here, which a one-to-one mapping can't return; the output grows
        // from two bytes to three.
        if (cp == 0x130) {
            out += "i\xCC\x87";  // i and a combining dot above
        } else if (cp == 0x3A3) {
            append_utf8(out, final_sigma(text, at, p) ? U'\u03C2' : U'\u03C3');
        } else {
            append_utf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
        }
    }
    return out;
}

}  // namespace tw
