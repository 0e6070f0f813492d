#pragma once

#include <string>
#include <string_view>

namespace tw {

struct EntityOptions {
    // "&nbsp;" and its numeric forms give an ordinary space, not U+00A0.
    bool nbsp_as_space = false;
};

// Decodes, in one pass, every character reference of HTML5 that ends with
// its semicolon: the named ones ("&eacute;", "&amp;", "&NotEqualTilde;"),
// decimal ("&#39;") and hexadecimal ("&#x27;", "&#X27;"). Numeric references
// follow HTML5: 0, surrogates and values past U+10FFFF give U+FFFD, and
// 0x80-0x9F name the Windows-1252 characters. Anything else — an unknown
// name, a reference without its semicolon, "&#;", "&#x;" — stays as written,
// and so does the text a decoded reference produces ("&amp;lt;" gives
// "&lt;"). Linear in the size of the text.
std::string decode_html_entities(std::string_view text, EntityOptions options = {});

}  // namespace tw
