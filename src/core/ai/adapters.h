#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/util/json_io.h"
#include "core/util/result.h"

namespace tw::ai {

// Tokens, latency and cost of one answered request.
struct AiUsage {
    std::optional<std::int64_t> prompt_tokens;      // empty when the provider reported none
    std::optional<std::int64_t> completion_tokens;  // empty when the provider reported none
    std::int64_t latency_ms = 0;
    double cost = 0.0;           // US dollars
    bool used_fallback = false;  // set by the guarded summarization only

    // {"prompt_tokens", "completion_tokens", "latency_ms", "cost"} (null for
    // empty counts), plus "used_fallback": true when it is set.
    json to_json() const;
};

struct AiAnswer {
    std::string text;  // exactly as the provider sent it
    AiUsage usage;
    bool cut_off = false;  // the provider stopped at the answer-length limit
};

// Everything one adapter call needs. Values are copied in by the caller, so
// a request can be handed to a worker thread as is.
struct AiRequest {
    std::string api_key;
    std::string model;
    std::string prompt;
    std::string base_url;
    double input_cost_per_m = 0.0;
    double output_cost_per_m = 0.0;
    double timeout = 120.0;  // seconds; bounds connecting and each wait for data
    int max_tokens = 2048;
    // Sent only when set (the settings panel's Advanced box is ticked).
    std::optional<double> temperature;
    // Called after every successful request (e.g. to record activity).
    std::function<void(const AiUsage&)> on_success;
    // Called with the error of every request that was sent and failed.
    std::function<void(const std::string& error)> on_failure;
    // Called with the status and the Retry-After header (empty when absent)
    // of an answer with an error status, for callers that retry.
    std::function<void(long status, const std::string& retry_after)> on_error_status;
};

// The three wire formats. Each sends the prompt as one user message and
// returns the answer text with its usage, or an error whose message is
// "API Error: HTTP <status>\n<first 500 characters of the body>" for an
// error status, or a description of the failure otherwise. Answered and
// refused (error-status) requests are recorded in API_LOG(); the API key
// never appears in a record or an error message.
Result<AiAnswer> call_openai_compatible(const AiRequest& request);
Result<AiAnswer> call_anthropic(const AiRequest& request);
Result<AiAnswer> call_gemini(const AiRequest& request);

// Dispatches on a catalogue `format`: "anthropic", "gemini", anything else
// OpenAI-compatible.
Result<AiAnswer> call_with_format(const std::string& format, const AiRequest& request);

// The catalogue format of a provider display name ("openai" when unknown).
std::string provider_format(const std::string& provider);

// Every occurrence of `secret` in `text` replaced by "[REDACTED]". Secrets
// shorter than 4 bytes are left alone (they would mangle ordinary text).
std::string redact_secret(const std::string& text, const std::string& secret);

// Removes trailing "/" characters.
std::string normalise_base_url(const std::string& base_url);

}  // namespace tw::ai
