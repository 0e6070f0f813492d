#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/util/json_io.h"

namespace tw::ai {

// One row of the provider catalogue. Prices and page addresses are optional
// because some rows have none (readers then take 0 or nothing).
struct ProviderInfo {
    std::string base_url;  // API root; adapters append their request path
    std::string key_id;    // key of this provider in the `keys` and `models` maps
    std::string format;    // "openai", "anthropic" or "gemini"; empty for the separator
    std::string default_model;
    std::optional<std::string> models_url;
    std::optional<std::string> pricing_url;
    std::optional<double> input_cost_per_m;   // US dollars per million prompt tokens
    std::optional<double> output_cost_per_m;  // US dollars per million completion tokens
    std::optional<bool> is_local;
    bool is_separator = false;

    double input_price() const { return input_cost_per_m.value_or(0.0); }
    double output_price() const { return output_cost_per_m.value_or(0.0); }
};

// The catalogue in combo-box order: display name and record.
const std::vector<std::pair<std::string, ProviderInfo>>& PROVIDERS();

// The record of that display name, or an empty record for an unknown name.
const ProviderInfo& find_provider(const std::string& display_name);
bool is_known_provider(const std::string& display_name);

inline constexpr const char* CUSTOM_PROVIDER = "Custom (OpenAI-compatible)";

// The base address the settings panel shows for a provider: the saved
// `base_urls` -> "custom" address for the custom provider when one is
// saved in `config`, otherwise the catalogue's root.
std::string base_url_to_show(const std::string& display_name, const json& config);

// Voices in combo-box order: name and the description the prompt carries.
const std::vector<std::pair<std::string, std::string>>& TONES();
// The description of a voice, or the given text itself for an unknown name.
std::string tone_description(const std::string& tone);

// "In-World" and "Meta/References".
const std::vector<std::string>& PERSPECTIVES();
// The note line the summarization prompt carries for a perspective.
std::string perspective_note(const std::string& perspective);

extern const char* const SUMMARIZE_PROMPT;
extern const char* const PERSPECTIVE_NOTE_IN_WORLD;
extern const char* const PERSPECTIVE_NOTE_META;

// prompt ÷ 1e6 × input price + completion ÷ 1e6 × output price; absent or
// zero counts and zero prices add nothing.
double compute_cost(std::optional<std::int64_t> prompt_tokens, std::optional<std::int64_t> completion_tokens,
                    double input_cost_per_m, double output_cost_per_m);

// Estimated cost of sending `input_tokens` to a provider, the answer taken as
// `output_ratio` of the input (truncated to whole tokens). 0 for providers
// without prices and for unknown names.
double estimate_api_cost(const std::string& provider, std::int64_t input_tokens, double output_ratio = 0.3);

}  // namespace tw::ai
