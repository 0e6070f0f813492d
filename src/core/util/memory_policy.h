#pragma once

namespace tw {

// How the program's heap treats large blocks. Called first thing in main,
// before any thread starts (the program's, the command line's and the
// benchmarks').
//
// - One heap for every thread. With a heap per thread, the memory a job frees
//   on its worker goes back to the system, and the next job faults it in again
//   page by page; on a virtual machine that costs about 20 microseconds a page
//   (a 35 MB file buffer is 8,600 pages).
// - Blocks up to 256 MB come from the heap and are reused once freed, instead
//   of being mapped and unmapped for each use. By default only blocks under
//   32 MB are, so the buffers of a 20,000-entry lorebook's key index were
//   faulted in anew on every run, and the time grew four-fold from 10,000 to
//   20,000 entries instead of two-fold.
// - Up to 256 MB of free memory at the heap's end is kept for the next large
//   operation instead of being handed back at once.
// The cost is memory: after a large operation the program may hold up to
// 256 MB it is not using until the next one reuses it.
void use_memory_policy();

}  // namespace tw
