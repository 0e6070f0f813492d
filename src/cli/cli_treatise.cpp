// tomewright-cli treatise: the Treatise tab's analysis of a book, web page,
// text or chat log on the command line. The API key comes from the
// environment variable TOMEWRIGHT_API_KEY only.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/ai/adapters.h"
#include "core/ai/providers.h"
#include "core/documents/document_loader.h"
#include "core/documents/treatise.h"
#include "core/formats/json_text.h"
#include "core/formats/project_file.h"
#include "core/util/utf8.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* TREATISE_USAGE =
    "treatise FILE --into PROJECT --provider NAME --model M [--base-url U]\n"
    "       [--items KEY,KEY,...] [--focus NAME] [--lines A-B]\n"
    "  FILE: EPUB, PDF, DOCX, ODT, HTML, text, Markdown or a JSON/JSONL chat log.\n"
    "  items: character_profile (the default), relationships, locations, story_summary,\n"
    "         chapters, items, vehicles, themes, message_range (uses --lines).\n"
    "  The API key is read from the environment variable TOMEWRIGHT_API_KEY.\n"
    "  Prints {\"items\": [{\"key\", \"entries\", \"error\"}], \"entries\": total}.";

// Ends the run with exit code 2, kept for a command line that cannot be used; fail() gives 1 for
// work that went wrong. Both write to stderr, so standard output holds nothing but the JSON report
// or the help.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "tomewright-cli treatise: %s\nusage: tomewright-cli %s\n", message.c_str(),
                 TREATISE_USAGE);
    return 2;
}

// The message passes through redact_secret because the errors it carries come from loaders and
// savers and may quote text from elsewhere. The key is read from the environment again here, so
// fail() also works before the job is filled in.
int fail(const std::string& message) {
    std::fprintf(stderr, "tomewright-cli treatise: %s\n",
                 tw::ai::redact_secret(message, tw::cli::api_key_from_env()).c_str());
    return 1;
}

// Cuts the list at commas, trims each piece and drops the empty ones; order and repeated keys are
// kept. The loop runs while pos <= size, so the piece after the last comma is taken too: for "a,
// b" (size 4) the first turn takes "a" and sets pos to 2, the second finds no comma, takes "b" and
// sets pos to 5, which ends it. Empty text gives an empty list.
std::vector<std::string> split_items(const std::string& text) {
    std::vector<std::string> keys;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t comma = text.find(',', pos);
        if (comma == std::string::npos) comma = text.size();
        std::string key = tw::trim(std::string_view(text).substr(pos, comma - pos));
        if (!key.empty()) keys.push_back(std::move(key));
        pos = comma + 1;
    }
    return keys;
}

// Checks the whole command line first, then the key, then reads the document and the project, and
// only then runs the job. Mistakes in the arguments therefore end with 2 before a file is opened
// or a request is made.
int cmd_treatise(const std::vector<std::string>& args) {
    if (tw::cli::wants_help(args))
        return tw::cli::show_help(std::string("Usage: tomewright-cli ") + TREATISE_USAGE);
    fs::path file, project;
    std::string provider, model, base_url, items = "character_profile", focus, lines;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!tw::cli::is_option(a)) {
            if (!file.empty()) return usage_error("one FILE only");
            file = a;
            continue;
        }
        if (a == "--api-key" || a == "--key")
            return usage_error("the API key is read from TOMEWRIGHT_API_KEY, not from the command line");
        static const char* const KNOWN[] = {"--into",  "--provider", "--model", "--base-url",
                                            "--items", "--focus",    "--lines"};
        if (std::find(std::begin(KNOWN), std::end(KNOWN), a) == std::end(KNOWN))
            return usage_error("unknown option " + a);
        // The next argument is taken as the value whatever it looks like, and ++i keeps the loop
        // from reading it again as FILE. When an option is repeated, the last value wins.
        if (i + 1 >= args.size()) return usage_error("missing value for " + a);
        const std::string& v = args[++i];
        if (a == "--into") project = v;
        else if (a == "--provider") provider = v;
        else if (a == "--model") model = v;
        else if (a == "--base-url") base_url = v;
        else if (a == "--items") items = v;
        else if (a == "--focus") focus = v;
        else lines = v;
    }
    if (file.empty()) return usage_error("FILE is required");
    if (project.empty()) return usage_error("--into is required");
    auto settings = tw::cli::ai_settings(provider, model, base_url);
    if (!settings) return usage_error(settings.error());
    const std::vector<std::string> keys = split_items(items);
    if (keys.empty()) return usage_error("--items names no extraction item");
    for (const auto& k : keys)
        if (!tw::find_treatise_item(k)) return usage_error("unknown extraction item: " + k);
    // Both ends stay empty when --lines is absent, and are handed to treatise_section in that
    // form.
    std::pair<std::string, std::string> range;
    if (!lines.empty()) {
        auto r = tw::parse_line_range(lines);
        if (!r) return usage_error("--lines takes A-B, e.g. 3-5");
        range = *r;
    }
    if (tw::cli::api_key_from_env().empty()) return fail("no API key: set TOMEWRIGHT_API_KEY");

    auto doc = tw::load_document(file);
    if (!doc) return fail("cannot read " + file.string() + ": " + doc.error());
    if (tw::trim(doc->text).empty()) return fail(file.string() + " was empty or unreadable");

    tw::ProjectData data;
    // The stamp is taken before the project is loaded and goes to save_project_file at the end.
    // Taken after the load, it could describe a newer file than the one held in data.
    const tw::FileStamp read = tw::file_stamp(project);
    std::error_code ec;
    // A project that does not exist is no error: data stays empty and the save creates the file.
    if (fs::exists(project, ec)) {
        auto loaded = tw::load_project_file(project);
        if (!loaded) return fail("cannot open project " + project.string() + ": " + loaded.error());
        data = std::move(*loaded);
        tw::cli::warn_replaced(project, data.replaced_bytes);
    }

    tw::TreatiseJob job;
    job.item_keys = keys;
    job.target = tw::treatise_target(focus);
    job.material = tw::treatise_material(doc->text, doc->messages);
    job.section = tw::treatise_section(doc->text, range.first, range.second);
    job.api_format = settings->api_format();
    job.api_key = settings->api_key;
    job.model = settings->model;
    job.base_url = settings->effective_base_url();

    tw::json report_items = tw::json::array();
    std::size_t total = 0;
    bool failed = false;
    // The result comes by value so that its entries can be moved into the project. An item that
    // fails only marks its row and sets failed; the entries of the other items are still kept and
    // saved.
    tw::run_treatise(job, [&](tw::TreatiseItemResult r) {
        tw::json row = {{"key", r.key}, {"entries", r.entries.size()}, {"error", nullptr}};
        if (r.error) {
            row["error"] = tw::ai::redact_secret(*r.error, job.api_key);
            failed = true;
        }
        for (auto& e : r.entries) tw::add_entry(data.entries, data.next_uid, std::move(e));
        // Moving the entries out leaves the vector's length unchanged, so size() still counts them
        // here.
        total += r.entries.size();
        report_items.push_back(std::move(row));
    });
    // Without new entries the project is not written, so a run that yields nothing neither creates
    // nor touches the file. A failed save returns before the report is printed.
    if (total > 0) {
        auto saved = tw::save_project_file(project, data, read);
        if (!saved) return fail("cannot save project " + project.string() + ": " + saved.error());
    }
    const tw::json out = {{"items", report_items}, {"entries", total}};
    std::printf("%s\n", tw::formats::to_json_text(out, false, 2).c_str());
    // One failed item is enough for exit code 1, even though the report was printed and the other
    // entries were saved.
    return failed ? 1 : 0;
}

tw::cli::CommandRegistrar reg_treatise(
    {"treatise", "extract entries from a book or chat log with the AI (treatise --help)", &cmd_treatise});

}  // namespace
