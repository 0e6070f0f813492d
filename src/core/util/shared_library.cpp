#include "core/util/shared_library.h"

#include <unistd.h>

#include <array>

namespace tw {

Result<void*> open_first_library(const std::vector<std::string>& names, const std::string& what) {
    std::string tried;
    std::string reason = "no library name given";
    for (const std::string& name : names) {
        if (!tried.empty()) tried += ", ";
        tried += name;
        if (void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
        const char* why = ::dlerror();
        reason = why ? why : "not found";
    }
    return make_error(what + " could not be loaded (tried " + tried + "): " + reason);
}

std::string program_folder() {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    std::string path(buffer.data(), static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace tw
