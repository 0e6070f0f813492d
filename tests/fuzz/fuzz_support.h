#pragma once

// Shared checks for the fuzz targets. A broken invariant prints what broke and
// aborts, which libFuzzer (and the replay test) reports as a crash with the
// input that caused it.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/helpers/logs.h"
#include "core/util/json_io.h"
#include "core/util/utf8.h"

namespace tw::fuzz {

[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "fuzz invariant broken: %s", what);
    if (!detail.empty())
        std::fprintf(stderr, " [%.*s]", static_cast<int>(detail.size() > 400 ? 400 : detail.size()),
                     detail.data());
    std::fputc('\n', stderr);
    std::abort();
}

inline void require(bool ok, const char* what, std::string_view detail = {}) {
    if (!ok) fail(what, detail);
}

inline void require_utf8(std::string_view text, const char* what) {
    if (!is_valid_utf8(text)) fail(what, text);
}

// Every string (member names included) of a JSON value is valid UTF-8.
inline void require_utf8_json(const json& value, const char* what) {
    switch (value.type()) {
        case json::value_t::string: require_utf8(value.get_ref<const std::string&>(), what); break;
        case json::value_t::array:
            for (const auto& item : value) require_utf8_json(item, what);
            break;
        case json::value_t::object:
            for (const auto& [key, item] : value.items()) {
                require_utf8(key, what);
                require_utf8_json(item, what);
            }
            break;
        default: break;
    }
}

inline std::string_view as_text(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The readers report to the process-wide status log; emptied after every
// input so a long run does not grow it without end.
inline void end_input() { STATUS_LOG().clear(); }

}  // namespace tw::fuzz
