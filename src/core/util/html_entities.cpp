#include "core/util/html_entities.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "core/util/utf8.h"

namespace tw {

namespace {

struct NamedReference {
    std::string_view name;  // without "&" and ";"
    std::string_view text;  // UTF-8
};

constexpr NamedReference NAMED[] = {
#include "core/util/html_entities_table.inc"
};

// The longest name in the table ("CounterClockwiseContourIntegral").
constexpr std::size_t LONGEST_NAME = 31;

static_assert(std::is_sorted(std::begin(NAMED), std::end(NAMED),
                             [](const NamedReference& a, const NamedReference& b) {
                                 return a.name < b.name;
                             }));

// What numeric references 0x80-0x9F stand for (HTML5's table of
// Windows-1252 characters); 0 where the number stays itself.
constexpr char32_t WINDOWS_1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char32_t numeric_value(std::uint32_t n, bool overflow) {
    if (overflow || n == 0 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return 0xFFFD;
    if (n >= 0x80 && n <= 0x9F && WINDOWS_1252[n - 0x80]) return WINDOWS_1252[n - 0x80];
    return n;
}

// A numeric reference at `amp` ("&#..."): its value and one past its ";",
// or false when it is not a whole one.
bool numeric_reference(std::string_view text, std::size_t amp, char32_t& cp, std::size_t& end) {
    std::size_t i = amp + 2;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    const std::size_t digits = i;
    std::uint32_t n = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const int d = hex ? hex_value(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0) break;
        n = n * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        if (n > 0x10FFFF) {
            overflow = true;
            n = 0x110000;  // keeps the arithmetic in range however many digits follow
        }
    }
    if (i == digits || i >= text.size() || text[i] != ';') return false;
    cp = numeric_value(n, overflow);
    end = i + 1;
    return true;
}

const NamedReference* named_reference(std::string_view name) {
    const auto it = std::lower_bound(std::begin(NAMED), std::end(NAMED), name,
                                     [](const NamedReference& r, std::string_view n) { return r.name < n; });
    return it != std::end(NAMED) && it->name == name ? it : nullptr;
}

}  // namespace

std::string decode_html_entities(std::string_view text, EntityOptions options) {
    std::size_t amp = text.find('&');
    if (amp == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (; amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
        std::size_t end = 0;
        if (amp + 1 < text.size() && text[amp + 1] == '#') {
            char32_t cp = 0;
            if (!numeric_reference(text, amp, cp, end)) continue;
            out.append(text, pos, amp - pos);
            if (cp == 0xA0 && options.nbsp_as_space) out += ' ';
            else append_utf8(out, cp);
        } else {
            std::size_t i = amp + 1;
            while (i < text.size() && i - amp - 1 <= LONGEST_NAME && is_alnum(text[i])) ++i;
            if (i == amp + 1 || i >= text.size() || text[i] != ';') continue;
            const std::string_view name = text.substr(amp + 1, i - amp - 1);
            const NamedReference* ref = named_reference(name);
            if (!ref) continue;
            out.append(text, pos, amp - pos);
            if (options.nbsp_as_space && ref->text == "\xC2\xA0") out += ' ';
            else out += ref->text;
            end = i + 1;
        }
        pos = end;
        amp = end - 1;
    }
    out.append(text, pos, std::string_view::npos);
    return out;
}

}  // namespace tw
