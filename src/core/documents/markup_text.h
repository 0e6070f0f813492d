#pragma once

#include <string>
#include <string_view>

namespace tw {

// Turns HTML or XHTML into plain text the simple way: style and script
// elements are removed, every other tag becomes a line feed, runs of three or
// more line feeds become two, and the result is trimmed. Character references
// stay as they are. Linear in the input size; the input should be valid UTF-8.
std::string strip_markup(std::string_view html);

}  // namespace tw
