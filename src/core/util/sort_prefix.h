#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tw {

// The first eight bytes of `s` as a big-endian integer (short strings padded
// with zero bytes), so that integer order is byte order: sorts of many names
// compare these first and the whole strings only on a tie.
inline std::uint64_t sort_prefix(std::string_view s) {
    std::uint64_t p = 0;
    for (std::size_t i = 0; i < 8; ++i) p = (p << 8) | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0U);
    return p;
}

}  // namespace tw
