#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/ai/summarize.h"
#include "core/config/notes.h"
#include "core/util/json_io.h"

namespace tw {

class KeyVault;

// One field of the settings. The settings object of the program announces
// changes by field.
enum class SettingsField {
    Provider,
    ApiKey,
    Model,
    BaseUrl,
    Keys,
    Models,
    BaseUrls,
    Timeout,
    CallCap,
    RequestsAtOnce,
    FallbackModel,
    CrawlThreads,
    Voice,
    DetailLevel,
    Perspective,
    Advanced,
    Temperature,
    MaxTokens,
    CustomPrompt,
    Avatar,
    Theme,
    DevNoteSeen,
    DisclaimerAcked,
    RulesAcked,
    SoundEnabled,
    SoundVolume,
    FontFamily,
    FontSize,
    BackupsKept,
    ActivationOpen,
    Notes,
    ProjectChest,
    Activity,
};

// How a field reaches the profile file.
enum class SettingsSave {
    WithProfile,  // written by the profile save; an edit schedules that save
    AtOnce,       // written into the profile record the moment it changes (and by the profile save)
    WhenSet,      // written by the profile save once it holds a value; no save of its own
    RunOnly,      // kept for the run only
};

struct SettingsFieldInfo {
    SettingsField field;
    // The profile key it is kept under; the fields of the provider box's
    // provider name the map they are stored into. Null for run-only fields.
    const char* key;
    SettingsSave save;
};

// Every field in declaration order.
const std::vector<SettingsFieldInfo>& settings_fields();
const SettingsFieldInfo& settings_field_info(SettingsField field);

// The ranges of the panel's controls; values read from a profile or set are
// held inside them, as the controls hold them.
inline constexpr int TIMEOUT_MIN = 10, TIMEOUT_MAX = 300;
inline constexpr int CALL_CAP_MIN = 0, CALL_CAP_MAX = 500;
inline constexpr int CRAWL_THREADS_MIN = 1, CRAWL_THREADS_MAX = 8;
inline constexpr int REQUESTS_AT_ONCE_MIN = 1, REQUESTS_AT_ONCE_MAX = 8;
inline constexpr int BACKUPS_KEPT_MIN = 1, BACKUPS_KEPT_MAX = 100000, BACKUPS_KEPT_DEFAULT = 50;
inline constexpr int DETAIL_LEVEL_MIN = 1, DETAIL_LEVEL_MAX = 5;
inline constexpr double TEMPERATURE_MAX = 1.5;  // in steps of 0.1 from 0
inline constexpr int MAX_TOKENS_MIN = 256, MAX_TOKENS_MAX = 8192;

// What an AI action captures when it starts: the provider's name and the
// summarization options (key, model, base address, request format, prices,
// voice, detail, perspective).
struct EditorAiSettings {
    std::string provider;
    ai::SummarizeOptions options;
    int requests_at_once = 1;  // what a batch keeps in flight
    int call_cap = 0;          // 0: no cap
};

// The outcome of picking a provider in the provider box.
enum class ProviderSwitch {
    Refused,    // the separator row or an unknown name: nothing changed
    Unchanged,  // already the provider
    Switched,
};

// The settings of a run: the AI provider and its request options, the
// writing options, the profile's own choices and flags, and the profile
// data kept beside them (notes, project chest, activity record). Read from
// and written to the profile record under the keys of settings_fields();
// keys the settings do not know stay in the record as they were.
struct Settings {
    // --- the AI provider -----------------------------------------------------
    std::string provider = "OpenAI";  // a selectable PROVIDERS name
    // What the key, model and base-address fields hold for `provider`
    // (empty: nothing entered). The profile save stores the non-empty ones
    // under the provider's key id; an emptied field leaves a stored value.
    std::string api_key;
    std::string model;
    std::string base_url;
    // Stored per key id ("custom" for the custom provider), kept as the JSON
    // objects they were read as. Only the custom provider's base address is
    // stored.
    json keys = json::object();
    json models = json::object();
    json base_urls = json::object();
    int timeout = 60;  // seconds
    int call_cap = 0;  // 0: no cap
    // "requests_at_once": the requests an AI batch keeps in flight (1 unless
    // set); written to the profile once set.
    std::optional<int> requests_at_once;
    int batch_requests() const { return requests_at_once.value_or(REQUESTS_AT_ONCE_MIN); }
    // The fallback model as entered, and as the profile keeps it: like the
    // key field, an emptied field leaves the saved name.
    std::string fallback_model;
    std::string saved_fallback_model;
    int crawl_threads = 1;

    // --- writing options (run only) -------------------------------------------
    std::string voice = "Neutral";
    int detail_level = 3;
    std::string perspective = "In-World";  // or "Meta/References"
    bool advanced = false;                 // temperature and max tokens apply only when set
    double temperature = 0.7;
    int max_tokens = 2048;

    // --- the profile's own choices ---------------------------------------------
    std::optional<std::string> custom_prompt;
    std::string avatar = "🐱";
    json theme = json{{"color_scheme", "purple"}};
    std::optional<bool> dev_note_seen;
    std::optional<bool> disclaimer_acked;
    std::optional<bool> rules_acked;
    std::optional<bool> sound_enabled;
    std::optional<int> sound_volume;
    std::optional<std::string> font_family;
    std::optional<int> font_size;
    // "backups_kept": how many automatic backups of the profile are kept,
    // the newest (50 unless set).
    std::optional<int> backups_kept;
    int backups_to_keep() const { return backups_kept.value_or(BACKUPS_KEPT_DEFAULT); }
    // "activation_open": whether the editor's "⚙ Activation" section is open
    // (closed unless set).
    std::optional<bool> activation_open;

    // --- profile data beside the settings ----------------------------------------
    json notes = json::array();          // note records (see notes_from_json)
    json project_chest = json::array();  // chest items (see chest_items)
    json session_stats;                  // the activity record; null while there is none

    // The settings of a persistent run from its profile record: each known
    // key of the expected kind, defaults for the rest. The entered fields
    // stay empty until show_stored_values.
    static Settings from_profile(const json& profile);
    // The settings an ephemeral run starts with.
    static Settings for_ephemeral_run();

    // The profile save's share: keys (placed by `vault` when given), models,
    // base addresses, provider, time-out, call cap, requests at once (when
    // set), saved fallback model, crawl threads, notes, avatar and chest, then
    // the WhenSet fields that hold a value. Other keys of `profile` stay as they are.
    void write_to_profile(json& profile, KeyVault* vault = nullptr,
                          const std::string& profile_name = {}) const;
    // Writes one field's key into `profile` (nothing for run-only fields and
    // optional ones without a value).
    void write_field(json& profile, SettingsField field) const;

    bool same(const Settings& other, SettingsField field) const;
    std::vector<SettingsField> differing_fields(const Settings& other) const;

    // --- provider fields ------------------------------------------------------------
    // The key id of `provider` ("custom" when it has none).
    std::string key_id() const;
    // Fills the entered fields from the stored values, as after loading a
    // profile: key and model under the key id, the base address the panel
    // shows (the saved custom one, else the catalogue's), the saved fallback.
    void show_stored_values();
    // Stores the non-empty entered fields under the key id (the base address
    // for the custom provider only) and a non-empty fallback model.
    void store_entered_fields();
    // Picks `name` as the provider box does: the old provider's non-empty
    // entered key and model (and custom address) are stored, the new one's
    // stored values shown; a key or model equal to the old provider's is
    // taken as copied by mistake and removed from the new provider.
    ProviderSwitch select_provider(const std::string& name);
    // Removes every other provider's key equal to the active provider's key
    // (and that provider's model when it equals the active model), then shows
    // the stored values again. Returns the number of key ids removed; logs
    // "🧹 Cleaned N contaminated provider entries" when there were any.
    int cleanup_contaminated();

    // --- writing options -----------------------------------------------------------
    // A preset's writing options: an unknown voice leaves the voice, the
    // detail is held in range, any perspective but "Meta/References" is
    // "In-World".
    void set_writing_options(const std::string& new_voice, int detail, const std::string& new_perspective);

    // --- what AI actions read ---------------------------------------------------------
    // The entered base address, else the provider's catalogue address.
    std::string effective_base_url() const;
    // The provider's request format ("openai" when it names none).
    std::string api_format() const;
    // The guarded call's settings (the caller adds on_success).
    ai::AiPanelSettings ai_call_settings() const;
    // The summarization settings (the caller adds on_success).
    EditorAiSettings editor_ai_settings() const;
    double estimate_api_cost(long long input_tokens) const;

    // --- profile data ---------------------------------------------------------------
    std::vector<Note> note_list() const { return notes_from_json(notes); }
    // The number of profile keys the settings hold a value for.
    std::size_t key_count(bool is_persistent) const;
};

// Holds `value` in the range of `field` (the numeric fields); others unchanged.
int clamp_setting(SettingsField field, long long value);
// A temperature held in 0..TEMPERATURE_MAX and rounded to tenths.
double clamp_temperature(double value);

// Removes from `keys` every other key id whose key equals the key under
// `active_key_id` (and from `models` that id's model when it equals the
// active model). Nothing happens when there is no active key. Returns how
// many key ids were removed.
int cleanup_contaminated_keys(json& keys, json& models, const std::string& active_key_id);

}  // namespace tw
