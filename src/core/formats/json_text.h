#pragma once

#include <string>
#include <string_view>

#include "core/util/json_io.h"
#include "core/util/result.h"

namespace tw::formats {

// Fast JSON text reading and writing for large lorebook files (projects,
// backups, exports of tens of megabytes).
//
// The writer produces exactly the text of tw::dump_own_json (ascii = true)
// and tw::dump_utf8_json (ascii = false) without building an intermediate
// copy, and can start at any indent level so a file can be written piece by
// piece. The reader accepts the same JSON as tw::parse_json with the same
// depth limit (kMaxJsonDepth): invalid UTF-8 inside strings becomes U+FFFD,
// a lone surrogate escape becomes U+FFFD, a repeated member name keeps its
// first place and its last value.

// Appends `value` as JSON text. indent >= 0 pretty-prints with that many
// blanks per level, starting at `level` (the first line is not indented);
// indent < 0 writes the compact form.
void append_json(std::string& out, const json& value, bool ascii, int indent = 2, int level = 0);

// Appends `text` as a quoted JSON string.
void append_json_string(std::string& out, std::string_view text, bool ascii);

std::string to_json_text(const json& value, bool ascii, int indent = 2);

// Parses a whole JSON text. Errors read "Invalid JSON: ..." with the line and
// column of the fault, or name the depth limit.
Result<json> read_json(std::string_view text);

}  // namespace tw::formats
