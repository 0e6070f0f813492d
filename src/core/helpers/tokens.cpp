#include "core/helpers/tokens.h"

#include "core/util/utf8.h"

namespace tw {

int estimate_tokens(std::string_view text) {
    if (text.empty()) return 0;
    const auto n = static_cast<int>(codepoint_count(text) / 4);
    return n < 1 ? 1 : n;
}

}  // namespace tw
