#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/util/result.h"

namespace tw {

using json = nlohmann::ordered_json;

// Deepest nesting the readers accept; deeper input is refused with an error
// instead of exhausting the stack in later recursive walks.
inline constexpr int kMaxJsonDepth = 256;

// The form of the program's own files: two-space indent, every non-ASCII
// character as a \u escape. Invalid UTF-8 in strings becomes U+FFFD.
std::string dump_own_json(const json& value);

// The form of exports: two-space indent, UTF-8 as is.
std::string dump_utf8_json(const json& value, int indent = 2);

// Parses text as JSON (after making it valid UTF-8). Errors carry a short,
// readable reason. Nesting deeper than kMaxJsonDepth is an error.
Result<json> parse_json(std::string_view text);

}  // namespace tw
