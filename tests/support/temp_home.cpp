#include "support/temp_home.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tw::test {

TempHome::TempHome() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tw-home-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    path_ = made ? std::filesystem::path(made) : std::filesystem::temp_directory_path() / "tw-home-fallback";
    std::filesystem::create_directories(path_);
    if (const char* h = std::getenv("HOME")) {
        had_home_ = true;
        old_home_ = h;
    }
    ::setenv("HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
    if (had_home_) ::setenv("HOME", old_home_.c_str(), 1);
    else ::unsetenv("HOME");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace tw::test
