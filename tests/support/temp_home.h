#pragma once

#include <filesystem>
#include <string>

namespace tw::test {

// Points HOME at a fresh temporary folder for the life of the object, so
// nothing a test does reaches the real settings.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path settings_dir() const { return path_ / ".tomewright"; }

private:
    std::filesystem::path path_;
    std::string old_home_;
    bool had_home_ = false;
};

// Reads a whole file (empty when missing).
std::string slurp(const std::filesystem::path& p);

}  // namespace tw::test
