/*
 * Finds the first element whose opening tag passes the caller's test and returns the offsets of
 * its tags and inner text.
 */
#pragma once

// Template definitions for html_scan.h.

namespace tw::crawler::html {

template <typename Pred>
std::optional<ElementMatch> find_element(std::string_view text, std::string_view lower,
                                         std::string_view names, Pred pred, std::string_view close_names,
                                         bool one_line, std::size_t from) {
    // Offsets are found in lower but cut from text, so both must match byte for byte in length.
    OpenTagFinder opens(lower, names);
    CloseFinder close(lower, close_names.empty() ? names : close_names);
    ForwardFinder newline(lower, "\n");
    std::size_t pos = from;
    while (auto tag = opens.next(pos)) {
        // One past the start, so a rejected tag is not found again.
        pos = tag->start + 1;
        if (!pred(text.substr(tag->start, tag->end - tag->start))) continue;
        const std::size_t c = close.find(tag->end);
        if (c == NPOS) return std::nullopt;  // no closing tag anywhere further on
        if (one_line) {
            const std::size_t nl = newline.find(tag->end);
            // A line break before the closing tag rejects only this candidate; the scan goes on.
            if (nl != NPOS && nl < c) continue;
        }
        return ElementMatch{tag->start, tag->end, c, close.end()};
    }
    return std::nullopt;
}

}  // namespace tw::crawler::html
