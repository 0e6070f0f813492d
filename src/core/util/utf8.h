#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

// Returns `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string make_valid_utf8(std::string_view text);
bool is_valid_utf8(std::string_view text);
// True when every byte is below 0x80.
bool is_ascii(std::string_view text);

// Number of Unicode code points in valid UTF-8 text.
std::size_t codepoint_count(std::string_view text);

// Byte offset of code point `index` (or text.size() when past the end).
std::size_t codepoint_offset(std::string_view text, std::size_t index);

// The first `count` code points of `text`.
std::string utf8_prefix(std::string_view text, std::size_t count);

// `count` code points starting at code point `start`.
std::string utf8_substr(std::string_view text, std::size_t start, std::size_t count = std::string::npos);

// Unicode-aware lower and upper case (full case mapping where it is 1:1).
std::string utf8_lower(std::string_view text);
std::string utf8_upper(std::string_view text);
// utf8_lower into `out` (replacing what it held), so that a loop over many
// texts reuses one buffer.
void utf8_lower_into(std::string_view text, std::string& out);
// utf8_lower written to the start of `buf`, which only ever grows (to at most
// 3 bytes per byte of `text` + 4: an invalid byte becomes U+FFFD); returns the
// length written. For hot loops that read the result in place.
std::size_t utf8_lower_to(std::string& buf, std::string_view text);

// White space as Python's str.isspace sees it: ASCII blanks and controls
// 0x09-0x0D and 0x1C-0x1F, U+0085, and the Unicode space and separator
// categories.
bool is_unicode_space(char32_t cp);

// Strips leading and trailing white space (is_unicode_space).
std::string trim(std::string_view text);

// True when `text` holds nothing but white space (is_unicode_space); reads
// in place, without the copy trim() makes.
bool is_blank(std::string_view text);

// Length in bytes of the valid UTF-8 sequence starting at byte `pos`, or 0
// when the bytes there are not one (overlong forms, surrogates and values
// past U+10FFFF included). Stores the code point in `cp` when given.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos, char32_t* cp = nullptr);

// Decodes the code point at byte `pos`; advances pos. Invalid bytes give
// U+FFFD and advance by one.
char32_t decode_utf8(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t cp);

bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);

}  // namespace tw
