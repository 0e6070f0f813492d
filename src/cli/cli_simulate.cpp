// tomewright-cli simulate: which entries a chat would activate, as JSON.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/formats/json_text.h"
#include "core/formats/project_file.h"
#include "core/simulate/lore_simulator.h"
#include "core/simulate/prompt_preview.h"

namespace fs = std::filesystem;

namespace {

// The values in brackets are not set in cmd_simulate: they are what SimulatorOptions starts with,
// so a default changed there has to be changed in this text.
constexpr const char* SIMULATE_USAGE =
    "simulate PROJECT [--rules simple|frontend] [--seed N] [--scan-depth N] [--budget TOKENS]\n"
    "                 [--max-recursion N] [--user NAME] [--char NAME] [--show-prompt] MESSAGE...\n"
    "  Each MESSAGE is one chat message, the last one the newest. The simple rules read\n"
    "  them as one test message; the front-end rules scan the last --scan-depth (2) of\n"
    "  them, with a token budget (--budget, 0 for none) and at most --max-recursion (3)\n"
    "  scans in all, the first one counted (0: no limit). --user (User) and --char (empty)\n"
    "  stand for the {{user}} and {{char}} macros. --seed fixes the chance draws.\n"
    "Prints {\"activated\": [{\"uid\", \"name\", \"reason\", \"step\"}...], \"skipped\": [...],\n"
    "\"label\": ...} with the entries in activation order. --show-prompt adds \"prompt\": the\n"
    "activated entries grouped where SillyTavern puts them in the prompt, in its order,\n"
    "{\"groups\": [{\"title\", \"position\", \"tokens\", \"entries\": [{\"uid\", \"name\",\n"
    "\"tokens\"}...]}...], \"left_out\", \"tokens\", \"budget\", \"budget_reached\", \"text\"}.";

int usage_error(const std::string& message) {
    if (!message.empty()) std::fprintf(stderr, "tomewright-cli simulate: %s\n", message.c_str());
    std::fprintf(stderr, "usage: tomewright-cli %s\n", SIMULATE_USAGE);
    return 2;
}

// A whole number from 0 up, digits only.
std::optional<unsigned long long> parse_count(const std::string& text) {
    // Nineteen digits are the most that cannot overflow: 9999999999999999999 is below the 64-bit
    // limit of 18446744073709551615, while twenty digits may pass it. Leading zeros count towards
    // the length.
    if (text.empty() || text.size() > 19) return std::nullopt;
    unsigned long long v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Shifts the digits read so far and adds the next one: for "42", 4 and then 4 * 10 + 2.
        v = v * 10 + static_cast<unsigned long long>(c - '0');
    }
    return v;
}

// Turns the preview into the value of "prompt", keeping the order of the groups and of the entries
// in them. The last field is the same preview as plain text.
tw::json prompt_json(const tw::PromptPreview& preview) {
    tw::json groups = tw::json::array();
    for (const auto& g : preview.groups) {
        tw::json group = tw::json::object();
        group["title"] = g.title;
        // Written as the number behind the enum value, as is the role below, so renumbering either
        // enum would change the output for its readers.
        group["position"] = static_cast<int>(g.slot);
        // Depth and role are written for this slot alone, and the outlet name for its own; other
        // groups lack these keys, so a reader must not count on them.
        if (g.slot == tw::PromptSlot::AtDepth) {
            group["depth"] = g.depth;
            group["role"] = static_cast<int>(g.role);
        }
        if (g.slot == tw::PromptSlot::Outlet) group["outlet"] = g.outlet;
        group["tokens"] = g.tokens;
        tw::json entries = tw::json::array();
        for (const auto& e : g.entries)
            entries.push_back(tw::json{{"uid", e.uid}, {"name", e.name}, {"tokens", e.tokens}});
        group["entries"] = std::move(entries);
        groups.push_back(std::move(group));
    }
    tw::json left_out = tw::json::array();
    for (const auto& e : preview.left_out)
        left_out.push_back(tw::json{{"uid", e.uid}, {"name", e.name}, {"reason", e.reason}});
    tw::json out = tw::json::object();
    out["groups"] = std::move(groups);
    out["left_out"] = std::move(left_out);
    out["tokens"] = preview.tokens;
    out["budget"] = preview.token_budget;
    out["budget_reached"] = preview.budget_reached;
    out["text"] = tw::prompt_preview_text(preview);
    return out;
}

// Reads the arguments, loads the project or lorebook, runs simulate_lore once and prints the
// result. Wrong arguments return 2 before anything is loaded, an unreadable file returns 1.
int cmd_simulate(const std::vector<std::string>& args) {
    if (tw::cli::wants_help(args))
        return tw::cli::show_help(std::string("Usage: tomewright-cli ") + SIMULATE_USAGE);
    tw::SimulatorOptions options;
    std::optional<unsigned long long> seed;
    fs::path project;
    std::vector<std::string> messages;
    bool only_messages = false;
    bool show_prompt = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!only_messages && a == "--") {
            // From here on no word is an option, which lets a message begin with dashes: `simulate
            // book.twproj -- --seed` sends "--seed" to the chat. If no project was named before,
            // the first word after the dashes is still taken as the project.
            only_messages = true;
        } else if (!only_messages && a == "--show-prompt") {
            show_prompt = true;
        } else if (!only_messages &&
                   (a == "--rules" || a == "--seed" || a == "--scan-depth" || a == "--budget" ||
                    a == "--max-recursion" || a == "--user" || a == "--char")) {
            if (i + 1 >= args.size()) return usage_error(a + " needs a value");
            const std::string& v = args[++i];
            // Names are taken as they stand and leave the loop early, before the number check
            // below, which would refuse them.
            if (a == "--user" || a == "--char") {
                (a == "--user" ? options.user_name : options.char_name) = v;
                continue;
            }
            if (a == "--rules") {
                if (v == "simple") options.rules = tw::SimulatorRules::Simple;
                else if (v == "frontend") options.rules = tw::SimulatorRules::FrontEnd;
                else return usage_error("unknown rules '" + v + "'");
                continue;
            }
            const auto n = parse_count(v);
            // The limit of 1000000000 keeps the casts to int below within range, as a 32-bit int
            // ends at 2147483647. The seed is exempt because it is kept in 64 bits.
            if (!n || (a != "--seed" && *n > 1'000'000'000ULL))
                return usage_error(a + " needs a whole number, not '" + v + "'");
            if (a == "--seed") seed = *n;
            else if (a == "--scan-depth") options.scan_depth = static_cast<int>(*n);
            else if (a == "--budget") options.token_budget = static_cast<int>(*n);
            else options.max_recursion = static_cast<int>(*n);
        } else if (!only_messages && tw::cli::is_option(a)) {
            return usage_error("unknown option " + a);
        } else if (project.empty()) {
            project = a;
        } else {
            // Kept in the order given, so the last word on the command line is the newest message.
            messages.push_back(a);
        }
    }
    if (project.empty()) return usage_error("no project given");
    if (messages.empty()) return usage_error("no message given");

    auto data = tw::cli::load_any(project);
    if (!data) {
        std::fprintf(stderr, "Cannot read %s: %s\n", project.c_str(), data.error().c_str());
        return 1;
    }
    tw::cli::warn_replaced(project, data->replaced_bytes);

    // Tests whether a seed was given and not its value, so `--seed 0` is a fixed seed too. Without
    // one the draws, and with them the activated entries, may differ from run to run.
    const tw::PercentDraw draw = seed ? tw::seeded_percent_draw(*seed) : tw::random_percent_draw();
    const tw::SimulationResult result = tw::simulate_lore(data->entries, messages, options, draw);

    tw::json activated = tw::json::array();
    for (const auto& a : result.activated) {
        tw::json row = tw::json::object();
        row["uid"] = a.uid;
        row["name"] = a.name;
        row["reason"] = a.reason;
        row["step"] = a.step;
        activated.push_back(std::move(row));
    }
    tw::json skipped = tw::json::array();
    // The rows here stand for keys, not entries, so each one carries the key along with the uid it
    // belongs to.
    for (const auto& s : result.skipped_keys) {
        tw::json row = tw::json::object();
        row["uid"] = s.uid;
        row["key"] = s.key;
        row["reason"] = s.reason;
        skipped.push_back(std::move(row));
    }
    tw::json out = tw::json::object();
    out["activated"] = std::move(activated);
    out["skipped"] = std::move(skipped);
    out["label"] = result.label;
    if (show_prompt) {
        std::vector<tw::Uid> uids;
        // Collected in activation order and passed to prompt_preview, which gets the entries
        // separately and so needs only the uids.
        for (const auto& a : result.activated) uids.push_back(a.uid);
        // The token budget belongs to the front-end rules. Under the simple rules 0 is passed,
        // which stands for no budget, so a --budget given along with them does not show up in the
        // preview.
        const int budget = options.rules == tw::SimulatorRules::FrontEnd ? options.token_budget : 0;
        out["prompt"] = prompt_json(tw::prompt_preview(data->entries, uids, budget, result.budget_reached));
    }
    std::printf("%s\n", tw::formats::to_json_text(out, false, 2).c_str());
    return 0;
}

// The summary names only the project and the messages; the options are left to the text that
// --help prints.
tw::cli::CommandRegistrar reg_simulate({"simulate",
                                        "simulate PROJECT MESSAGE...: the entries a chat activates",
                                        &cmd_simulate});

}  // namespace
