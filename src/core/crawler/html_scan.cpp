/*
 * Scans markup by position instead of building a tree: finders locate opening and closing tags in
 * a lower-cased text, and helpers read attributes or strip tags from the pieces cut out. The
 * finders hold views, so the caller must keep the scanned text alive and unchanged while using
 * them. ForwardFinder and CloseFinder remember their last hit, and OpenTagFinder relies on a
 * ForwardFinder for the ">", which is why positions must be asked for in non-decreasing order.
 */
#include "core/crawler/html_scan.h"

#include <algorithm>
#include <vector>

#include "core/util/html_entities.h"
#include "core/util/utf8.h"

namespace tw::crawler::html {

namespace {

std::vector<std::string> split_names(std::string_view names) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= names.size()) {
        const std::size_t bar = names.find('|', start);
        const std::size_t end = bar == NPOS ? names.size() : bar;
        // Empty pieces are dropped, since an empty name would match behind any "<" that no name
        // character follows.
        if (end > start) out.emplace_back(names.substr(start, end - start));
        if (bar == NPOS) break;
        start = bar + 1;
    }
    return out;
}

bool name_at(std::string_view lower, std::size_t pos, std::string_view name) {
    // compare throws when pos lies past the end; callers pass the position just behind a found "<"
    // or "</", which is at most the size.
    if (lower.compare(pos, name.size(), name) != 0) return false;
    const std::size_t after = pos + name.size();
    return after >= lower.size() || !is_name_char(lower[after]);
}

}  // namespace

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':';
}

ForwardFinder::ForwardFinder(std::string_view lower, std::string needle)
    : _lower(lower), _needle(std::move(needle)) {}

// In "a>b>" with needle ">", find(0) searches and gives 1, find(1) reuses it, find(2) gives 3, and
// find(4) gives NPOS for good. A query that went backwards could get the cached later hit and miss
// an earlier one.
std::size_t ForwardFinder::find(std::size_t from) {
    if (_exhausted) return NPOS;
    if (_cached != NPOS && _cached >= from) return _cached;
    _cached = _lower.find(_needle, from);
    if (_cached == NPOS) _exhausted = true;
    return _cached;
}

// The needle is built from _names, so _names must stay declared before _needle. One name gives a
// narrow needle such as "</a"; with several, the search stops at each "</" and _accept decides.
CloseFinder::CloseFinder(std::string_view lower, std::string_view names)
    : _lower(lower), _names(split_names(names)), _needle(_names.size() == 1 ? "</" + _names[0] : "</") {}

bool CloseFinder::_accept(std::size_t pos) {
    for (const std::string& name : _names) {
        if (!name_at(_lower, pos + 2, name)) continue;
        std::size_t k = pos + 2 + name.size();
        while (k < _lower.size() && is_space(_lower[k])) ++k;
        if (k < _lower.size() && _lower[k] == '>') {
            // Set only on success, so after find returns NPOS, end() and name() still describe the
            // tag accepted before.
            _end = k + 1;
            _name = _lower.substr(pos + 2, name.size());
            return true;
        }
    }
    return false;
}

std::size_t CloseFinder::find(std::size_t from) {
    if (_exhausted) return NPOS;
    if (_cached != NPOS && _cached >= from) return _cached;
    std::size_t p = _lower.find(_needle, from);
    while (p != NPOS && !_accept(p)) p = _lower.find(_needle, p + 1);
    _cached = p;
    if (p == NPOS) _exhausted = true;
    return p;
}

OpenTagFinder::OpenTagFinder(std::string_view lower, std::string_view names)
    : _lower(lower),
      _names(split_names(names)),
      _needle(_names.size() == 1 ? "<" + _names[0] : "<"),
      _gt(lower, ">") {}

std::optional<OpenTag> OpenTagFinder::next(std::size_t from) {
    if (_exhausted) return std::nullopt;
    std::size_t p = _lower.find(_needle, from);
    while (p != NPOS) {
        for (const std::string& name : _names) {
            if (!name_at(_lower, p + 1, name)) continue;
            const std::size_t gt = _gt.find(p + 1 + name.size());
            // Without a ">" ahead, no later tag can be complete either, so the finder is finished.
            if (gt == NPOS) {
                _exhausted = true;
                return std::nullopt;
            }
            return OpenTag{p, gt + 1, _lower.substr(p + 1, name.size())};
        }
        p = _lower.find(_needle, p + 1);
    }
    _exhausted = true;
    return std::nullopt;
}

std::optional<std::string_view> attr_value(std::string_view tag, std::string_view name) {
    std::size_t i = 0;
    if (i < tag.size() && tag[i] == '<') ++i;
    while (i < tag.size() && is_name_char(tag[i])) ++i;  // the tag name
    while (i < tag.size()) {
        while (i < tag.size() && (is_space(tag[i]) || tag[i] == '/')) ++i;
        if (i >= tag.size() || tag[i] == '>') break;
        const std::size_t name_start = i;
        while (i < tag.size() && !is_space(tag[i]) && tag[i] != '=' && tag[i] != '>' && tag[i] != '/') ++i;
        const std::string_view attr = tag.substr(name_start, i - name_start);
        // The character here is a stray "=", which no other branch consumes; without this step the
        // loop would never advance.
        if (i == name_start) {
            ++i;
            continue;
        }
        // j looks ahead for "=" while i stays behind the name. For a bare attribute such as
        // "hidden", i does not move, so the next round reads the following attribute properly.
        std::size_t j = i;
        while (j < tag.size() && is_space(tag[j])) ++j;
        std::optional<std::string_view> value;
        if (j < tag.size() && tag[j] == '=') {
            ++j;
            while (j < tag.size() && is_space(tag[j])) ++j;
            if (j < tag.size() && (tag[j] == '"' || tag[j] == '\'')) {
                const char q = tag[j];
                const std::size_t close = tag.find(q, j + 1);
                // A quote that is never closed makes the value run to the end of the tag text.
                const std::size_t vend = close == NPOS ? tag.size() : close;
                value = tag.substr(j + 1, vend - j - 1);
                i = close == NPOS ? tag.size() : close + 1;
            } else {
                const std::size_t vstart = j;
                while (j < tag.size() && !is_space(tag[j]) && tag[j] != '>') ++j;
                value = tag.substr(vstart, j - vstart);
                i = j;
            }
        } else {
            // A bare attribute yields an empty value, which callers can tell from the nullopt of
            // an absent one.
            value = std::string_view{};
        }
        // Whole names are compared, so "data-class" does not pass for "class". The first of
        // repeated attributes wins.
        if (attr.size() == name.size() &&
            std::equal(attr.begin(), attr.end(), name.begin(), [](char a, char b) {
                return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) ==
                       (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
            }))
            return value;
    }
    return std::nullopt;
}

bool attr_contains(std::string_view tag_text, std::string_view name, std::string_view needle) {
    const auto v = attr_value(tag_text, name);
    return v && ascii_lower(*v).find(needle) != NPOS;
}

std::string strip_tags(std::string_view markup) {
    std::string out;
    out.reserve(markup.size());
    ForwardFinder gt(markup, ">");
    std::size_t pos = 0;
    while (pos < markup.size()) {
        const std::size_t lt = markup.find('<', pos);
        if (lt == NPOS) break;
        const std::size_t g = gt.find(lt + 1);
        if (g == NPOS) break;
        if (g == lt + 1) {  // "<>" is not a tag
            // Copies up to and including the "<"; the ">" at the new pos goes out with the next
            // piece, so "a<>b" is kept whole.
            out.append(markup.substr(pos, g - pos));
            pos = g;
            continue;
        }
        out.append(markup.substr(pos, lt - pos));
        pos = g + 1;
    }
    out.append(markup.substr(pos));
    // Decoding comes after the tags are removed, so an escaped "<" stays in the result as text.
    return trim(decode_html_entities(out, {.nbsp_as_space = true}));
}

}  // namespace tw::crawler::html
