#pragma once

#include <string>
#include <string_view>

#include "core/util/json_io.h"

namespace tw {

// Renders a schema document as block-style YAML (two blanks per level,
// "- " items, no line feed at the end). A text is written bare where a YAML
// reader gets the same text back, otherwise in double quotes with escapes:
// besides line breaks, colons, "#" and a leading bracket or quote, that
// covers texts read as null, booleans or numbers, empty texts, leading or
// trailing blanks, a leading indicator character, control and other
// non-printable characters. Member names follow the same rule.
std::string yaml_text(const json& doc);

// True when `text` cannot be written as a bare YAML scalar.
bool yaml_needs_quotes(std::string_view text);

// `text` in YAML double quotes with the escapes above.
std::string yaml_quoted(std::string_view text);

}  // namespace tw
