#include "core/util/memory_policy.h"

#include <malloc.h>

namespace tw {

namespace {

constexpr int LARGE_BLOCK_BYTES = 256 << 20;

}  // namespace

void use_memory_policy() {
#ifdef M_ARENA_MAX
    ::mallopt(M_ARENA_MAX, 1);
#endif
#ifdef M_MMAP_THRESHOLD
    ::mallopt(M_MMAP_THRESHOLD, LARGE_BLOCK_BYTES);
#endif
#ifdef M_TRIM_THRESHOLD
    ::mallopt(M_TRIM_THRESHOLD, LARGE_BLOCK_BYTES);
#endif
}

}  // namespace tw
