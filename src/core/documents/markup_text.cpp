#include "core/documents/markup_text.h"

#include <cstring>

#include "core/util/html_entities.h"
#include "core/util/utf8.h"

namespace tw {

namespace {

// Removes every element from "<name" through the next "</name>" (ASCII
// letters compared without case). An opening tag without a closing one
// further on is left in place, as is everything after it.
std::string remove_elements(std::string_view text, std::string_view name) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    const std::string open = "<" + std::string(name);
    const std::string close = "</" + std::string(name) + ">";
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = lower.find(open, pos);
        if (start == std::string::npos) break;
        const std::size_t end = lower.find(close, start + open.size());
        if (end == std::string::npos) break;
        out.append(text.substr(pos, start - pos));
        pos = end + close.size();
    }
    out.append(text.substr(pos));
    return out;
}

// Replaces every "<...>" (at least one character inside) with a line feed.
std::string tags_to_line_feeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lt = text.find('<', pos);
        if (lt == std::string_view::npos) break;
        const std::size_t gt = text.find('>', lt + 1);
        if (gt == std::string_view::npos) break;  // no tag can close any more
        if (gt == lt + 1) {                       // "<>" is not a tag
            out.append(text.substr(pos, lt + 1 - pos));
            pos = lt + 1;
            continue;
        }
        out.append(text.substr(pos, lt - pos));
        out.push_back('\n');
        pos = gt + 1;
    }
    out.append(text.substr(pos));
    return out;
}

std::string squeeze_line_feeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t run = 0;
    for (char c : text) {
        if (c == '\n') {
            if (++run <= 2) out.push_back(c);
        } else {
            run = 0;
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::string strip_markup(std::string_view html) {
    std::string text = remove_elements(html, "style");
    text = remove_elements(text, "script");
    text = tags_to_line_feeds(text);
    return trim(decode_html_entities(squeeze_line_feeds(text), {.nbsp_as_space = true}));
}

}  // namespace tw
