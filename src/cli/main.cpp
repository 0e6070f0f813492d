#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/util/core_dumps.h"
#include "core/util/memory_policy.h"

namespace tw::cli {

namespace {
std::vector<Command>& registry() {
    static std::vector<Command> r;
    return r;
}
}  // namespace

void register_command(const Command& command) { registry().push_back(command); }
const std::vector<Command>& commands() { return registry(); }

bool wants_help(const std::vector<std::string>& args) {
    for (const auto& a : args) {
        if (a == "--") return false;
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

int show_help(const std::string& usage) {
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    if (usage.empty() || usage.back() != '\n') std::fputc('\n', stdout);
    return 0;
}

bool is_option(const std::string& arg) { return arg.size() > 1 && arg[0] == '-' && arg != "--"; }

std::optional<int> parse_int(const std::string& text) {
    try {
        std::size_t used = 0;
        const int v = std::stoi(text, &used);
        if (used != text.size()) return std::nullopt;
        return v;
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

std::optional<double> parse_double(const std::string& text) {
    try {
        std::size_t used = 0;
        const double v = std::stod(text, &used);
        if (used != text.size()) return std::nullopt;
        return v;
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

}  // namespace tw::cli

namespace {

void print_help() {
    std::printf(
        "tomewright-cli %s - lorebook tools without the window\n\n"
        "Usage: tomewright-cli [--version | --help] <command> [arguments]\n\n",
        TW_VERSION);
    auto cmds = tw::cli::commands();
    std::sort(cmds.begin(), cmds.end(),
              [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
    if (!cmds.empty()) std::printf("Commands:\n");
    for (const auto& c : cmds) std::printf("  %-10s %s\n", c.name, c.summary);
    std::printf("\nOptions:\n  --help      show this text\n  --version   show the version\n");
}

}  // namespace

int main(int argc, char** argv) {
    tw::disable_core_dumps();
    tw::use_memory_policy();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        print_help();
        return args.empty() ? 1 : 0;
    }
    if (args[0] == "--version" || args[0] == "-V") {
        std::printf("tomewright-cli %s\n", TW_VERSION);
        return 0;
    }
    for (const auto& c : tw::cli::commands()) {
        if (args[0] == c.name) {
            return c.handler(std::vector<std::string>(args.begin() + 1, args.end()));
        }
    }
    std::fprintf(stderr, "tomewright-cli: unknown %s '%s' (see --help)\n",
                 tw::cli::is_option(args[0]) ? "option" : "command", args[0].c_str());
    return 2;
}
