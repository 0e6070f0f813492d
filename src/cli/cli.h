#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/config/settings.h"
#include "core/formats/project_file.h"
#include "core/util/result.h"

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

// True when `args` asks for help: "--help" or "-h" before any "--".
bool wants_help(const std::vector<std::string>& args);

// Writes a usage text to standard output (the answer to --help); returns 0.
int show_help(const std::string& usage);

// True for an argument written as an option ("--name", "-x"); "-" and "--"
// are not options.
bool is_option(const std::string& arg);

// The whole of `text` read as a number by std::stoi / std::stod (leading
// blanks and a sign allowed), or none when it is not one or is out of range.
std::optional<int> parse_int(const std::string& text);
std::optional<double> parse_double(const std::string& text);

// Reads a project (".twproj") or any importable lorebook.
tw::Result<tw::ProjectData> load_any(const std::filesystem::path& path);

// Prints the one notice for a file read with `replaced` invalid UTF-8 bytes
// (nothing when there were none).
void warn_replaced(const std::filesystem::path& file, std::size_t replaced);

// The API key of the AI commands: the environment variable
// TOMEWRIGHT_API_KEY, empty when unset. It is never read from the command
// line.
std::string api_key_from_env();

// The settings of an AI command, as the settings panel would hold them:
// `provider`, `model`, `base_url` as entered (the provider's own address
// when empty) and the key of api_key_from_env(). Errors name a missing or
// unknown provider, a missing `model`, or a provider without an address of
// its own and no --base-url.
tw::Result<tw::Settings> ai_settings(const std::string& provider, const std::string& model,
                                     const std::string& base_url);

}  // namespace tw::cli
