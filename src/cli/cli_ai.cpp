// tomewright-cli ai ask | summarize | summarize-all: AI requests through the
// same core functions the application uses. The API key is read from the
// environment variable TOMEWRIGHT_API_KEY only, never from the command line.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/ai/adapters.h"
#include "core/ai/providers.h"
#include "core/ai/summarize.h"
#include "core/editor/ai_assist.h"
#include "core/formats/project_file.h"
#include "core/formats/project_state.h"
#include "core/helpers/tokens.h"
#include "core/util/clock.h"
#include "core/util/fs.h"
#include "core/util/json_io.h"
#include "core/util/result.h"
#include "core/util/utf8.h"

namespace {

const std::string ASK_LINE =
    "tomewright-cli ai ask --provider NAME --model M [--base-url U] [--max-tokens N]\n"
    "                        [--timeout S] PROMPT\n";
const std::string SUMMARIZE_LINE =
    "tomewright-cli ai summarize --provider NAME --model M [--base-url U] --title T\n"
    "                        [--tone V] [--detail N] [--perspective P] [--custom-prompt FILE]\n"
    "                        [--max-tokens N] [--timeout S]  < source.txt\n";
const std::string SUMMARIZE_ALL_LINE =
    "tomewright-cli ai summarize-all PROJECT --provider NAME --model M [--base-url U]\n"
    "                        [--parallel N] [--call-cap N] [--tone V] [--detail N]\n"
    "                        [--perspective P] [--max-tokens N] [--timeout S]\n"
    "  rewrites the entries not yet rewritten by the AI, N requests at once (1 to 8),\n"
    "  saves the project and prints {\"done\": N, \"failed\": N, \"seconds\": S}\n";
const std::string NOTES =
    "NAME is a provider as listed in the settings panel (e.g. \"OpenAI\").\n"
    "The API key is read from the environment variable TOMEWRIGHT_API_KEY.\n";
const std::string USAGE = "Usage: tomewright-cli ai ask|summarize|summarize-all ...\n  " + ASK_LINE + "  " +
                          SUMMARIZE_LINE + "  " + SUMMARIZE_ALL_LINE + NOTES;

struct Args {
    std::string provider, model, base_url, title, tone = "Neutral", perspective = "In-World";
    tw::Settings settings;  // provider, model, address and key, checked
    std::optional<std::string> custom_prompt_file;
    int max_tokens = 2048;
    int detail = 3;
    double timeout = 120.0;
    std::optional<int> parallel;  // summarize-all only
    std::optional<int> call_cap;  // summarize-all only
    std::vector<std::string> positional;
};

int fail(const std::string& message) {
    // Errors never repeat the key, even when a server echoed it back.
    std::fprintf(stderr, "tomewright-cli ai: %s\n",
                 tw::ai::redact_secret(message, tw::cli::api_key_from_env()).c_str());
    return 1;
}

// The options and arguments, or the error text to show.
tw::Result<Args> parse_args(const std::vector<std::string>& args) {
    using tw::make_error;
    Args a;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& opt = args[i];
        if (opt.size() < 2 || opt.compare(0, 2, "--") != 0 || opt == "--") {
            if (opt == "--") {
                a.positional.insert(a.positional.end(), args.begin() + i + 1, args.end());
                break;
            }
            a.positional.push_back(opt);
            continue;
        }
        if (opt == "--api-key" || opt == "--key") {
            return make_error("the API key is read from TOMEWRIGHT_API_KEY, not from the command line");
        }
        static const char* const KNOWN_OPTIONS[] = {
            "--provider",      "--model",      "--base-url", "--title",   "--tone",     "--perspective",
            "--custom-prompt", "--max-tokens", "--detail",   "--timeout", "--parallel", "--call-cap"};
        if (std::find(std::begin(KNOWN_OPTIONS), std::end(KNOWN_OPTIONS), opt) == std::end(KNOWN_OPTIONS))
            return make_error("unknown option " + opt);
        if (i + 1 >= args.size()) return make_error("missing value for " + opt);
        const std::string& v = args[++i];
        if (opt == "--provider") a.provider = v;
        else if (opt == "--model") a.model = v;
        else if (opt == "--base-url") a.base_url = v;
        else if (opt == "--title") a.title = v;
        else if (opt == "--tone") a.tone = v;
        else if (opt == "--perspective") a.perspective = v;
        else if (opt == "--custom-prompt") a.custom_prompt_file = v;
        else if (opt == "--max-tokens") {
            const auto n = tw::cli::parse_int(v);
            if (!n || *n <= 0) return make_error("bad --max-tokens: " + v);
            a.max_tokens = *n;
        } else if (opt == "--detail") {
            const auto n = tw::cli::parse_int(v);
            if (!n || *n < 1 || *n > 5) return make_error("bad --detail: " + v);
            a.detail = *n;
        } else if (opt == "--parallel") {
            const auto n = tw::cli::parse_int(v);
            if (!n || *n < tw::BATCH_PARALLEL_MIN || *n > tw::BATCH_PARALLEL_MAX)
                return make_error("bad --parallel (1 to 8): " + v);
            a.parallel = *n;
        } else if (opt == "--call-cap") {
            const auto n = tw::cli::parse_int(v);
            if (!n || *n < 0) return make_error("bad --call-cap: " + v);
            a.call_cap = *n;
        } else if (opt == "--timeout") {
            const auto s = tw::cli::parse_double(v);
            if (!s || !(*s > 0)) return make_error("bad --timeout: " + v);
            a.timeout = *s;
        } else {
            return make_error("unknown option " + opt);
        }
    }
    auto settings = tw::cli::ai_settings(a.provider, a.model, a.base_url);
    if (!settings) return make_error(settings.error());
    a.settings = std::move(settings).value();
    a.settings.voice = a.tone;
    a.settings.detail_level = a.detail;
    a.settings.perspective = a.perspective;
    return a;
}

// The batch's options are refused by the single requests.
std::optional<std::string> batch_option(const Args& a) {
    if (a.parallel) return "--parallel is an option of summarize-all";
    if (a.call_cap) return "--call-cap is an option of summarize-all";
    return std::nullopt;
}

int ai_ask(const std::vector<std::string>& args) {
    const auto parsed = parse_args(args);
    if (!parsed) return fail(parsed.error());
    const Args& a = *parsed;
    if (const auto refused = batch_option(a)) return fail(*refused);
    if (a.positional.empty()) return fail("a PROMPT is required");
    std::string prompt;
    for (std::size_t i = 0; i < a.positional.size(); ++i) {
        if (i) prompt += ' ';
        prompt += a.positional[i];
    }
    tw::ai::AiRequest req;
    req.api_key = a.settings.api_key;
    req.model = a.settings.model;
    req.prompt = tw::make_valid_utf8(prompt);
    req.base_url = a.settings.effective_base_url();
    req.timeout = a.timeout;
    req.max_tokens = a.max_tokens;
    const auto answer = tw::ai::call_with_format(a.settings.api_format(), req);
    if (!answer) return fail(answer.error());
    std::string text = tw::ai::redact_secret(answer->text, req.api_key);
    if (text.empty() || text.back() != '\n') text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

int ai_summarize(const std::vector<std::string>& args) {
    const auto parsed = parse_args(args);
    if (!parsed) return fail(parsed.error());
    const Args& a = *parsed;
    if (const auto refused = batch_option(a)) return fail(*refused);
    if (!a.positional.empty()) return fail("unexpected argument: " + a.positional[0]);
    if (a.title.empty()) return fail("--title is required");

    // The options an editor action would send, from the same settings.
    tw::ai::SummarizeOptions o = a.settings.editor_ai_settings().options;
    if (a.custom_prompt_file) {
        auto text = tw::read_file(*a.custom_prompt_file);
        if (!text) return fail("cannot read " + *a.custom_prompt_file + ": " + text.error());
        o.custom_prompt = tw::make_valid_utf8(text.value());
    }
    std::string source((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());

    o.title = a.title;
    o.content = tw::make_valid_utf8(source);
    o.timeout = a.timeout;
    o.max_tokens = a.max_tokens;
    const auto result = tw::ai::summarize_content(o);
    if (!result) return fail(result.error());

    tw::json out = tw::json::object();
    out["content"] = tw::ai::redact_secret(result->content, o.api_key);
    tw::json keys = tw::json::array();
    for (const auto& k : result->keys) keys.push_back(tw::ai::redact_secret(k, o.api_key));
    out["keys"] = keys;
    out["usage"] = result->usage.to_json();
    const std::string text = tw::dump_utf8_json(out, 2) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

// "AI Summarize All" over a project: every entry not yet rewritten, written
// back as the editor writes a batch's rewrites, then the project saved.
int ai_summarize_all(const std::vector<std::string>& args) {
    const auto parsed = parse_args(args);
    if (!parsed) return fail(parsed.error());
    const Args& a = *parsed;
    if (a.positional.empty()) return fail("a PROJECT is required");
    if (a.positional.size() > 1) return fail("unexpected argument: " + a.positional[1]);
    if (!a.title.empty()) return fail("--title is not an option of summarize-all (entries keep their names)");
    if (a.custom_prompt_file) return fail("--custom-prompt is not an option of summarize-all");
    const std::filesystem::path project = a.positional[0];
    auto data = tw::load_project_file(project);
    if (!data) return fail("cannot read " + project.string() + ": " + data.error());
    tw::LorebookState state = tw::state_from_project(*data);

    const tw::EditorAiSettings ai = a.settings.editor_ai_settings();
    tw::ai::SummarizeOptions o = ai.options;
    o.timeout = a.timeout;
    o.max_tokens = a.max_tokens;
    const tw::Lorebook snapshot = state.entries;  // the workers read this copy only
    const std::vector<tw::Uid> targets = tw::summarize_all_targets(snapshot, {});

    tw::BatchCallbacks cb;
    cb.on_success = [&](tw::Uid uid, const tw::ai::Summary& summary) {
        const tw::Entry* e = state.entries.find(uid);
        if (!e) return;
        const tw::AiMark mark{o.model, ai.provider, tw::estimate_tokens(tw::entry_content(*e))};
        (void)tw::save_ai_rewrite(state, uid, summary.content, summary.keys, mark, tw::iso_now());
    };
    cb.on_failure = [&](tw::Uid uid, const std::string& error) {
        std::fprintf(stderr, "Batch summarize error (%lld): %s\n", static_cast<long long>(uid),
                     tw::ai::redact_secret(error, o.api_key).c_str());
    };
    tw::RetryPolicy policy;
    policy.on_retry = [](int seconds, int retry, int of) {
        std::fprintf(stderr, "%s\n", tw::retry_status(seconds, retry, of).c_str());
    };
    const tw::BatchLimits limits{a.parallel.value_or(1), a.call_cap.value_or(0), nullptr};
    const std::atomic<bool> stop{false};
    const auto started = std::chrono::steady_clock::now();
    const tw::BatchOutcome out = tw::run_summarize_batch(snapshot, targets, o, stop, cb,
                                                         tw::stoppable_sleeper(nullptr), policy, limits);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (out.successes > 0) {
        auto saved = tw::save_project_file(project, tw::project_from_state(state));
        if (!saved) return fail("cannot save " + project.string() + ": " + saved.error());
    }
    if (out.failures > 0 || out.capped) std::fprintf(stderr, "%s\n", out.status.c_str());
    std::printf("{\"done\": %zu, \"failed\": %zu, \"seconds\": %.2f}\n", out.successes, out.failures,
                seconds);
    return out.failures > 0 || out.capped ? 1 : 0;
}

int ai_command(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fputs(USAGE.c_str(), stderr);
        return 1;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    const bool help = tw::cli::wants_help(rest);
    if (args[0] == "ask") return help ? tw::cli::show_help("Usage: " + ASK_LINE + NOTES) : ai_ask(rest);
    if (args[0] == "summarize")
        return help ? tw::cli::show_help("Usage: " + SUMMARIZE_LINE + NOTES) : ai_summarize(rest);
    if (args[0] == "summarize-all")
        return help ? tw::cli::show_help("Usage: " + SUMMARIZE_ALL_LINE + NOTES) : ai_summarize_all(rest);
    if (tw::cli::wants_help(args)) return tw::cli::show_help(USAGE);
    if (tw::cli::is_option(args[0])) {
        std::fprintf(stderr, "tomewright-cli ai: unknown option %s\n%s", args[0].c_str(), USAGE.c_str());
        return 1;
    }
    std::fprintf(stderr, "tomewright-cli ai: unknown subcommand '%s'\n%s", args[0].c_str(), USAGE.c_str());
    return 1;
}

static tw::cli::CommandRegistrar reg_ai({"ai", "ask the AI provider or summarize text (ai --help)",
                                         &ai_command});

}  // namespace

namespace tw::cli {

std::string api_key_from_env() {
    const char* k = std::getenv("TOMEWRIGHT_API_KEY");
    return k ? std::string(k) : std::string();
}

tw::Result<tw::Settings> ai_settings(const std::string& provider, const std::string& model,
                                     const std::string& base_url) {
    if (provider.empty()) return make_error("--provider is required");
    if (!ai::is_known_provider(provider) || ai::find_provider(provider).is_separator)
        return make_error("unknown provider: " + provider);
    if (model.empty()) return make_error("--model is required");
    tw::Settings settings;
    settings.provider = provider;
    settings.model = model;
    settings.base_url = base_url;
    settings.api_key = api_key_from_env();
    if (settings.effective_base_url().empty()) return make_error("--base-url is required for " + provider);
    return settings;
}

}  // namespace tw::cli
