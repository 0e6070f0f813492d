#pragma once

#include <string_view>

namespace tw {

// Rough token count: code points divided by 4, at least 1 for a non-empty text.
int estimate_tokens(std::string_view text);

}  // namespace tw
