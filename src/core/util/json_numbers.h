#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/util/json_io.h"

namespace tw {

// A JSON number as a 64-bit integer: fractions are cut toward zero and values
// beyond the range are clamped to it (a float of 1e300 reads as the largest
// integer, never as undefined behaviour). NaN and non-numbers read as absent.
inline std::optional<std::int64_t> json_int64(const json& value) {
    using limits = std::numeric_limits<std::int64_t>;
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(limits::max()) ? limits::max() : static_cast<std::int64_t>(v);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (!value.is_number_float()) return std::nullopt;
    const double d = value.get<double>();
    if (std::isnan(d)) return std::nullopt;
    // 2^63 is exactly representable; every double below it converts safely.
    if (d >= 9223372036854775808.0) return limits::max();
    if (d <= -9223372036854775808.0) return limits::min();
    return static_cast<std::int64_t>(d);
}

// a + b, held at the ends of the int64 range instead of overflowing.
inline std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

}  // namespace tw
