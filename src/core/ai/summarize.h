#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ai/adapters.h"
#include "core/util/result.h"

namespace tw::ai {

// Longest source, in characters, that summarization sends.
inline constexpr std::size_t SUMMARIZE_CONTENT_LIMIT = 15000;

struct SummarizeOptions {
    std::string title;
    std::string content;
    std::string api_key;
    std::string model;
    std::string base_url;
    std::string api_format = "openai";
    double input_cost_per_m = 0.0;
    double output_cost_per_m = 0.0;
    std::string tone = "Neutral";
    int detail_level = 3;
    std::string perspective = "In-World";
    double timeout = 120.0;
    int max_tokens = 2048;
    std::optional<std::string> custom_prompt;  // replaces the template when non-empty
    std::optional<double> temperature;         // sent only when set
    std::function<void(const AiUsage&)> on_success;
    std::function<void(const std::string& error)> on_failure;  // see AiRequest::on_failure
    // Passed to the request (see AiRequest::on_error_status).
    std::function<void(long status, const std::string& retry_after)> on_error_status;
};

struct Summary {
    std::string content;            // entry text
    std::vector<std::string> keys;  // trigger keys from the last "KEYS:" line
    AiUsage usage;
    bool cut_off = false;  // the answer stopped at the length limit
};

// The entry text and keys of an answer: "KEYS:" lines (any case, after
// trimming) are removed and the last one's comma-separated keys, trimmed
// and lower-cased, are returned.
struct ParsedAnswer {
    std::string content;
    std::vector<std::string> keys;
};
ParsedAnswer parse_summary_answer(const std::string& answer);

// The summarization template filled with the options' values.
std::string build_summarize_prompt(const std::string& title, const std::string& content,
                                   const std::string& tone, int detail_level, const std::string& perspective);

// A user's template filled with {content} and {title} ("{{" and "}}" stand
// for single braces). A template naming any other placeholder is filled by
// plain replacement of "{content}" and "{title}" instead; malformed braces
// are an error.
Result<std::string> fill_custom_prompt(const std::string& tmpl, const std::string& content,
                                       const std::string& title);

// Checks the inputs, builds the prompt (content cut to its first 15000
// characters), makes one request and parses the answer.
Result<Summary> summarize_content(const SummarizeOptions& options);

// The settings panel's values that the guarded call reads, captured on the
// user-interface thread when an action starts.
struct AiPanelSettings {
    std::string provider;  // catalogue display name
    std::string api_key;
    std::string model;
    std::string base_url;
    bool advanced = false;  // Max tokens and Temperature apply only when ticked
    int max_tokens = 2048;
    double temperature = 0.7;
    double timeout = 60.0;
    int call_cap = 0;  // 0: no cap
    std::string fallback_model;
    std::function<void(const AiUsage&)> on_success;
    std::function<void(const std::string& error)> on_failure;  // see AiRequest::on_failure
    // Passed to each request (see AiRequest::on_error_status).
    std::function<void(long status, const std::string& retry_after)> on_error_status;
};

// Counts successful guarded calls for the whole run.
using AiCallCounter = std::atomic<std::int64_t>;

// The guarded call: `prompt` is sent whole (no template, no cut), the call
// cap is enforced, one retry goes to the fallback model, and every failure
// becomes the Result's error. With `show_errors` failures are also written to
// STATUS_LOG().
Result<Summary> safe_summarize(const AiPanelSettings& settings, AiCallCounter& counter,
                               const std::string& title, const std::string& prompt, bool show_errors = true);

}  // namespace tw::ai
