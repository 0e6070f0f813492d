#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/result.h"

namespace tw {

struct ProcessOutput {
    int exit_status = -1;         // exit code, or -1 when killed by a signal
    bool timed_out = false;       // killed at the time limit
    bool output_limited = false;  // killed because the output passed the limit
    std::string out;              // standard output (at most the limit)
};

// The environment a child program gets: of `env` only the variables a
// program needs to find its files and speak the user's language (PATH, HOME,
// USER, LOGNAME, TMPDIR, TZ, LANG, LANGUAGE, LC_*), never keys or tokens.
std::vector<std::string> child_environment(const char* const* env);

// Runs `argv[0]` (a full path; no shell, no PATH search) with the given
// argument vector, the environment of child_environment, standard input
// from /dev/null and standard error discarded. The child gets its own process group, which is killed when the
// time limit passes or the output grows beyond `max_output` bytes. Errors
// only when the program cannot be started.
Result<ProcessOutput> run_process(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                                  std::size_t max_output);

// The first executable regular file called `name` in the folders of $PATH,
// read at call time. Empty entries (the current folder) are not searched.
std::optional<std::filesystem::path> find_program_on_path(std::string_view name);

}  // namespace tw
