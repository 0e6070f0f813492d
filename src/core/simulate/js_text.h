#pragma once

#include <string>
#include <string_view>

namespace tw {

// Text rules of the JavaScript engine SillyTavern's World Info runs on, on
// valid UTF-8.

// JavaScript's white space (String.prototype.trim, the regular expression
// \s): the ASCII spaces, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000 and U+FEFF.
bool js_is_space(char32_t cp);
// String.prototype.trim.
std::string_view js_trim(std::string_view text);
// Whether the text holds JavaScript white space.
bool js_has_space(std::string_view text);
// String.prototype.toLowerCase: each code point's lower-case mapping, "İ" as
// "i̇", and a capital sigma at the end of a word as "ς". No case folding:
// "ß" stays "ß".
std::string js_lower(std::string_view text);
// An ASCII letter, digit or "_": what \w means to JavaScript without the u
// flag. Every other character, any non-ASCII letter included, is \W.
inline bool js_is_word_byte(unsigned char b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}
// Whether the bytes [start, end) of `text` stand as a whole word as the
// pattern (?:^|\W)(key)(?:$|\W) sees it: no ASCII word character just before
// or just after.
inline bool js_whole_word_at(std::string_view text, std::size_t start, std::size_t end) {
    if (start > 0 && js_is_word_byte(static_cast<unsigned char>(text[start - 1]))) return false;
    if (end < text.size() && js_is_word_byte(static_cast<unsigned char>(text[end]))) return false;
    return true;
}

}  // namespace tw
