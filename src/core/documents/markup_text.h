#pragma once

#include <string>
#include <string_view>

namespace tw {

// Turns HTML or XHTML into plain text the simple way: style and script
// elements are removed, every other tag becomes a line feed, runs of three or
// more line feeds become two, character references are decoded once ("&nbsp;"
// as a space), and the result is trimmed. Linear in the input size; the input
// should be valid UTF-8.
std::string strip_markup(std::string_view html);

}  // namespace tw
