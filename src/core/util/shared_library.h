#pragma once

#include <dlfcn.h>

#include <string>
#include <vector>

#include "core/util/result.h"

namespace tw {

// Looks up `symbol` in a library opened with dlopen and stores it, typed, in
// `out`; false when the library has no such symbol.
template <typename Fn>
bool resolve_symbol(void* handle, const char* symbol, Fn& out) {
    void* address = ::dlsym(handle, symbol);
    if (!address) return false;
    out = reinterpret_cast<Fn>(address);
    return true;
}

// Opens the first of `names` (sonames or absolute paths) that loads. The
// error names `what`, the libraries tried and why the last one failed. The
// handle is never closed: the library stays loaded for the process.
Result<void*> open_first_library(const std::vector<std::string>& names, const std::string& what);

// The folder of the running program's file ("" when it cannot be found).
std::string program_folder();

}  // namespace tw
