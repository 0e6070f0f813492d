#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tw::test {

struct CliRun {
    int status = -1;  // exit code; -1 when killed by a signal
    std::string out;
    std::string err;
};

// The built tomewright-cli (which may be missing when the CLI is not built).
std::filesystem::path cli_path();

// Runs tomewright-cli with `args` (no shell between), in the folder `dir`,
// with `input` on standard input and HOME set to `home` when it is given.
// Standard output and error are captured whole.
CliRun run_cli(const std::vector<std::string>& args, const std::filesystem::path& dir,
               const std::string& input = "", const std::filesystem::path& home = {});

}  // namespace tw::test
