#include "core/ai/providers.h"

#include <cmath>

namespace tw::ai {

namespace {

ProviderInfo cloud(std::string base_url, std::string key_id, std::string format, std::string models_url,
                   std::string pricing_url, double in, double out) {
    ProviderInfo p;
    p.base_url = std::move(base_url);
    p.key_id = std::move(key_id);
    p.format = std::move(format);
    p.models_url = std::move(models_url);
    p.pricing_url = std::move(pricing_url);
    p.input_cost_per_m = in;
    p.output_cost_per_m = out;
    return p;
}

ProviderInfo local(std::string base_url, std::string key_id) {
    ProviderInfo p;
    p.base_url = std::move(base_url);
    p.key_id = std::move(key_id);
    p.format = "openai";
    p.is_local = true;
    return p;
}

std::vector<std::pair<std::string, ProviderInfo>> build_providers() {
    std::vector<std::pair<std::string, ProviderInfo>> rows;
    rows.emplace_back("OpenAI", cloud("https://api.openai.com", "openai", "openai",
                                      "https://platform.openai.com/docs/models",
                                      "https://openai.com/api/pricing/", 0.15, 0.6));
    rows.emplace_back("Anthropic (Claude)", cloud("https://api.anthropic.com", "anthropic", "anthropic",
                                                  "https://docs.anthropic.com/en/docs/about-claude/models",
                                                  "https://www.anthropic.com/pricing", 3.0, 15.0));
    rows.emplace_back("Gemini", cloud("https://generativelanguage.googleapis.com", "gemini", "gemini",
                                      "https://ai.google.dev/gemini-api/docs/models",
                                      "https://ai.google.dev/pricing", 0.075, 0.3));
    rows.emplace_back(
        "DeepSeek", cloud("https://api.deepseek.com", "deepseek", "openai", "https://api-docs.deepseek.com/",
                          "https://api-docs.deepseek.com/quick_start/pricing", 0.14, 0.28));
    rows.emplace_back("Grok (xAI)", cloud("https://api.x.ai", "xai", "openai",
                                          "https://docs.x.ai/docs/models", "https://x.ai/api", 3.0, 15.0));
    rows.emplace_back("OpenRouter",
                      cloud("https://openrouter.ai/api", "openrouter", "openai",
                            "https://openrouter.ai/models", "https://openrouter.ai/models", 3.0, 15.0));
    rows.emplace_back("Infermatic",
                      cloud("https://api.totalgpt.ai", "infermatic", "openai",
                            "https://infermatic.ai/models/", "https://infermatic.ai/pricing/", 0.05, 0.1));
    rows.emplace_back("Featherless",
                      cloud("https://api.featherless.ai", "featherless", "openai",
                            "https://featherless.ai/models", "https://featherless.ai/pricing", 0.2, 0.2));
    {
        ProviderInfo custom;
        custom.key_id = "custom";
        custom.format = "openai";
        custom.models_url = "";
        custom.pricing_url = "";
        custom.is_local = false;
        rows.emplace_back(CUSTOM_PROVIDER, custom);
    }
    {
        ProviderInfo sep;
        sep.is_separator = true;
        rows.emplace_back("\u2500\u2500\u2500 Local AI \u2500\u2500\u2500", sep);
    }
    rows.emplace_back("Kobold CPP (Local)", local("http://localhost:5001", "kobold"));
    rows.emplace_back("Ollama (Local)", local("http://localhost:11434", "ollama"));
    return rows;
}

}  // namespace

const std::vector<std::pair<std::string, ProviderInfo>>& PROVIDERS() {
    static const auto rows = build_providers();
    return rows;
}

const ProviderInfo& find_provider(const std::string& display_name) {
    static const ProviderInfo empty;
    for (const auto& [name, info] : PROVIDERS()) {
        if (name == display_name) return info;
    }
    return empty;
}

bool is_known_provider(const std::string& display_name) {
    for (const auto& row : PROVIDERS()) {
        if (row.first == display_name) return true;
    }
    return false;
}

std::string base_url_to_show(const std::string& display_name, const json& config) {
    if (display_name == CUSTOM_PROVIDER && config.is_object()) {
        const auto it = config.find("base_urls");
        if (it != config.end() && it->is_object()) {
            const auto c = it->find("custom");
            if (c != it->end() && c->is_string() && !c->get<std::string>().empty()) {
                return c->get<std::string>();
            }
        }
    }
    return find_provider(display_name).base_url;
}

const std::vector<std::pair<std::string, std::string>>& TONES() {
    static const std::vector<std::pair<std::string, std::string>> tones = {
        {"Neutral", "Professional and balanced, like a well-written wiki. Clear, factual, accessible."},
        {"Serious", "Grounded and dramatic, treating the subject matter with weight. No jokes, real stakes."},
        {"Deadpan", "Dry humor, understated observations, matter-of-fact about absurdity."},
        {"Comedic", "Playful and witty, finding the funny angles. Light touches of humor throughout."},
        {"Dramatic", "Theatrical and emotional. Heightened stakes, vivid imagery, like a stage play."},
        {"Lyrical", "Poetic and flowing. Beautiful prose, metaphors, attention to rhythm and sound."},
        {"Narrative",
         "Storyteller voice. Like a novel narrator - engaging, descriptive, pulls you into the "
         "tale."},
        {"Murkwell",
         "Write like you're emotionally exhausted but still have opinions. Dry, slightly bitchy, "
         "deadpan."},
    };
    return tones;
}

std::string tone_description(const std::string& tone) {
    for (const auto& [name, description] : TONES()) {
        if (name == tone) return description;
    }
    return tone;
}

const std::vector<std::string>& PERSPECTIVES() {
    static const std::vector<std::string> p = {"In-World", "Meta/References"};
    return p;
}

const char* const PERSPECTIVE_NOTE_IN_WORLD =
    "- IMPORTANT: Do NOT mention episodes, chapters, games, or real-world media.";
const char* const PERSPECTIVE_NOTE_META =
    "- You may reference episodes, chapters, or other media when relevant.";

std::string perspective_note(const std::string& perspective) {
    return perspective == "In-World" ? PERSPECTIVE_NOTE_IN_WORLD : PERSPECTIVE_NOTE_META;
}

const char* const SUMMARIZE_PROMPT =
    "You are a lorebook writer for creative roleplay fiction. Transform wiki/reference content "
    "into rich, detailed lorebook entries.\n"
    "\n"
    "VOICE/TONE: {tone}\n"
    "DETAIL LEVEL: {detail_level}/5 (1=brief, 3=standard, 5=comprehensive)\n"
    "PERSPECTIVE: {perspective}\n"
    "\n"
    "EXTRACTION PRIORITY:\n"
    "FOR CHARACTERS: Vitals (species, gender, age, status), Appearance, Personality, Background, "
    "Abilities, Story role, Quotes\n"
    "FOR LOCATIONS: Type, Description, Geography, History, Inhabitants, Significance\n"
    "FOR CONCEPTS/ITEMS: All relevant details with similar thoroughness\n"
    "\n"
    "FORMATTING:\n"
    "- Start with quick-reference stat line: **Type:** X | **Age:** X | **Status:** X\n"
    "- Follow with vivid prose (not just lists)\n"
    "- Use markdown headers only for long entries\n"
    "- Include specific details - vague descriptions are useless for roleplay\n"
    "{perspective_note}\n"
    "\n"
    "OUTPUT:\n"
    "Return ONLY the lorebook entry content. No preamble.\n"
    "Final line: suggest 5-10 trigger keywords prefixed with \"KEYS:\" (comma-separated, "
    "lowercase).\n"
    "\n"
    "CONTENT TO SUMMARIZE:\n"
    "{content}\n"
    "\n"
    "ENTRY TITLE: {title}";

double compute_cost(std::optional<std::int64_t> prompt_tokens, std::optional<std::int64_t> completion_tokens,
                    double input_cost_per_m, double output_cost_per_m) {
    double cost = 0.0;
    if (prompt_tokens && *prompt_tokens != 0 && input_cost_per_m != 0.0) {
        cost += static_cast<double>(*prompt_tokens) / 1000000.0 * input_cost_per_m;
    }
    if (completion_tokens && *completion_tokens != 0 && output_cost_per_m != 0.0) {
        cost += static_cast<double>(*completion_tokens) / 1000000.0 * output_cost_per_m;
    }
    return cost;
}

double estimate_api_cost(const std::string& provider, std::int64_t input_tokens, double output_ratio) {
    const ProviderInfo& p = find_provider(provider);
    const double in = p.input_price();
    const double out = p.output_price();
    if (in == 0.0 && out == 0.0) return 0.0;
    const double estimated_output = std::trunc(static_cast<double>(input_tokens) * output_ratio);
    const double cost =
        static_cast<double>(input_tokens) / 1000000.0 * in + estimated_output / 1000000.0 * out;
    return std::isfinite(cost) ? cost : 0.0;
}

}  // namespace tw::ai
