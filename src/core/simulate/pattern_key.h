#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/result.h"

namespace tw {

// A trigger key written as a regular expression: "/pattern/flags", flags
// from "gimsuy", every slash inside the pattern escaped (the first "\/" then
// stands for "/"). Keys of any other shape are plain text.
struct PatternKeyText {
    std::string pattern;
    std::string flags;
};
std::optional<PatternKeyText> split_pattern_key(std::string_view key);

// Longest pattern compiled; longer ones are refused as too long.
inline constexpr std::size_t PATTERN_KEY_MAX_LENGTH = 2000;
// Bounds on one search: backtracking steps, nesting depth and heap (KiB).
inline constexpr std::uint32_t PATTERN_KEY_MATCH_LIMIT = 1'000'000;
inline constexpr std::uint32_t PATTERN_KEY_DEPTH_LIMIT = 10'000;
inline constexpr std::uint32_t PATTERN_KEY_HEAP_LIMIT_KIB = 20'000;

// A compiled pattern key: a JavaScript regular expression translated for
// PCRE2 (js_regex.h), JIT-compiled when possible. Searches run under fixed
// limits, so a catastrophic pattern stops early instead of hanging.
class PatternKey {
public:
    static Result<PatternKey> compile(std::string_view pattern, std::string_view flags);

    enum class Outcome { Match, NoMatch, LimitReached };
    // Searches valid UTF-8 `subject`.
    Outcome search(std::string_view subject) const;

private:
    struct Code;
    std::shared_ptr<Code> _code;
};

}  // namespace tw
