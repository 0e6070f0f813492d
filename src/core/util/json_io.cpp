#include "core/util/json_io.h"

#include "core/util/utf8.h"

namespace tw {

std::string dump_own_json(const json& value) {
    return value.dump(2, ' ', true, json::error_handler_t::replace);
}

std::string dump_utf8_json(const json& value, int indent) {
    return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

Result<json> parse_json(std::string_view text) {
    // A cheap pre-scan for nesting depth, so the parser never sees input that
    // later recursive code (dump, comparisons) could not handle.
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') in_string = true;
        else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) {
                return make_error("JSON is nested more than " + std::to_string(kMaxJsonDepth) +
                                  " levels deep");
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    // The parser takes a NUL byte for the end of the text and would accept
    // whatever follows it. JSON has no raw NUL anywhere, so refuse it here.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        return make_error("Invalid JSON: NUL byte at offset " + std::to_string(nul));
    std::string valid = make_valid_utf8(text);
    try {
        return json::parse(valid);
    } catch (const json::exception& e) {
        // parse_error for malformed text, out_of_range (406) for a number no
        // double holds: both are faults of the input.
        std::string msg = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, ..." -> drop the tag
        if (auto p = msg.find("] "); p != std::string::npos) msg = msg.substr(p + 2);
        return make_error("Invalid JSON: " + msg);
    }
}

}  // namespace tw
