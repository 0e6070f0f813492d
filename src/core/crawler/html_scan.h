#pragma once

// Linear-time building blocks for reading markup. Every search here moves
// forward only and remembers where the next occurrence lies, so a page built
// with thousands of unclosed tags costs one pass, not one pass per tag.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::crawler::html {

inline constexpr std::size_t NPOS = std::string_view::npos;

// ASCII-only lower case (same byte length, so positions carry over).
std::string ascii_lower(std::string_view text);

bool is_space(char c);
// Characters that may continue a tag name.
bool is_name_char(char c);

// Finds `needle` (lower case) in a lower-cased text for queries whose start
// never decreases; a found position is reused until a query passes it, and
// an exhausted search stays exhausted.
class ForwardFinder {
public:
    ForwardFinder(std::string_view lower, std::string needle);
    std::size_t find(std::size_t from);

private:
    std::string_view _lower;
    std::string _needle;
    std::size_t _cached = NPOS;
    bool _exhausted = false;
};

// Finds closing tags "</name" + optional white space + ">" (forward only).
// `names` is a list of tag names separated by "|"; any of them closes.
class CloseFinder {
public:
    CloseFinder(std::string_view lower, std::string_view names);
    // Start of the next closing tag at or after `from`, or NPOS.
    std::size_t find(std::size_t from);
    // One past the ">" of the closing tag last returned by find.
    std::size_t end() const { return _end; }
    // Name of the closing tag last returned by find.
    std::string_view name() const { return _name; }

private:
    bool _accept(std::size_t pos);
    std::string_view _lower;
    std::vector<std::string> _names;
    std::string _needle;
    std::size_t _cached = NPOS;
    std::size_t _end = NPOS;
    std::string_view _name;
    bool _exhausted = false;
};

// An opening tag "<name ...>": its start, one past its ">", and its text.
struct OpenTag {
    std::size_t start = NPOS;
    std::size_t end = NPOS;
    std::string_view name;  // as written in the lower-cased text
};

// Finds opening tags of the given names ("a", "h2", "aside|table") in
// document order. Name matching ignores case and needs a boundary after the
// name, so "<a" does not match "<abbr".
class OpenTagFinder {
public:
    OpenTagFinder(std::string_view lower, std::string_view names);
    // Next opening tag starting at or after `from`, or nullopt.
    std::optional<OpenTag> next(std::size_t from);

private:
    std::string_view _lower;
    std::vector<std::string> _names;
    std::string _needle;
    ForwardFinder _gt;
    bool _exhausted = false;
};

// Value of attribute `name` (case ignored) in an opening tag's text, quoted
// with " or ' or unquoted; nullopt when absent.
std::optional<std::string_view> attr_value(std::string_view tag_text, std::string_view name);
// True when the attribute exists and its lower-cased value contains `needle`
// (given in lower case).
bool attr_contains(std::string_view tag_text, std::string_view name, std::string_view needle);

// Every tag "<...>" deleted, character references decoded ("&nbsp;" as a
// space), then trimmed.
std::string strip_tags(std::string_view markup);

// Inner markup of the first element of one of `names` whose opening tag
// satisfies `pred` (default: any), up to the first closing tag of
// `close_names` (default: `names`). `one_line` refuses inner markup that
// spans a line break (the next candidate is tried). nullopt when none.
struct ElementMatch {
    std::size_t start = NPOS;  // start of the opening tag
    std::size_t inner_start = NPOS;
    std::size_t inner_end = NPOS;
    std::size_t end = NPOS;  // one past the closing tag
};
template <typename Pred>
std::optional<ElementMatch> find_element(std::string_view text, std::string_view lower,
                                         std::string_view names, Pred pred, std::string_view close_names = {},
                                         bool one_line = false, std::size_t from = 0);

}  // namespace tw::crawler::html

#include "core/crawler/html_scan_impl.h"
