// The typed settings on their own: the field table, the provider box's
// rules, the writing options and what AI actions are given.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/ai/providers.h"
#include "core/config/settings.h"
#include "core/util/json_io.h"

using namespace tw;

TEST(SettingsTest, FieldTableNamesEachFieldOnceWithItsProfileKey) {
    const auto& fields = settings_fields();
    std::set<std::string> keys;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The lookup by field can rely on a row's index being its enum value, so a row inserted
        // out of order would shift the ones after it. The next check compares addresses, so the
        // lookup must return the table's own row, not a copy.
        EXPECT_EQ(static_cast<std::size_t>(fields[i].field), i);  // in declaration order, none missing
        EXPECT_EQ(&settings_field_info(fields[i].field), &fields[i]);
        // A missing key and RunOnly go together in both directions: a setting that lasts for the
        // run has no profile key, and one that is saved in any way must have one.
        EXPECT_EQ(fields[i].key == nullptr, fields[i].save == SettingsSave::RunOnly);
        if (fields[i].key) keys.insert(fields[i].key);
    }
    // The loop only checks the rows that are there. Pinning the last one catches a table that
    // stops short of Activity.
    EXPECT_EQ(fields.back().field, SettingsField::Activity);
    // The profile keys the settings own, spelled as the files have them.
    const std::set<std::string> expected = {
        "provider",     "keys",           "models",           "base_urls",       "timeout",
        "call_cap",     "fallback_model", "crawl_threads",    "custom_prompt",   "avatar",
        "theme",        "dev_note_seen",  "disclaimer_acked", "rules_acked",     "sound_enabled",
        "sound_volume", "font_family",    "font_size",        "backups_kept",    "activation_open",
        "notes",        "project_chest",  "session_stats",    "requests_at_once"};
    // The sets must match exactly, so a new saved field has to be added to the list above, and a
    // renamed key, which would orphan the value in existing profiles, fails here.
    EXPECT_EQ(keys, expected);
}

// The provider box: the old provider's entered key and model are stored, the
// new one's stored values shown, a value copied between the two dropped.
TEST(SettingsTest, SelectingAProviderMovesTheEnteredFields) {
    struct Case {
        const char* name;
        const char* to;
        const char* keys_before;
        const char* entered_key;
        ProviderSwitch outcome;
        const char* keys_after;
        const char* shown_key;
    };
    // Each case starts from fresh settings, which have OpenAI selected. In the leak case the box
    // holds "sk-same" while deepseek has the same key stored: the switch files it under openai,
    // removes the deepseek entry and shows an empty box.
    const Case cases[] = {
        {"typed key stored, other's shown", "Gemini", R"({"gemini":"g-1"})", "sk-typed",
         ProviderSwitch::Switched, R"({"gemini":"g-1","openai":"sk-typed"})", "g-1"},
        {"emptied field leaves the stored key", "Gemini", R"({"openai":"sk-old"})", "",
         ProviderSwitch::Switched, R"({"openai":"sk-old"})", ""},
        {"same key under the next provider is a leak", "DeepSeek", R"({"deepseek":"sk-same"})", "sk-same",
         ProviderSwitch::Switched, R"({"openai":"sk-same"})", ""},
        {"same provider", "OpenAI", R"({})", "sk-typed", ProviderSwitch::Unchanged, R"({})", "sk-typed"},
        {"unknown name", "No Such AI", R"({})", "sk-typed", ProviderSwitch::Refused, R"({})", "sk-typed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.keys = json::parse(c.keys_before);
        s.api_key = c.entered_key;
        // On Unchanged and Refused neither the stored keys nor the box may be touched, so a typed
        // key survives a wrong choice.
        EXPECT_EQ(s.select_provider(c.to), c.outcome);
        EXPECT_EQ(s.keys, json::parse(c.keys_after));
        EXPECT_EQ(s.api_key, c.shown_key);
    }

    // The custom provider's address is kept and shown again on return.
    Settings s;
    s.select_provider(ai::CUSTOM_PROVIDER);
    // OpenAI's address must not be carried over into the custom provider, which has nothing stored
    // yet.
    EXPECT_EQ(s.base_url, "");
    s.base_url = "http://127.0.0.1:5001/v1";
    s.select_provider("OpenAI");
    // The catalogue's address is shown for a provider that has no stored one of its own.
    EXPECT_EQ(s.base_url, "https://api.openai.com");
    s.select_provider(ai::CUSTOM_PROVIDER);
    EXPECT_EQ(s.base_url, "http://127.0.0.1:5001/v1");
    for (const auto& [name, info] : ai::PROVIDERS()) {
        if (info.is_separator) {
            // Separators sit in the same catalogue as real providers, so they can be looked up by
            // name but must not become the selection.
            EXPECT_EQ(s.select_provider(name), ProviderSwitch::Refused);
        }
    }
}

TEST(SettingsTest, AiActionsGetTheEnteredValuesWithTheCatalogueFallback) {
    Settings s;
    // The provider is chosen before the other fields are filled, because the switch replaces the
    // key and address boxes with that provider's stored values.
    s.select_provider("Anthropic (Claude)");
    s.api_key = "sk-ant";
    s.model = "claude-x";
    s.base_url = "";  // emptied: the catalogue's address
    s.voice = "Lyrical";
    s.detail_level = 5;
    s.perspective = "Meta/References";
    s.advanced = true;
    s.temperature = 1.2;
    s.max_tokens = 512;
    s.timeout = 90;
    s.call_cap = 4;
    s.fallback_model = "claude-spare";

    const ai::AiPanelSettings call = s.ai_call_settings();
    EXPECT_EQ(call.provider, "Anthropic (Claude)");
    EXPECT_EQ(call.api_key, "sk-ant");
    // The settings keep their empty address; the fallback is applied only when the values for a
    // call are put together.
    EXPECT_EQ(call.base_url, "https://api.anthropic.com");
    EXPECT_TRUE(call.advanced);
    EXPECT_EQ(call.temperature, 1.2);
    EXPECT_EQ(call.max_tokens, 512);
    EXPECT_EQ(call.timeout, 90.0);
    EXPECT_EQ(call.call_cap, 4);
    EXPECT_EQ(call.fallback_model, "claude-spare");

    const EditorAiSettings editor = s.editor_ai_settings();
    EXPECT_EQ(editor.provider, "Anthropic (Claude)");
    EXPECT_EQ(editor.options.api_format, "anthropic");
    EXPECT_EQ(editor.options.base_url, "https://api.anthropic.com");
    EXPECT_EQ(editor.options.input_cost_per_m, 3.0);
    EXPECT_EQ(editor.options.output_cost_per_m, 15.0);
    EXPECT_EQ(editor.options.tone, "Lyrical");
    EXPECT_EQ(editor.options.detail_level, 5);
    EXPECT_EQ(editor.options.perspective, "Meta/References");
    // Holds although a temperature of 1.2 is set and the advanced options are on.
    EXPECT_FALSE(editor.options.temperature);  // summaries never send one

    s.base_url = "http://proxy:8080";
    EXPECT_EQ(s.ai_call_settings().base_url, "http://proxy:8080");
    // The switch also takes the proxy address out of the box, as it belongs to Anthropic. With
    // nothing stored for the custom provider and no catalogue address to fall back on, the result
    // is empty.
    s.select_provider(ai::CUSTOM_PROVIDER);
    EXPECT_EQ(s.api_format(), "openai");
    EXPECT_EQ(s.effective_base_url(), "");  // the custom provider has no address of its own
}

TEST(SettingsTest, WritingOptionsAndNumbersStayInTheirControlsRanges) {
    Settings s;
    s.set_writing_options("Murkwell", 0, "Meta/References");
    EXPECT_EQ(s.voice, "Murkwell");
    EXPECT_EQ(s.detail_level, DETAIL_LEVEL_MIN);
    EXPECT_EQ(s.perspective, "Meta/References");
    // The three values are handled independently: 7 is cut to the highest level, the unknown voice
    // keeps "Murkwell", and the unknown perspective goes to "In-World" instead of keeping
    // "Meta/References".
    s.set_writing_options("Nobody", 7, "Sideways");
    EXPECT_EQ(s.voice, "Murkwell");  // an unknown voice leaves the voice
    EXPECT_EQ(s.detail_level, DETAIL_LEVEL_MAX);
    EXPECT_EQ(s.perspective, "In-World");

    EXPECT_EQ(clamp_setting(SettingsField::Timeout, 5), TIMEOUT_MIN);
    // 2 to the power of 40 does not fit in 32 bits. Cut to 32 bits before clamping it would become
    // 0 and end up at the minimum instead of the maximum.
    EXPECT_EQ(clamp_setting(SettingsField::Timeout, 1LL << 40), TIMEOUT_MAX);
    EXPECT_EQ(clamp_setting(SettingsField::CrawlThreads, 0), CRAWL_THREADS_MIN);
    EXPECT_EQ(clamp_setting(SettingsField::MaxTokens, 100000), MAX_TOKENS_MAX);
    // The value is rounded to one decimal, and the comparison is exact, so the result has to be
    // the same double as the literal 0.7.
    EXPECT_EQ(clamp_temperature(0.74), 0.7);
    EXPECT_EQ(clamp_temperature(9.0), TEMPERATURE_MAX);
    EXPECT_EQ(clamp_temperature(-1.0), 0.0);
}

// The stored fallback model follows the field only when it is not empty, as
// the key does.
TEST(SettingsTest, StoringTheEnteredFieldsKeepsStoredValuesForEmptyFields) {
    Settings s = Settings::from_profile(json::parse(
        R"j({"provider":"Custom (OpenAI-compatible)","keys":{"custom":"sk-c"},"fallback_model":"spare"})j"));
    // Loading a profile fills the stored values; this step copies those of the selected provider
    // into the entered fields.
    s.show_stored_values();
    EXPECT_EQ(s.api_key, "sk-c");
    EXPECT_EQ(s.fallback_model, "spare");
    s.api_key = "";
    s.fallback_model = "";
    s.model = "local";
    s.base_url = "http://127.0.0.1:9";
    // The emptied key leaves "sk-c" stored, while the model and address are filed under "custom",
    // the name the provider has in the profile rather than the one shown.
    s.store_entered_fields();
    EXPECT_EQ(s.keys, json::parse(R"({"custom":"sk-c"})"));
    EXPECT_EQ(s.models, json::parse(R"({"custom":"local"})"));
    EXPECT_EQ(s.base_urls, json::parse(R"({"custom":"http://127.0.0.1:9"})"));
    // The entered fallback model and the saved one are separate fields, so clearing the box does
    // not lose the saved name.
    EXPECT_EQ(s.saved_fallback_model, "spare");
    s.fallback_model = "other";
    s.store_entered_fields();
    EXPECT_EQ(s.saved_fallback_model, "other");
}
