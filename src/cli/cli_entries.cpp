// tomewright-cli entries: the editor's entry list of a project, as JSON.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_entries.h"
#include "core/editor/editor_rows.h"
#include "core/formats/json_text.h"
#include "core/formats/project_file.h"

namespace fs = std::filesystem;

namespace {

// Printed both by --help and by usage_error, which put the program's name in front, so the text
// starts at the command word. The filter and sort labels are typed out here while the check runs
// against EDITOR_FILTERS() and EDITOR_SORTS(): a label changed there has to be changed here too.
constexpr const char* ENTRIES_USAGE =
    "entries list PROJECT [--filter F] [--search TEXT] [--sort S] [--warn N] [--danger N]\n"
    "  filters: All, Name, Content, Enabled Only, Disabled Only, AI Generated, No Keys\n"
    "  sorts: Alphabetical A-Z, Alphabetical Z-A, Token Health: High→Low, Token Health: Low→High\n"
    "  --warn, --danger: health thresholds in tokens (500 and 1000)\n"
    "Prints the rows the editor lists, in order: uid, text (the row as shown),\n"
    "health (empty, weak, good, warning or danger), disabled, tokens; and the total label.\n"
    "entries set PROJECT.twproj [--uid N]... [--search TEXT] FIELD=VALUE...\n"
    "entries replace PROJECT.twproj FIND REPLACE [--in name,keys,content] [--regex] [--case] [--dry-run]\n"
    "  (each with --help for more)";

// Returns 2, the status for wrong arguments, where cmd_entries returns 1 for a project it cannot
// read. An empty message drops the first line, which is how a bare `entries` gets the usage text
// alone.
int usage_error(const std::string& message) {
    if (!message.empty()) std::fprintf(stderr, "tomewright-cli entries: %s\n", message.c_str());
    std::fprintf(stderr, "usage: tomewright-cli %s\n", ENTRIES_USAGE);
    return 2;
}

// Compares whole labels, case included, so `all` does not pass for `All`.
bool is_label(const std::vector<std::string>& labels, const std::string& value) {
    for (const auto& l : labels)
        if (l == value) return true;
    return false;
}

int cmd_entries(const std::vector<std::string>& args) {
    // Handed on before wants_help is asked, so that `entries set --help` reaches entries_set and
    // shows its own usage. The sub-command word is cut off first, as both functions expect.
    if (!args.empty() && args[0] == "set") return tw::cli::entries_set({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "replace")
        return tw::cli::entries_replace({args.begin() + 1, args.end()});
    if (tw::cli::wants_help(args))
        return tw::cli::show_help(std::string("Usage: tomewright-cli ") + ENTRIES_USAGE);
    if (args.empty() || args[0] != "list")
        return usage_error(args.empty() ? "" : "unknown sub-command '" + args[0] + "'");

    tw::EditorListOptions options;
    fs::path project;
    std::string warn = "500", danger = "1000";
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        if (a == "--filter" || a == "--search" || a == "--sort" || a == "--warn" || a == "--danger") {
            if (!has_value) return usage_error(a + " needs a value");
            // The next word is the value whatever it looks like: `--search --warn` searches for
            // the text "--warn". Moving i keeps that word from being read again as an option or a
            // project.
            const std::string& v = args[++i];
            if (a == "--filter") options.filter = v;
            else if (a == "--search") options.search = v;
            else if (a == "--sort") options.sort = v;
            else if (a == "--warn") warn = v;
            else danger = v;
        } else if (tw::cli::is_option(a)) {
            return usage_error("unknown option " + a);
        } else if (project.empty()) {
            project = a;
        } else {
            return usage_error("more than one project given");
        }
    }
    if (project.empty()) return usage_error("no project given");
    // Runs before the project is opened, so a mistyped label ends with status 2 and nothing is
    // read. The defaults of EditorListOptions pass through the same test when no option is given,
    // so they have to be among the labels as well.
    if (!is_label(tw::EDITOR_FILTERS(), options.filter))
        return usage_error("unknown filter '" + options.filter + "'");
    if (!is_label(tw::EDITOR_SORTS(), options.sort))
        return usage_error("unknown sort '" + options.sort + "'");
    options.warning_threshold = tw::parse_threshold(warn, tw::DEFAULT_WARNING_THRESHOLD);
    options.danger_threshold = tw::parse_threshold(danger, tw::DEFAULT_DANGER_THRESHOLD);

    auto data = tw::cli::load_any(project);
    if (!data) {
        std::fprintf(stderr, "Cannot read %s: %s\n", project.c_str(), data.error().c_str());
        return 1;
    }
    // Goes to standard error, so standard output holds nothing but the JSON.
    tw::cli::warn_replaced(project, data->replaced_bytes);

    const tw::EditorList list = tw::build_editor_rows(data->entries, options);
    tw::json rows = tw::json::array();
    for (const auto& r : list.rows) {
        tw::json row = tw::json::object();
        row["uid"] = r.uid;
        row["text"] = r.text;
        row["health"] = r.health;
        row["disabled"] = r.disabled;
        row["tokens"] = r.tokens;
        rows.push_back(std::move(row));
    }
    tw::json out = tw::json::object();
    out["rows"] = std::move(rows);
    out["total"] = list.total_label;
    // Counted from the loaded project and not from the rows, so a filter or search that shortens
    // the list leaves this number as it is.
    out["entry_count"] = data->entries.size();
    std::printf("%s\n", tw::formats::to_json_text(out, false, 2).c_str());
    return 0;
}

tw::cli::CommandRegistrar reg_entries({"entries",
                                       "entries list | set | replace PROJECT: the editor's rows as JSON, "
                                       "bulk edit, find and replace",
                                       &cmd_entries});

}  // namespace
