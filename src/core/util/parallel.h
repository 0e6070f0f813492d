#pragma once

#include <cstddef>
#include <functional>

namespace tw {

// Calls `fn(begin, end)` over [0, n) split into ranges, on up to as many
// threads as the machine has (the caller's among them), and returns when
// all are done. Ranges hold at least `min_range` items, so small inputs stay
// on the caller's thread. `fn` must be safe to run on ranges side by side.
// An exception in `fn` is passed on to the caller once every range ended.
// `spare` threads of the machine are left to other work (at least one
// thread always runs).
void parallel_ranges(std::size_t n, const std::function<void(std::size_t begin, std::size_t end)>& fn,
                     std::size_t min_range = 256, std::size_t spare = 0);

}  // namespace tw
