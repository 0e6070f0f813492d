#pragma once

namespace tw {

// Turns core dumps off for this process and its children: a dump would hold
// the API keys the program has in memory. Called first thing in main.
void disable_core_dumps();

}  // namespace tw
