#pragma once

#include <string>
#include <vector>

namespace tw::cli {

// A top-level command of tomewright-cli: `tomewright-cli <name> args...`.
// Handlers return the process exit status.
using Handler = int (*)(const std::vector<std::string>& args);

struct Command {
    const char* name;
    const char* summary;  // one line for --help
    Handler handler;
};

// Registers a command; used through a static CommandRegistrar in each cli_*.cpp.
void register_command(const Command& command);
const std::vector<Command>& commands();

struct CommandRegistrar {
    explicit CommandRegistrar(const Command& c) { register_command(c); }
};

}  // namespace tw::cli
