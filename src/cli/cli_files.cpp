// tomewright-cli commands over project files, lorebook import and export.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/editor/existing_entries.h"
#include "core/formats/export_archive.h"
#include "core/formats/export_schemas.h"
#include "core/formats/export_writers.h"
#include "core/formats/import_csv.h"
#include "core/formats/import_lorebook.h"
#include "core/formats/json_text.h"
#include "core/formats/project_file.h"
#include "core/formats/project_state.h"
#include "core/util/clock.h"
#include "core/util/invalid_utf8.h"
#include "core/util/utf8.h"

namespace fs = std::filesystem;

namespace {

// Decides in cmd_import which reader a file gets. The extension is lowercased first, so
// `Table.CSV` counts as well.
bool is_csv(const fs::path& p) {
    std::string ext = tw::utf8_lower(p.extension().string());
    return ext == ".csv";
}

constexpr const char* IMPORT_USAGE =
    "import FILE... --into PROJECT [--on-existing skip|update|add]\n"
    "  entries already in the project (the same name and keys, or the same content):\n"
    "  skip them (the default), update the changed ones, or add them all";
constexpr const char* EXPORT_USAGE =
    "export IN --schema S --format F -o OUT [--no-archive]\n"
    "  schemas: SillyTavern V2, NovelAI, Oobabooga, AgnAI, Plain JSON\n"
    "  formats: JSON, CSV, Markdown, YAML, HTML";
constexpr const char* PROJECT_USAGE = "project info PROJECT";

int help(const char* usage) { return tw::cli::show_help(std::string("Usage: tomewright-cli ") + usage); }

// The prefix test looks at the start of the word only. A bare `--` is too short to count and, like
// words with a single dash, is left to the caller as an ordinary argument.
bool is_long_option(const std::string& arg) { return arg.size() > 2 && arg.rfind("--", 0) == 0; }

// An option the command does not know: named on standard error.
int unknown_option(const char* command, const std::string& option, const char* usage) {
    std::fprintf(stderr, "tomewright-cli %s: unknown option %s\nusage: tomewright-cli %s\n", command,
                 option.c_str(), usage);
    return 2;
}

// Holds one lock over the whole round of load, merge and save. The inputs are joined into state
// one after another and the project is written once at the end, so a failed input does not undo
// the others. Returns 2 for wrong arguments, and 1 if the project or any input failed or nothing
// was imported.
int cmd_import(const std::vector<std::string>& args) {
    if (tw::cli::wants_help(args)) return help(IMPORT_USAGE);
    std::vector<fs::path> inputs;
    fs::path project;
    tw::OnExisting on_existing = tw::OnExisting::Skip;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Matches only with a word after it; a trailing --into falls through and is reported as an
        // unknown option.
        if (args[i] == "--into" && i + 1 < args.size()) {
            project = args[++i];
        } else if (args[i] == "--on-existing" && i + 1 < args.size()) {
            const auto choice = tw::on_existing_from_name(args[++i]);
            if (!choice) {
                std::fprintf(stderr,
                             "tomewright-cli import: --on-existing takes skip, update or add, not %s\n",
                             args[i].c_str());
                return 2;
            }
            on_existing = *choice;
        } else if (is_long_option(args[i])) {
            return unknown_option("import", args[i], IMPORT_USAGE);
        } else {
            inputs.emplace_back(args[i]);
        }
    }
    if (inputs.empty() || project.empty()) {
        std::fprintf(stderr, "usage: tomewright-cli %s\n", IMPORT_USAGE);
        return 2;
    }
    // Held from reading the project to writing it, so that imports run at
    // the same time into one project follow each other and none is lost.
    auto lock = tw::lock_beside(project);
    if (!lock) {
        std::fprintf(stderr, "Cannot save project %s: %s\n", project.c_str(), lock.error().c_str());
        return 1;
    }
    tw::ProjectData data;
    // Taken before the load and handed to the save at the end. Taken after it, the stamp could
    // describe a file written in between, newer than the entries held here.
    const tw::FileStamp read = tw::file_stamp(project);
    std::error_code ec;
    // A project that does not exist yet is no error: data stays an empty ProjectData and the save
    // creates the file. The error_code form keeps exists from throwing.
    if (fs::exists(project, ec)) {
        auto loaded = tw::load_project_file(project);
        if (!loaded) {
            std::fprintf(stderr, "Cannot open project %s: %s\n", project.c_str(), loaded.error().c_str());
            return 1;
        }
        data = std::move(*loaded);
        tw::cli::warn_replaced(project, data.replaced_bytes);
    }
    // Turns to 1 at the first failed input and stays there, while the loop goes on with the
    // remaining files.
    int status = 0;
    std::size_t total_added = 0, total_skipped = 0;
    tw::LorebookState state = tw::state_from_project(data);
    for (const auto& in : inputs) {
        std::size_t added = 0;
        std::string error;
        // Read into a book of its own, then joined with the entries already
        // there as --on-existing says.
        tw::Lorebook fresh;
        // A copy, so handing it to the readers does not move state.next_uid. The state itself
        // changes in apply_import_merge alone.
        tw::Uid next = state.next_uid;
        if (is_csv(in)) {
            // The CSV result carries its error beside the count of replaced bytes, so rows read
            // before the error can already be in fresh. They are merged below like any others.
            auto r = tw::import_csv_file(in, fresh, next);
            error = r.error;
            tw::cli::warn_replaced(in, r.replaced_bytes);
        } else {
            // Here there are two ways to fail: no result at all, or a file that was read but has
            // no known lorebook shape.
            auto r = tw::import_lorebook_file(in, fresh, next);
            if (!r) error = r.error();
            else if (r->shape == tw::LorebookShape::Unrecognised) error = "Unrecognized lorebook format";
            if (r) tw::cli::warn_replaced(in, r->replaced_bytes);
        }
        // Compared with state as it is now, with the earlier inputs already in it: an entry found
        // in two of the given files is new in the first and existing in the second. The plan has
        // to be made before fresh is moved away in the next call.
        const tw::MergePlan plan = tw::plan_import_merge(state.entries, fresh);
        const tw::MergeOutcome merged =
            tw::apply_import_merge(state, std::move(fresh), plan, on_existing, tw::iso_now());
        added = merged.added;
        // Counts updates too, because this total decides whether the project is saved. With 3
        // added, 2 updated and 4 skipped it grows by 5 and total_skipped by 4, while the line
        // printed for the file says 3 entries.
        total_added += added + merged.updated;
        total_skipped += merged.skipped;
        if (error.empty()) {
            std::printf("%s: %zu entries", in.string().c_str(), added);
            if (plan.existing > 0)
                std::printf(" (%s: %zu updated, %zu skipped)", tw::merge_counts_text(plan).c_str(),
                            merged.updated, merged.skipped);
            std::printf("\n");
        } else {
            // Entries that came in before the error stay in state and are saved with the rest, so
            // the message gives their number.
            if (added > 0)
                std::fprintf(stderr, "%s: %s (%zu entries added before the error)\n", in.string().c_str(),
                             error.c_str(), added);
            else std::fprintf(stderr, "%s: %s\n", in.string().c_str(), error.c_str());
            status = 1;
        }
    }
    // Asks for status 0 as well: if one input was all duplicates and another failed, the next case
    // is taken and the command returns 1.
    if (total_added == 0 && total_skipped > 0 && status == 0) {
        // Everything read is there already: nothing to write, and no failure.
        std::printf("Nothing new: every entry is already in %s\n", project.c_str());
        return 0;
    }
    if (total_added == 0) {
        // Nothing to keep: a new project is not created and an existing one
        // stays untouched.
        std::fprintf(stderr, "❌ Nothing imported; %s not written\n", project.c_str());
        return 1;
    }
    // Passes the lock already held, as a pointer to the one inside the result, which stays owned
    // here until the function returns.
    auto saved = tw::save_project_file(project, tw::project_from_state(state), read, &*lock);
    if (!saved) {
        std::fprintf(stderr, "Cannot save project %s: %s\n", project.c_str(), saved.error().c_str());
        return 1;
    }
    // Can be 1 although the project was saved, when at least one input failed.
    return status;
}

// The schema shapes the document and the format decides how it is written, so every pair of the
// two takes the same path through build_export_data and write_export_file. Both names have
// defaults; the input and -o have to be given.
int cmd_export(const std::vector<std::string>& args) {
    fs::path in, out;
    std::string schema_text = "SillyTavern V2", format_text = "JSON";
    bool archive = true;
    if (tw::cli::wants_help(args)) return help(EXPORT_USAGE);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--schema" && i + 1 < args.size()) schema_text = args[++i];
        else if (args[i] == "--format" && i + 1 < args.size()) format_text = args[++i];
        else if (args[i] == "-o" && i + 1 < args.size()) out = args[++i];
        else if (args[i] == "--no-archive") archive = false;
        else if (is_long_option(args[i]) && args[i] != "--schema" && args[i] != "--format")
            return unknown_option("export", args[i], EXPORT_USAGE);
        else in = args[i];
    }
    // An unknown name gives an empty result, tested below together with the paths, so all four
    // mistakes end in the usage text and status 2 before any file is read.
    const auto schema = tw::schema_from_name(schema_text);
    const auto format = tw::format_from_name(format_text);
    if (in.empty() || out.empty() || !schema || !format) {
        std::fprintf(stderr, "usage: tomewright-cli %s\n", EXPORT_USAGE);
        return 2;
    }
    auto data = tw::cli::load_any(in);
    if (!data) {
        std::fprintf(stderr, "Cannot read %s: %s\n", in.c_str(), data.error().c_str());
        return 1;
    }
    tw::cli::warn_replaced(in, data->replaced_bytes);
    // Stops before the output is opened, so a file already at that path is not replaced by an
    // empty export.
    if (data->entries.empty()) {
        std::fprintf(stderr, "⚠ No entries to export\n");
        return 1;
    }
    const tw::json doc = tw::build_export_data(data->entries, *schema);
    auto written = tw::write_export_file(out, doc, *format, tw::ExportMeta{});
    if (!written) {
        std::fprintf(stderr, "❌ Export failed: %s\n", written.error().c_str());
        return 1;
    }
    // A failed archive never fails the export, but is said.
    if (archive) {
        // Has to follow the write, since it is given the path of the finished file.
        if (auto archived = tw::auto_archive(out); !archived)
            std::fprintf(stderr, "⚠ Archive failed: %s\n", archived.error().c_str());
    }
    std::printf("💾 Exported %zu entries as %s → %s\n", data->entries.size(), format_text.c_str(),
                out.filename().c_str());
    return 0;
}

int cmd_project(const std::vector<std::string>& args) {
    if (tw::cli::wants_help(args)) return help(PROJECT_USAGE);
    for (const auto& a : args)
        if (is_long_option(a)) return unknown_option("project", a, PROJECT_USAGE);
    if (args.size() != 2 || args[0] != "info") {
        std::fprintf(stderr, "usage: tomewright-cli %s\n", PROJECT_USAGE);
        return 2;
    }
    // Uses the project reader directly instead of load_any, which for a lorebook would leave the
    // trash and the histories at their defaults.
    auto data = tw::load_project_file(args[1]);
    if (!data) {
        std::fprintf(stderr, "Cannot open project %s: %s\n", args[1].c_str(), data.error().c_str());
        return 1;
    }
    tw::cli::warn_replaced(args[1], data->replaced_bytes);
    std::size_t versions = 0;
    // Sums the versions over all entries; a history that is not an array adds 0. Lists of 2 and 4
    // versions and one non-array give 3 histories and 6 versions.
    for (const auto& [uid, list] : data->entry_history) versions += list.is_array() ? list.size() : 0;
    tw::json info = tw::json::object();
    info["entries"] = data->entries.size();
    info["next_uid"] = data->next_uid;
    info["trash"] = data->trash_bin.size();
    info["histories"] = data->entry_history.size();
    info["history_versions"] = versions;
    std::printf("%s\n", tw::formats::to_json_text(info, false, 2).c_str());
    return 0;
}

// The registrars are objects at namespace scope, so their constructors take the name, summary and
// function without a call from any code here.
tw::cli::CommandRegistrar reg_import({"import", "add lorebooks, character cards and CSV tables to a project",
                                      &cmd_import});
tw::cli::CommandRegistrar reg_export({"export", "export a project or lorebook in a schema and format",
                                      &cmd_export});
tw::cli::CommandRegistrar reg_project({"project", "project info PROJECT: counts as JSON", &cmd_project});

}  // namespace

namespace tw::cli {

// The common way in for commands that only read: a .twproj goes to the project reader, anything
// else is read as a lorebook. From a lorebook only the entries, next_uid and the count of replaced
// bytes are filled in. The extension is compared with its case.
tw::Result<tw::ProjectData> load_any(const fs::path& path) {
    if (path.extension() == ".twproj") return tw::load_project_file(path);
    tw::ProjectData data;
    auto r = tw::import_lorebook_file(path, data.entries, data.next_uid);
    if (!r) return tw::make_error(r.error());
    // The reader reports an unknown shape as a success, so it is turned into an error here;
    // callers then have a single failure to test.
    if (r->shape == tw::LorebookShape::Unrecognised) return tw::make_error("Unrecognized lorebook format");
    data.replaced_bytes = r->replaced_bytes;
    return data;
}

// Prints nothing for 0, so callers pass the count on without a test of their own. The warning
// names the file without its folder and goes to standard error, apart from any JSON.
void warn_replaced(const fs::path& file, std::size_t replaced) {
    if (replaced > 0)
        std::fprintf(stderr, "%s\n", tw::invalid_utf8_warning(file.filename().string(), replaced).c_str());
}

}  // namespace tw::cli
