#include "core/util/core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace tw {

void disable_core_dumps() {
    const rlimit none{0, 0};
    (void)::setrlimit(RLIMIT_CORE, &none);
    // A core pattern that pipes dumps to a collector ignores the limit; a
    // process that may not be dumped is left alone by it too.
    (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace tw
