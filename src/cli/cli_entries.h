#pragma once

#include <string>
#include <vector>

namespace tw::cli {

// `tomewright-cli entries set ...` and `entries replace ...` (the arguments
// after the sub-command); they return the exit status.
int entries_set(const std::vector<std::string>& args);
int entries_replace(const std::vector<std::string>& args);

}  // namespace tw::cli
