#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/util/utf8.h"

namespace tw {

// Number of bytes of `text` that are not part of a valid UTF-8 sequence: the
// bytes make_valid_utf8 replaces, one U+FFFD each.
inline std::size_t invalid_utf8_bytes(std::string_view text) {
    if (is_valid_utf8(text)) return 0;
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t len = utf8_sequence_length(text, pos);
        if (len == 0) ++count;
        pos += len == 0 ? 1 : len;
    }
    return count;
}

// The notice shown once per file read with replaced bytes, e.g.
// "⚠ book.json: 3 invalid UTF-8 bytes replaced with U+FFFD"; empty for none.
inline std::string invalid_utf8_warning(std::string_view file_name, std::size_t count) {
    if (count == 0) return {};
    return "⚠ " + std::string(file_name) + ": " + std::to_string(count) + " invalid UTF-8 " +
           (count == 1 ? "byte" : "bytes") + " replaced with U+FFFD";
}

}  // namespace tw
