#pragma once

#include <string>
#include <string_view>

#include "core/util/json_io.h"

namespace tw::crawler {

// Markup to plain text with light Markdown: headings as "## ", list items as
// "• ", paragraphs separated by a blank line. Scripts, styles, comments,
// navigation, footnote marks and edit links are dropped; character
// references are decoded once, last ("&nbsp;" as a space). Linear in the
// size of the markup, whatever its shape.
std::string clean_html_content(std::string_view markup);

// Plain text from the wiki's extracts API with its heading lines
// ("== Appearance ==", "=== Early life ===") written as the cleaner writes
// headings: "## Appearance", after a blank line; runs of three or more line
// feeds become two. Other lines are kept as they are.
std::string wiki_text_headings(std::string_view text);

// Fields of the page's first (portable) infobox: data-source name to value
// text, in order of first appearance. Empty object when there is none.
json extract_infobox(std::string_view markup);

}  // namespace tw::crawler
