#pragma once

// Reading the markup today's story sites carry besides their visible HTML:
// meta tags, JSON-LD records, the story data a script assigns, and the
// paragraphs a page hides from readers with its own style rules.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json_io.h"

namespace tw::crawler::story {

// A page and its ASCII-lower-cased copy (the same byte positions).
struct Markup {
    std::string_view text;
    std::string_view lower;
};

// The content of the first meta tag whose property or name is `key` (case
// ignored), references decoded and trimmed; empty when there is none.
std::string meta_content(const Markup& page, std::string_view key);

// The objects of the page's JSON-LD scripts in document order: each script's
// object, the objects of an array, and the members of an "@graph". Scripts
// that are not valid JSON are skipped.
std::vector<json> json_ld_objects(const Markup& page);

// The first of `objects` whose "@type" (a text or a list of texts) is one of
// `types`; nullptr when none is.
const json* first_of_type(const std::vector<json>& objects, const std::vector<std::string_view>& types);

// The JSON value a script assigns to `name` ("window.__remixContext = {...};"),
// or none when the page has no such assignment or it is not valid JSON.
std::optional<json> script_assignment(const Markup& page, std::string_view name);

// A text member of a JSON object, or "" (also for a missing member or a
// value that is not an object).
std::string text_member(const json& object, std::string_view key);

// The name or names of a JSON-LD person: a text, an object with a "name",
// or a list of either (joined by ", ").
std::string person_names(const json& value);

// The inner markup of the first `name` element at or after `from` whose
// opening tag satisfies `pred`, up to the closing tag that balances it
// (nested elements of the same name counted). An element never closed runs
// to the end of the page.
struct Balanced {
    std::size_t start = 0;  // of the opening tag
    std::string_view inner;
};
template <typename Pred>
std::optional<Balanced> balanced_element(const Markup& page, std::string_view name, Pred pred,
                                         std::size_t from = 0);

// Class names a style element of the page hides ("display: none" in a
// top-level rule whose selector is that one class, as
// ".cjAbc{display:none;speak:never}").
std::set<std::string> hidden_classes(const Markup& page);

// `markup` without the p, div and span elements that carry one of `hidden`
// as a class (each to its first closing tag of the same name).
std::string without_hidden(std::string_view markup, const std::set<std::string>& hidden);

// Tidy plain text: line ends unified, spaces and tabs at both ends of each
// line dropped, runs of blank lines cut to one, trimmed. For a page's data
// (a description with line feeds) and for cleaned prose.
std::string plain_block(std::string_view text);

// Internal: the balanced extent of the element whose opening tag ends at
// `open_end` (one past its ">").
std::optional<std::string_view> balanced_inner(const Markup& page, std::string_view name,
                                               std::size_t open_end);

}  // namespace tw::crawler::story

#include "core/crawler/html_scan.h"

namespace tw::crawler::story {

template <typename Pred>
std::optional<Balanced> balanced_element(const Markup& page, std::string_view name, Pred pred,
                                         std::size_t from) {
    html::OpenTagFinder opens(page.lower, name);
    std::size_t pos = from;
    while (auto tag = opens.next(pos)) {
        pos = tag->start + 1;
        if (!pred(page.text.substr(tag->start, tag->end - tag->start))) continue;
        const auto inner = balanced_inner(page, name, tag->end);
        if (!inner) return std::nullopt;
        return Balanced{tag->start, *inner};
    }
    return std::nullopt;
}

}  // namespace tw::crawler::story
