#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/result.h"

namespace tw {

// A JavaScript regular expression rewritten for PCRE2 in UTF mode, so that it
// matches what the JavaScript engine would: \s, ".", "^" and "$" spelled out
// as JavaScript defines them, escapes read as JavaScript reads them (\uXXXX,
// \xHH, \cX, octal and identity escapes, \N as a back reference only when the
// pattern has N groups), "[]" matching nothing and "[^]" anything. \w, \d and
// \b stay ASCII (PCRE2 without UCP). What JavaScript would refuse is an error.
struct JsRegex {
    std::string pattern;        // PCRE2 syntax
    std::uint32_t options = 0;  // PCRE2 compile options beyond PCRE2_UTF
    bool sticky = false;        // the y flag: anchored at the start of the text
};

// `flags` are the letters after the closing slash (g i m s u y); a repeated
// or unknown flag is an error, as it is to JavaScript.
Result<JsRegex> translate_js_regex(std::string_view pattern, std::string_view flags);

}  // namespace tw
