// tomewright-cli entries set / entries replace: the editor's bulk edit and
// find and replace over a project file, printing what changed as JSON.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_entries.h"
#include "core/editor/activation_fields.h"
#include "core/editor/find_replace.h"
#include "core/formats/json_text.h"
#include "core/formats/project_file.h"
#include "core/formats/project_state.h"
#include "core/util/clock.h"
#include "core/util/utf8.h"

namespace fs = std::filesystem;

namespace tw::cli {

namespace {

constexpr const char* SET_USAGE =
    "entries set PROJECT.twproj [--uid N]... [--search TEXT] FIELD=VALUE...\n"
    "  Sets activation fields on the chosen entries (no --uid and no --search: every entry;\n"
    "  --search keeps the entries whose name or content holds TEXT, whatever its case).\n"
    "  FIELD is the entry record's own name: order=5, position=4, depth=2,\n"
    "  keysecondary=a,b, constant=true, caseSensitive=global, ...\n"
    "  key+=a,b and key-=a,b add and remove trigger keys; tag+=x and tag-=x the program's tags.\n"
    "  Each changed entry keeps a history version. Prints {\"changed\": N, \"entries\": [...]}.";

constexpr const char* REPLACE_USAGE =
    "entries replace PROJECT.twproj FIND REPLACE [--in name,keys,content] [--regex] [--case] [--dry-run]\n"
    "  Replaces FIND by REPLACE in the names, keys and contents of every entry (--in: only those);\n"
    "  --regex: FIND is a PCRE2 pattern and REPLACE may name groups as $1; --case: case-sensitive;\n"
    "  --dry-run: writes nothing. Prints {\"changed\": N, \"matches\": M, \"entries\": [...]}.";

// The way out for wrong arguments in both commands: sub names the command in the message and usage
// has to be the text of that same command. Returns 2; files that cannot be read or written give 1
// instead.
int fail(const char* sub, const char* usage, const std::string& message) {
    if (!message.empty()) std::fprintf(stderr, "tomewright-cli entries %s: %s\n", sub, message.c_str());
    std::fprintf(stderr, "usage: tomewright-cli %s\n", usage);
    return 2;
}

std::vector<std::string> split_list(const std::string& text) { return tw::comma_pieces(text); }

// Stricter than load_any, which also takes lorebooks, because both callers save a project back to
// the path they read. The extension is compared with its case, so `book.TWPROJ` is refused before
// the file is opened.
Result<ProjectData> open_project(const fs::path& path) {
    if (path.extension() != ".twproj") return Error{"not a project file (.twproj): " + path.string()};
    return load_project_file(path);
}

// Lowercases the entry's side only: the caller must pass text already put through utf8_lower, or a
// capital in it would never match. An empty search text is found in every entry.
bool holds(const Entry& e, const std::string& lower_search) {
    return utf8_lower(entry_comment(e)).find(lower_search) != std::string::npos ||
           utf8_lower(entry_content(e)).find(lower_search) != std::string::npos;
}

// Looks the name up in state at the time of the call, so after an edit it gives the new name. A
// uid with no entry gets an empty name and the line is still printed.
json entry_line(const LorebookState& state, Uid uid) {
    json line = json::object();
    line["uid"] = uid;
    const Entry* e = state.entries.find(uid);
    line["name"] = e ? entry_display_name(*e, uid) : std::string();
    return line;
}

}  // namespace

// Reads all arguments into one BulkEdit before the project is opened, so a bad field or value ends
// with status 2 and no file touched. The edit then goes through set_fields in one call over the
// chosen entries, and the project is saved at most once.
int entries_set(const std::vector<std::string>& args) {
    if (wants_help(args)) return show_help(std::string("Usage: tomewright-cli ") + SET_USAGE);
    fs::path project;
    std::vector<Uid> uids;
    std::optional<std::string> search;
    BulkEdit edit;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--uid" || a == "--search") {
            if (i + 1 >= args.size()) return fail("set", SET_USAGE, a + " needs a value");
            const std::string& v = args[++i];
            if (a == "--search") {
                // Lowercased once here, since holds compares it with lowercased names and
                // contents.
                search = utf8_lower(v);
                continue;
            }
            const auto n = parse_int(v);
            if (!n || *n < 0) return fail("set", SET_USAGE, "--uid needs a whole number, not '" + v + "'");
            // Repeated --uid options add up. The list only serves to test entries for membership,
            // so a uid given twice counts once and one that no entry has picks nothing.
            uids.push_back(*n);
        } else if (is_option(a)) {
            return fail("set", SET_USAGE, "unknown option " + a);
        } else if (const std::size_t eq = a.find('='); eq != std::string::npos && !project.empty()) {
            // Splits at the first equals sign, so the value may hold more of them: `content=a=b`
            // gives the name `content` and the value `a=b`. This branch needs the project to be
            // known already; before that, a word with an equals sign is taken as the project path.
            std::string name = a.substr(0, eq);
            const std::string value = a.substr(eq + 1);
            // The sign sits at the end of the name: `key+=a,b` splits into `key+` and `a,b`, then
            // the plus is popped to leave `key`. The test for an empty name guards back(), which
            // must not be called on an empty string, as `=5` would do.
            const bool add = !name.empty() && name.back() == '+';
            const bool remove = !name.empty() && name.back() == '-';
            if (add || remove) name.pop_back();
            if ((add || remove) && (name == "key" || name == "tag")) {
                // A reference to one of the four lists in edit, so that the pieces land there
                // directly. Tags are stored in lowercase, keys as typed.
                auto& list = name == "key" ? (add ? edit.add_keys : edit.remove_keys)
                                           : (add ? edit.add_tags : edit.remove_tags);
                for (auto& piece : split_list(value))
                    list.push_back(name == "tag" ? utf8_lower(piece) : piece);
                continue;
            }
            // Without this, `order+=1` would go on as `order=1`, since the sign has been popped
            // from the name by now.
            if (add || remove) return fail("set", SET_USAGE, "only key and tag take += and -=");
            auto parsed = parse_field_value(name, value);
            if (!parsed) return fail("set", SET_USAGE, parsed.error());
            // A field given twice keeps the later value: `order=1 order=2` sets 2.
            edit.fields[name] = *parsed;
        } else if (project.empty()) {
            project = a;
        } else {
            return fail("set", SET_USAGE, "not FIELD=VALUE: '" + a + "'");
        }
    }
    if (project.empty()) return fail("set", SET_USAGE, "no project given");
    if (edit.empty()) return fail("set", SET_USAGE, "no FIELD=VALUE given");
    auto data = open_project(project);
    if (!data) {
        std::fprintf(stderr, "Cannot read %s: %s\n", project.c_str(), data.error().c_str());
        return 1;
    }
    LorebookState state = state_from_project(*data);
    std::vector<Uid> chosen;
    // No --uid makes every entry a candidate. --search then narrows whatever is left, so with both
    // options an entry has to pass both tests.
    const bool all = uids.empty();
    // The uids are collected first and edited afterwards, so the entries do not change while they
    // are being walked. They come out in the order of the entries, not in that of the --uid
    // options.
    state.entries.for_each([&](Uid uid, const Entry& e) {
        if (!all && std::find(uids.begin(), uids.end(), uid) == uids.end()) return;
        if (search && !holds(e, *search)) return;
        chosen.push_back(uid);
    });
    const std::vector<Uid> changed = set_fields(state, chosen, edit, iso_now());
    // With no entry changed the file is not rewritten, and the result still prints with a count of
    // 0.
    if (!changed.empty()) {
        ProjectData out = project_from_state(state);
        if (auto saved = save_project_file(project, out); !saved) {
            std::fprintf(stderr, "Cannot write %s: %s\n", project.c_str(), saved.error().c_str());
            return 1;
        }
    }
    json result = json::object();
    result["changed"] = changed.size();
    result["entries"] = json::array();
    for (const Uid uid : changed) result["entries"].push_back(entry_line(state, uid));
    std::printf("%s\n", formats::to_json_text(result, false, 2).c_str());
    return 0;
}

// Works in two steps: plan_replace finds what would change, and apply_replace writes that plan
// into state. The plan also feeds the printed report, which is why --dry-run can show the same
// before and after texts by leaving out the second step.
int entries_replace(const std::vector<std::string>& args) {
    if (wants_help(args)) return show_help(std::string("Usage: tomewright-cli ") + REPLACE_USAGE);
    std::vector<std::string> plain;
    ReplaceOptions o;
    bool dry_run = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--regex") {
            o.regex = true;
        } else if (a == "--case") {
            o.case_sensitive = true;
        } else if (a == "--dry-run") {
            dry_run = true;
        } else if (a == "--in") {
            if (i + 1 >= args.size()) return fail("replace", REPLACE_USAGE, "--in needs a value");
            // All three are cleared before the named ones are switched on, so `--in name,keys`
            // leaves the content alone. A second --in starts over: `--in name --in keys` searches
            // the keys only.
            o.in_name = o.in_keys = o.in_content = false;
            for (const auto& part : split_list(args[++i])) {
                if (part == "name") o.in_name = true;
                else if (part == "keys") o.in_keys = true;
                else if (part == "content") o.in_content = true;
                else
                    return fail("replace", REPLACE_USAGE,
                                "--in takes name, keys and content, not '" + part + "'");
            }
        } else if (is_option(a) && plain.size() != 2) {
            return fail("replace", REPLACE_USAGE, "unknown option " + a);
        } else {
            // Once PROJECT and FIND are held, the next word is REPLACE even if it looks like an
            // option: `book.twproj a --b` replaces a by --b. The options matched further up keep
            // their meaning in that place too.
            plain.push_back(a);
        }
    }
    if (plain.size() != 3) return fail("replace", REPLACE_USAGE, "PROJECT, FIND and REPLACE are needed");
    const fs::path project = plain[0];
    o.find = plain[1];
    o.replace = plain[2];
    auto data = open_project(project);
    if (!data) {
        std::fprintf(stderr, "Cannot read %s: %s\n", project.c_str(), data.error().c_str());
        return 1;
    }
    LorebookState state = state_from_project(*data);
    auto plan = plan_replace(state.entries, std::nullopt, o);
    // A plan that cannot be made counts as wrong arguments, hence the usage text and status 2.
    // Nothing has been written at this point.
    if (!plan) return fail("replace", REPLACE_USAGE, plan.error());
    std::vector<Uid> written;
    if (!dry_run) {
        written = apply_replace(state, *plan, iso_now());
        if (!written.empty()) {
            if (auto saved = save_project_file(project, project_from_state(state)); !saved) {
                std::fprintf(stderr, "Cannot write %s: %s\n", project.c_str(), saved.error().c_str());
                return 1;
            }
        }
    }
    json result = json::object();
    // In a dry run written stays empty, so the count comes from the plan.
    result["changed"] = dry_run ? plan->entries.size() : written.size();
    result["matches"] = plan->matches;
    result["dry_run"] = dry_run;
    result["entries"] = json::array();
    for (const auto& er : plan->entries) {
        // After a real run this is the name with the replacement done, in a dry run the name as
        // loaded; the changes below carry both texts in either case.
        json line = entry_line(state, er.uid);
        line["changes"] = json::array();
        for (const auto& f : er.fields)
            line["changes"].push_back(
                json{{"field", f.field}, {"before", f.before}, {"after", f.after}, {"count", f.count}});
        result["entries"].push_back(std::move(line));
    }
    std::printf("%s\n", formats::to_json_text(result, false, 2).c_str());
    return 0;
}

}  // namespace tw::cli
