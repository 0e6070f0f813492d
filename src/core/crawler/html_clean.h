#pragma once

#include <string>
#include <string_view>

#include "core/util/json_io.h"

namespace tw::crawler {

// Markup to plain text with light Markdown: headings as "## ", list items as
// "• ", paragraphs separated by a blank line. Scripts, styles, comments,
// navigation, footnote marks and edit links are dropped. Linear in the size
// of the markup, whatever its shape.
std::string clean_html_content(std::string_view markup);

// Fields of the page's first (portable) infobox: data-source name to value
// text, in order of first appearance. Empty object when there is none.
json extract_infobox(std::string_view markup);

}  // namespace tw::crawler
