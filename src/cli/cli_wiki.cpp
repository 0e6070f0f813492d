// tomewright-cli wiki: the crawler library from the command line.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "core/crawler/crawl_engine.h"
#include "core/crawler/crawl_entries.h"
#include "core/crawler/discovery.h"
#include "core/crawler/html_clean.h"
#include "core/crawler/http_access.h"
#include "core/crawler/page_fetch.h"
#include "core/crawler/text_utils.h"
#include "core/formats/project_file.h"
#include "core/formats/project_state.h"
#include "core/util/clock.h"
#include "core/util/json_io.h"
#include "core/util/result.h"
#include "core/util/utf8.h"

namespace {

using namespace tw::crawler;
using tw::json;

// 256 MiB, that is 268,435,456 bytes. Input of exactly this size is still accepted.
constexpr std::size_t MAX_STDIN = 256u * 1024 * 1024;

// One sub-command: its usage (after "tomewright-cli wiki "), and the options
// it takes with a value and without one.
struct Sub {
    const char* name;
    const char* usage;
    std::vector<std::string> valued;
    std::vector<std::string> flags;
};

// The table is what parse_args and help_for go by: an option not listed for its command is
// refused. A new command needs a row here, a line in USAGE and a branch in cmd_wiki. The kinds of
// "text" are rows of their own, named with the space, because each takes different options.
const std::vector<Sub>& subs() {
    static const std::vector<Sub> table = {
        {"site-type", "site-type URL", {}, {}},
        {"fetch", "fetch URL [--delay S] [--metadata]", {"--delay"}, {"--metadata"}},
        {"clean-html", "clean-html            (markup on standard input)", {}, {}},
        {"infobox", "infobox               (markup on standard input)", {}, {}},
        {"link-status", "link-status URL", {}, {}},
        {"classify", "classify TITLE [--source S]", {"--source"}, {}},
        {"discover",
         "discover URL [--depth N] [--max-pages N] [--base ROOT]",
         {"--depth", "--max-pages", "--base"},
         {}},
        {"crawl",
         "crawl --base ROOT [--delay S] [--workers N] [--into PROJECT [--on-existing skip|update|add]] "
         "TITLE...",
         {"--base", "--delay", "--workers", "--into", "--on-existing"},
         {}},
        {"text glossary", "text glossary         (text on standard input)", {}, {}},
        {"text structure", "text structure        (text on standard input)", {}, {}},
        {"text keys", "text keys --title T [--max N] (text on standard input)", {"--title", "--max"}, {}},
        {"text describe", "text describe [--max N]       (text on standard input)", {"--max"}, {}},
    };
    return table;
}

// The pointer leads into the static table and so stays valid for the whole run. "text" without a
// kind has no row and gives null.
const Sub* find_sub(const std::string& name) {
    for (const Sub& s : subs())
        if (name == s.name) return &s;
    return nullptr;
}

const char* USAGE =
    "Usage: tomewright-cli wiki <command> ...\n"
    "  site-type URL\n"
    "  fetch URL [--delay S] [--metadata]\n"
    "  clean-html            (markup on standard input)\n"
    "  infobox               (markup on standard input)\n"
    "  link-status URL\n"
    "  classify TITLE [--source S]\n"
    "  discover URL [--depth N] [--max-pages N] [--base ROOT]\n"
    "  crawl --base ROOT [--delay S] [--workers N] [--into PROJECT [--on-existing skip|update|add]] "
    "TITLE...\n"
    "  text glossary|structure       (text on standard input)\n"
    "  text keys --title T [--max N] (text on standard input)\n"
    "  text describe [--max N]       (text on standard input)\n";

const char* TEXT_USAGE =
    "Usage: tomewright-cli wiki text <kind> ...   (text on standard input)\n"
    "  text glossary\n"
    "  text structure\n"
    "  text keys --title T [--max N]\n"
    "  text describe [--max N]\n";

int usage() {
    std::fputs(USAGE, stderr);
    return 2;
}

// The answer to --help for `tomewright-cli wiki args...`.
int help_for(const std::vector<std::string>& args) {
    std::string name = args.empty() ? std::string() : args[0];
    if (name == "text") {
        if (args.size() < 2 || tw::cli::is_option(args[1])) return tw::cli::show_help(TEXT_USAGE);
        name += " " + args[1];
    }
    // A known command gets its own usage line. No name, or an option in its place, as in "wiki
    // --help", gets the full list with exit code 0; an unknown name gets the list on stderr with
    // exit code 2.
    if (const Sub* sub = find_sub(name))
        return tw::cli::show_help(std::string("Usage: tomewright-cli wiki ") + sub->usage);
    if (name.empty() || tw::cli::is_option(name)) return tw::cli::show_help(USAGE);
    std::fprintf(stderr, "wiki: unknown command '%s'\n", name.c_str());
    return usage();
}

// Reads standard input in blocks of 64 KiB until it ends. The size is checked after each block, so
// at most one block beyond the limit is held in memory. On none the reason has already been
// printed, and callers just return 1.
std::optional<std::string> read_stdin() {
    std::string data;
    char buf[65536];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, stdin)) > 0) {
        data.append(buf, got);
        if (data.size() > MAX_STDIN) {
            std::fprintf(stderr, "wiki: input larger than %zu bytes\n", MAX_STDIN);
            return std::nullopt;
        }
    }
    return tw::make_valid_utf8(data);
}

void print_json(const json& j) {
    std::string s = tw::dump_utf8_json(j, 2);
    std::printf("%s\n", s.c_str());
}

void print_text(const std::string& s) { std::printf("%s\n", s.c_str()); }

// Splits options (--name value, --flag) from positional arguments.
struct Args {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;

    // Gives the first value when an option is repeated: with "--delay 1 --delay 2" it is "1".
    // Flags are stored with an empty value, which is why has() can ask through get().
    std::optional<std::string> get(const std::string& name) const {
        for (const auto& [k, v] : options)
            if (k == name) return v;
        return std::nullopt;
    }
    bool has(const std::string& name) const { return get(name).has_value(); }
};

// Options of `sub` may come anywhere among the arguments; any other option
// is refused. The error names every refused option, one line each.
tw::Result<Args> parse_args(const std::vector<std::string>& args, std::size_t from, const Sub* sub) {
    Args out;
    std::string refused;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only arguments that begin with two dashes and go on after them count as options here. A
        // lone "--" and words such as "-x" are positional, so a page title may begin with one
        // dash.
        if (a.rfind("--", 0) == 0 && a.size() > 2) {
            const auto known = [&a](const std::vector<std::string>& names) {
                return std::find(names.begin(), names.end(), a) != names.end();
            };
            if (!sub || !(known(sub->valued) || known(sub->flags))) {
                refused += "wiki: unknown option " + a + "\n";
            } else if (known(sub->flags)) {
                out.options.emplace_back(a, "");
            } else if (i + 1 < args.size()) {
                // The value is taken even when it begins with dashes, and the index moves past it
                // so that it does not end up among the positional arguments.
                out.options.emplace_back(a, args[++i]);
            } else {
                refused += "wiki: " + a + " needs a value\n";
            }
        } else {
            out.positional.push_back(a);
        }
    }
    if (!refused.empty()) return tw::make_error(std::move(refused));
    return out;
}

// An option's number, `fallback` when the option is absent, none when its
// value is not a number (a delay must also lie within 0 to 3600 seconds).
std::optional<double> to_double(const std::optional<std::string>& s, double fallback) {
    if (!s) return fallback;
    const auto v = tw::cli::parse_double(*s);
    // The range is written as a negated "inside" test because parse_double accepts "nan": each
    // comparison with NaN is false, so the negation refuses it, whereas "*v < 0 || *v > 3600"
    // would let it through.
    if (!v || !(*v >= 0 && *v <= 3600)) return std::nullopt;
    return v;
}

// Like to_double, but without a range: callers check the bounds themselves, as these differ from
// option to option.
std::optional<int> to_int(const std::optional<std::string>& s, int fallback) {
    if (!s) return fallback;
    return tw::cli::parse_int(*s);
}

// Progress goes to stderr so that the JSON on standard output can be piped into another program.
EngineCallbacks stderr_callbacks() {
    EngineCallbacks cb;
    cb.log = [](const std::string& level, const std::string& message) {
        std::fprintf(stderr, "[%s] %s\n", level.c_str(), message.c_str());
    };
    return cb;
}

// The kind is still the first positional argument, because cmd_wiki parses from the word after
// "text". The input is read before --max is looked at, so a bad number is reported only once
// standard input has ended.
int cmd_text(const Args& a) {
    if (a.positional.size() != 1) return usage();
    const std::string& what = a.positional[0];
    const auto input = read_stdin();
    if (!input) return 1;
    if (what == "glossary") {
        json out = json::array();
        for (const auto& t : extract_glossary_terms(*input))
            out.push_back(json{{"term", t.term}, {"definition", t.definition}});
        print_json(out);
    } else if (what == "structure") {
        json out = json::object();
        for (const auto& [type, pos] : detect_article_structure(*input)) out[type] = pos;
        print_json(out);
    } else if (what == "keys") {
        const auto max = to_int(a.get("--max"), 10);
        // The negative check has to come before the cast to size_t, which would turn -1 into the
        // largest possible count.
        if (!max || *max < 0) return usage();
        print_json(
            smart_key_generation(a.get("--title").value_or(""), *input, static_cast<std::size_t>(*max)));
    } else if (what == "describe") {
        const auto max = to_int(a.get("--max"), 500);
        if (!max || *max < 0) return usage();
        print_text(summarize_description_safe(*input, static_cast<std::size_t>(*max)));
    } else {
        return usage();
    }
    return 0;
}

// Set by SIGINT while a crawl into a project runs.
std::atomic<bool> g_interrupted{false};
// A signal handler may touch an atomic only if it is lock-free; one built on a lock could deadlock
// when the signal arrives while the lock is held.
static_assert(std::atomic<bool>::is_always_lock_free);

void on_sigint(int) { g_interrupted.store(true); }

// Crawls the pages into the project as the Discover tab does (the crawl
// filters at their defaults). Each failed page is told on stderr with its
// reason; failures alone do not change the exit. Ctrl+C stops the crawl like
// the Stop button: the entries built so far are saved and the summary is
// printed.
int crawl_into(CrawlRequest req, const std::string& project_arg, tw::OnExisting on_existing) {
    const std::filesystem::path project = project_arg;
    tw::ProjectData data;
    // Taken before the load, as the save at the end is given this stamp together with data that
    // was read afterwards.
    const tw::FileStamp read = tw::file_stamp(project);
    std::error_code ec;
    if (std::filesystem::exists(project, ec)) {
        auto loaded = tw::load_project_file(project);
        if (!loaded) {
            std::fprintf(stderr, "Cannot open project %s: %s\n", project.c_str(), loaded.error().c_str());
            return 1;
        }
        data = std::move(*loaded);
        tw::cli::warn_replaced(project, data.replaced_bytes);
    }
    const CrawlFilters filters;
    int dropped = 0;
    // The title filters run before the comparison with the project, so a dropped page counts as
    // dropped even if it was crawled before. dropped is filled here and becomes the starting value
    // of summary.skipped.
    req.pages = pages_passing_title_filters(req.pages, filters, dropped);
    // Pages crawled into the project before (by their address): skipped,
    // crawled again to update their entries, or added again.
    tw::LorebookState state = tw::state_from_project(data);
    RecrawlUpdates updates;
    const std::size_t skipped = sort_out_recrawled(
        req.pages, already_crawled(state.entries, req.wiki_root, req.pages), on_existing, updates);
    if (skipped > 0) std::fprintf(stderr, "%zu pages already in the project: skipped\n", skipped);

    CancelToken cancel;
    // The flag is cleared before the handler is installed, so an interrupt from an earlier crawl
    // cannot stop this one, and one that arrives just after the installation is not wiped out.
    g_interrupted = false;
    auto* previous = std::signal(SIGINT, on_sigint);
    std::vector<CrawledPage> outcomes;
    // The crawl runs on its own thread so that this one can turn an
    // interrupt into a cancellation (a signal handler may only set a flag).
    std::atomic<bool> finished{false};
    // The thread works on this function's own variables by reference, so it must be joined before
    // any of them goes out of scope. outcomes belongs to the thread until the join; this side
    // reads it only afterwards.
    std::thread crawl([&] {
        // The pages are read at ROOT/wiki/TITLE: their site type is the method.
        outcomes = crawl_into_outcomes(req, filters, crawl_extraction_method(req.wiki_root + "/wiki/"),
                                       stderr_callbacks(), cancel);
        finished = true;
    });
    // Looks at the flag every 50 ms. After cancelling, the loop goes on waiting, because the crawl
    // still has to hand over the pages it has. The test of cancelled() makes the message appear
    // once, however often Ctrl+C is pressed.
    while (!finished) {
        if (g_interrupted && !cancel.cancelled()) {
            std::fprintf(stderr, "Stopping: saving the pages crawled so far\n");
            cancel.cancel();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    crawl.join();
    // Puts back the handling of Ctrl+C that was in force before the crawl; from here on an
    // interrupt no longer just sets the flag.
    std::signal(SIGINT, previous);

    CrawlSummary summary;
    summary.skipped = dropped;
    const auto log = [](const std::string& level, const std::string& line) {
        std::fprintf(stderr, "[%s] %s\n", level.c_str(), line.c_str());
    };
    (void)update_recrawled_entries(outcomes, state, updates, summary, tw::iso_now(), log);
    add_crawled_pages(outcomes, state.entries, state.next_uid, summary, log);
    // The entries were changed in state, not in data, so the project has to be built again from
    // state before it is saved and before its entries are counted for the summary.
    data = tw::project_from_state(state);
    // With a crawled count of zero the project file is left as it was, and a new one is not
    // created; the summary is printed all the same.
    if (summary.crawled > 0) {
        auto saved = tw::save_project_file(project, data, read);
        if (!saved) {
            std::fprintf(stderr, "Cannot save project %s: %s\n", project.c_str(), saved.error().c_str());
            return 1;
        }
    }
    print_json(crawl_summary_json(summary, data.entries.size()));
    // 130 is the shell's convention for a program ended by SIGINT: 128 plus signal number 2. It is
    // returned even though the pages were saved.
    return cancel.cancelled() ? 130 : 0;
}

// Looks the command up, lets parse_args sort the arguments by its row, then goes to the branch
// that matches. Each branch also tests the number of positional arguments, so a known command with
// too many or too few falls through to usage() at the end and gives 2.
int cmd_wiki(const std::vector<std::string>& args) {
    if (args.empty()) return usage();
    // Help is answered before the options are parsed, so it works even beside an option that would
    // be refused.
    if (tw::cli::wants_help(args)) return help_for(args);
    const std::string& sub = args[0];
    // "text" takes its kind as the first argument after it.
    const Sub* command = find_sub(sub == "text" && args.size() > 1 ? sub + " " + args[1] : sub);
    if (!command) {
        if (tw::cli::is_option(sub)) std::fprintf(stderr, "wiki: unknown option %s\n", sub.c_str());
        return usage();
    }
    // Parsing starts after the command word only. For "text keys --title T" the positional list is
    // therefore "keys", which cmd_text relies on.
    const auto parsed = parse_args(args, 1, command);
    if (!parsed) {
        std::fputs(parsed.error().c_str(), stderr);
        return 2;
    }
    const Args& a = *parsed;

    if (sub == "site-type" && a.positional.size() == 1) {
        print_text(detect_site_type(a.positional[0]));
        return 0;
    }
    if (sub == "fetch" && a.positional.size() == 1) {
        const auto delay = to_double(a.get("--delay"), 0.0);
        if (!delay) return usage();
        if (a.has("--metadata")) {
            const auto record = safe_fetch_with_metadata(a.positional[0], *delay);
            print_json(record ? *record : json(nullptr));
            return record ? 0 : 1;
        }
        // The reason of a failure is said: the page's own request (a
        // redirect loop, a body over the limit, a server that went silent)
        // or a page with nothing usable on it.
        const auto text = safe_crawl(
            "Fetching " + a.positional[0],
            [&]() -> std::optional<tw::Result<std::string>> { return fetch_page(a.positional[0], *delay); });
        // Three layers can fail, and the order of the tests matters: no value at all from
        // safe_crawl, then an error inside the result, and last a page whose text is empty. Each
        // layer may be opened only once the one before it is known to be there, and the choice of
        // the reason below follows the same order.
        if (!text || !*text || (*text)->empty()) {
            const std::string why = !text    ? "the reader failed (see the log)"
                                    : !*text ? text->error()
                                             : std::string(NO_PAGE_TEXT);
            std::fprintf(stderr, "wiki: no text obtained: %s\n", why.c_str());
            return 1;
        }
        print_text(**text);
        return 0;
    }
    if (sub == "clean-html" && a.positional.empty()) {
        const auto input = read_stdin();
        if (!input) return 1;
        print_text(clean_html_content(*input));
        return 0;
    }
    if (sub == "infobox" && a.positional.empty()) {
        const auto input = read_stdin();
        if (!input) return 1;
        print_json(extract_infobox(*input));
        return 0;
    }
    if (sub == "link-status" && a.positional.size() == 1) {
        print_text(check_link_status(a.positional[0]));
        return 0;
    }
    if (sub == "classify" && a.positional.size() == 1) {
        print_text(classify_page_category(a.positional[0], a.get("--source").value_or("")));
        return 0;
    }
    if (sub == "discover" && a.positional.size() == 1) {
        const auto depth = to_int(a.get("--depth"), 1);
        const auto max_pages = to_int(a.get("--max-pages"), 100);
        // Depth 0 is allowed, but at least one page must be asked for. A value that is not a
        // number ends here too, as to_int gives none for it.
        if (!depth || !max_pages || *depth < 0 || *max_pages < 1) return usage();
        std::optional<std::string> base = a.get("--base");
        const auto resolved = resolve_discover_address(a.positional[0], base);
        if (!resolved) {
            std::fprintf(stderr, "%s\n", resolved.error().c_str());
            return 1;
        }
        // The address that is used can differ from the one typed, so any note about it goes to
        // stderr and the JSON reports the resolved address.
        if (!resolved->log_line.empty()) std::fprintf(stderr, "%s\n", resolved->log_line.c_str());
        const auto result = run_discovery(resolved->address, *depth, *max_pages, stderr_callbacks());
        if (!result) {
            std::fprintf(stderr, "%s\n", result.error().c_str());
            return 1;
        }
        json pages = json::array();
        for (const auto& p : result->pages)
            pages.push_back(json{{"title", p.title}, {"category", p.category}, {"section", p.section}});
        print_json(json{{"address", resolved->address}, {"method", result->method}, {"pages", pages}});
        return 0;
    }
    if (sub == "crawl" && !a.positional.empty()) {
        const auto base = a.get("--base");
        const auto delay = to_double(a.get("--delay"), DEFAULT_DELAY);
        const auto workers = to_int(a.get("--workers"), 0);
        // --base is required and must be a full URL; --workers goes from 0 to 8. The tests for a
        // missing value stand before those that read it.
        if (!base || !is_full_url(*base) || !delay || !workers || *workers < 0 || *workers > 8)
            return usage();
        CrawlRequest req;
        req.wiki_root = wiki_root(*base);
        req.delay = *delay;
        // Only two or more workers make the crawl parallel. Without --workers the value is 0, so
        // parallel is false and workers is raised to 2; 1 gives the same, and 5 gives a parallel
        // crawl with 5.
        req.parallel = *workers >= 2;
        req.workers = std::max(2, *workers);
        for (const auto& t : a.positional) req.pages.push_back(DiscoveredPage{t, std::nullopt, "", "", true});
        tw::OnExisting on_existing = tw::OnExisting::Skip;
        // The name is checked even without --into, but the choice takes effect only when the pages
        // go into a project.
        if (const auto name = a.get("--on-existing")) {
            const auto choice = tw::on_existing_from_name(*name);
            if (!choice) return usage();
            on_existing = *choice;
        }
        if (const auto into = a.get("--into")) return crawl_into(req, *into, on_existing);
        const auto results = run_crawl(req, stderr_callbacks());
        // Without --into each page becomes one line of JSON; the indent of -1 keeps it on a single
        // line, so output can be read line by line. A page without text, or with empty text, has
        // null there, and the exit code stays 0.
        for (const auto& r : results) {
            json line = {{"title", r.page.title},
                         {"text", r.text && !r.text->empty() ? json(*r.text) : json(nullptr)}};
            std::printf("%s\n", tw::dump_utf8_json(line, -1).c_str());
        }
        return 0;
    }
    if (sub == "text") return cmd_text(a);
    return usage();
}

tw::cli::CommandRegistrar reg_wiki({"wiki", "wiki and fiction-site crawler tools", &cmd_wiki});

}  // namespace
