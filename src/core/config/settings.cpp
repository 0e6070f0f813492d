/*
 * Turns a profile's JSON record into a Settings value and back, and keeps the provider fields in
 * step with the per-provider maps. from_profile reads known keys with defaults. show_stored_values
 * then fills the entered key, model, address and fallback from the maps, and store_entered_fields
 * puts them back, which has to happen before write_to_profile because the writers take the maps
 * and not the entered fields. The table in settings_fields ties each field to its profile key, and
 * write_field and differing_fields both work from it. select_provider and the cleanup also remove
 * keys found under two providers.
 */
#include "core/config/settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/ai/adapters.h"
#include "core/ai/providers.h"
#include "core/config/key_store.h"
#include "core/helpers/logs.h"
#include "core/util/json_numbers.h"

namespace tw {

namespace {

using F = SettingsField;
using S = SettingsSave;

// Bounds for whole numbers that have no control range of their own, so a 64-bit value from JSON
// can be narrowed to int without changing sign or wrapping.
constexpr int INT_LOW = std::numeric_limits<int>::min();
constexpr int INT_HIGH = std::numeric_limits<int>::max();

// The profile's member `key` when it has the kind of `def`, else `def`.
json take(const json& profile, const char* key, const json& def) {
    const auto it = profile.find(key);
    // The JSON type must match exactly, so a list stored under "keys" gives the empty object
    // passed as default. JSON numbers have separate signed, unsigned and floating types, which
    // makes this test fit for objects and lists, while numbers go through take_whole or
    // take_ranged.
    if (it == profile.end() || it->type() != def.type()) return def;
    return *it;
}

// Nothing for a missing key or a value that is not text, while a stored empty string comes back as
// a value. Callers can thus tell "not set" from "set to nothing".
std::optional<std::string> take_text(const json& profile, const char* key) {
    const auto it = profile.find(key);
    if (it == profile.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<bool> take_bool(const json& profile, const char* key) {
    const auto it = profile.find(key);
    if (it == profile.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// Reads a whole number that has no control range, such as the sound volume or font size.
// Fractions, text and missing keys give nothing. A huge number is held at the int limits, so
// 5000000000 becomes 2147483647, and one that json_int64 cannot deliver becomes 0.
std::optional<int> take_whole(const json& profile, const char* key) {
    const auto it = profile.find(key);
    if (it == profile.end() || !it->is_number_integer()) return std::nullopt;
    return static_cast<int>(std::clamp<std::int64_t>(json_int64(*it).value_or(0), INT_LOW, INT_HIGH));
}

// A number setting: the profile's number held in the control's range, else `def`.
int take_ranged(const json& profile, const char* key, SettingsField field, int def) {
    // Two different outcomes for a bad value: a number out of range moves to the nearest bound (a
    // time-out of 5 becomes 10, 1000 becomes 300), while a missing key or one json_int64 cannot
    // read gives `def`.
    const auto it = profile.find(key);
    if (it == profile.end()) return def;
    const auto v = json_int64(*it);
    return v ? clamp_setting(field, *v) : def;
}

// Reads one provider's entry from a keys, models or addresses map. A missing id, an entry that is
// not text and a map that is not an object all give the empty string, which callers treat as
// nothing stored.
std::string text_at(const json& map, const std::string& id) {
    if (!map.is_object()) return {};
    const auto it = map.find(id);
    return it != map.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Makes `value` an object before a member is written, discarding whatever else it held. The
// reference returned is `value` itself, so an assignment through it changes the map in place.
json& object_at(json& value) {
    if (!value.is_object()) value = json::object();
    return value;
}

// base_url_to_show expects the addresses inside a profile-like object, so the bare map is wrapped
// under "base_urls" first.
std::string shown_base_url(const std::string& provider, const json& base_urls) {
    json holder = json::object();
    holder["base_urls"] = base_urls;
    return ai::base_url_to_show(provider, holder);
}

std::string first_selectable_provider() {
    // Takes the first catalogue row that is not a separator, in the order PROVIDERS gives. The
    // fixed name below covers a catalogue without such a row.
    for (const auto& [name, info] : ai::PROVIDERS())
        if (!info.is_separator) return name;
    return "OpenAI";
}

// Writes only a held value. Without one the key is neither added nor erased, so an earlier value
// in the profile stays.
template <class T>
void put_optional(json& profile, const char* key, const std::optional<T>& value) {
    if (value) profile[key] = *value;
}

}  // namespace

// The one table that links a field to its profile key and way of saving, built on first use and
// shared afterwards. ApiKey and Keys share a key, as do Model with Models and BaseUrl with
// BaseUrls, because the entered values are saved inside those maps. A new SettingsField needs a
// row here as well as a case in write_field and same.
const std::vector<SettingsFieldInfo>& settings_fields() {
    static const std::vector<SettingsFieldInfo> fields = {
        {F::Provider, "provider", S::WithProfile},
        {F::ApiKey, "keys", S::WithProfile},
        {F::Model, "models", S::WithProfile},
        {F::BaseUrl, "base_urls", S::WithProfile},
        {F::Keys, "keys", S::WithProfile},
        {F::Models, "models", S::WithProfile},
        {F::BaseUrls, "base_urls", S::WithProfile},
        {F::Timeout, "timeout", S::WithProfile},
        {F::CallCap, "call_cap", S::WithProfile},
        {F::RequestsAtOnce, "requests_at_once", S::WithProfile},
        {F::FallbackModel, "fallback_model", S::WithProfile},
        {F::CrawlThreads, "crawl_threads", S::WithProfile},
        {F::Voice, nullptr, S::RunOnly},
        {F::DetailLevel, nullptr, S::RunOnly},
        {F::Perspective, nullptr, S::RunOnly},
        {F::Advanced, nullptr, S::RunOnly},
        {F::Temperature, nullptr, S::RunOnly},
        {F::MaxTokens, nullptr, S::RunOnly},
        {F::CustomPrompt, "custom_prompt", S::AtOnce},
        {F::Avatar, "avatar", S::AtOnce},
        {F::Theme, "theme", S::AtOnce},
        {F::DevNoteSeen, "dev_note_seen", S::AtOnce},
        {F::DisclaimerAcked, "disclaimer_acked", S::AtOnce},
        {F::RulesAcked, "rules_acked", S::AtOnce},
        {F::SoundEnabled, "sound_enabled", S::WhenSet},
        {F::SoundVolume, "sound_volume", S::WhenSet},
        {F::FontFamily, "font_family", S::WhenSet},
        {F::FontSize, "font_size", S::WhenSet},
        {F::BackupsKept, "backups_kept", S::WhenSet},
        {F::ActivationOpen, "activation_open", S::WhenSet},
        {F::Notes, "notes", S::AtOnce},
        {F::ProjectChest, "project_chest", S::AtOnce},
        {F::Activity, "session_stats", S::WhenSet},
    };
    return fields;
}

const SettingsFieldInfo& settings_field_info(SettingsField field) {
    const auto& fields = settings_fields();
    // The search result is dereferenced directly, which relies on the table holding a row for each
    // SettingsField.
    return *std::find_if(fields.begin(), fields.end(),
                         [field](const SettingsFieldInfo& info) { return info.field == field; });
}

int clamp_setting(SettingsField field, long long value) {
    // The value stays a long long until it is inside the range, so the cast to int cannot overflow
    // even for input far beyond int.
    auto hold = [value](int low, int high) {
        return static_cast<int>(std::clamp<long long>(value, low, high));
    };
    switch (field) {
        case F::Timeout: return hold(TIMEOUT_MIN, TIMEOUT_MAX);
        case F::CallCap: return hold(CALL_CAP_MIN, CALL_CAP_MAX);
        case F::CrawlThreads: return hold(CRAWL_THREADS_MIN, CRAWL_THREADS_MAX);
        case F::RequestsAtOnce: return hold(REQUESTS_AT_ONCE_MIN, REQUESTS_AT_ONCE_MAX);
        case F::BackupsKept: return hold(BACKUPS_KEPT_MIN, BACKUPS_KEPT_MAX);
        case F::DetailLevel: return hold(DETAIL_LEVEL_MIN, DETAIL_LEVEL_MAX);
        case F::MaxTokens: return hold(MAX_TOKENS_MIN, MAX_TOKENS_MAX);
        // Fields without a range of their own are only held to what an int can carry.
        default: return hold(INT_LOW, INT_HIGH);
    }
}

double clamp_temperature(double value) {
    // Clamping compares values, and each comparison with NaN is false, so NaN would pass through
    // it. It is turned into 0 first.
    if (std::isnan(value)) return 0.0;
    // Clamps before rounding to a tenth: 0.74 becomes 7.4, then 7, then 0.7, and 9.0 is held at
    // 1.5.
    return std::round(std::clamp(value, 0.0, TEMPERATURE_MAX) * 10.0) / 10.0;
}

// Builds the settings member by member, so one bad value costs only its own field. The entered
// key, model, address and fallback are left empty here, and show_stored_values has to follow
// before they can be shown or used for a call.
Settings Settings::from_profile(const json& profile) {
    Settings s;
    if (!profile.is_object()) return for_ephemeral_run();
    const json& p = profile;
    s.keys = take(p, "keys", json::object());
    s.models = take(p, "models", json::object());
    s.base_urls = take(p, "base_urls", json::object());
    s.provider = take_text(p, "provider").value_or("OpenAI");
    // An empty name counts as missing. Any other name still has to pass the catalogue check below,
    // so `provider` ends up as a name that can be selected.
    if (s.provider.empty()) s.provider = "OpenAI";
    // The provider box shows its first row for a name it does not list.
    if (!ai::is_known_provider(s.provider) || ai::find_provider(s.provider).is_separator)
        s.provider = first_selectable_provider();
    s.timeout = take_ranged(p, "timeout", F::Timeout, 60);
    s.call_cap = take_ranged(p, "call_cap", F::CallCap, 0);
    // The presence test keeps "never set" apart from a number. A profile without the key leaves
    // the optional empty, and a later save does not add it. With the key present but unreadable,
    // the field is set to the lowest value, 1.
    if (p.contains("requests_at_once"))
        s.requests_at_once = take_ranged(p, "requests_at_once", F::RequestsAtOnce, REQUESTS_AT_ONCE_MIN);
    s.saved_fallback_model = take_text(p, "fallback_model").value_or("");
    s.crawl_threads = take_ranged(p, "crawl_threads", F::CrawlThreads, 1);
    s.custom_prompt = take_text(p, "custom_prompt");
    s.avatar = take_text(p, "avatar").value_or("🐱");
    s.theme = take(p, "theme", s.theme);
    s.dev_note_seen = take_bool(p, "dev_note_seen");
    s.disclaimer_acked = take_bool(p, "disclaimer_acked");
    s.rules_acked = take_bool(p, "rules_acked");
    s.sound_enabled = take_bool(p, "sound_enabled");
    s.sound_volume = take_whole(p, "sound_volume");
    // Same presence rule as for requests at once: without the key the optional stays empty and
    // backups_to_keep supplies 50.
    if (p.contains("backups_kept"))
        s.backups_kept = take_ranged(p, "backups_kept", F::BackupsKept, BACKUPS_KEPT_DEFAULT);
    s.activation_open = take_bool(p, "activation_open");
    s.font_family = take_text(p, "font_family");
    s.font_size = take_whole(p, "font_size");
    s.notes = take(p, "notes", json::array());
    s.project_chest = take(p, "project_chest", json::array());
    // Anything but an object leaves the record null, which write_field and key_count read as no
    // activity record.
    if (const auto it = p.find("session_stats"); it != p.end() && it->is_object()) s.session_stats = *it;
    return s;
}

Settings Settings::for_ephemeral_run() {
    Settings s;
    s.avatar = "icon:kitty";
    return s;
}

void Settings::write_to_profile(json& profile, KeyVault* vault, const std::string& profile_name) const {
    // Keys are handled apart from the loop below, and F::Keys is left out of its list, because
    // writing the plain map there would replace what the vault has just placed.
    if (vault) vault->place(profile, keys, profile_name);
    else profile["keys"] = keys;
    // Theme, CustomPrompt, DevNoteSeen, DisclaimerAcked and RulesAcked are not in this list, so
    // this call leaves their keys in the profile as they were. Writing them takes a write_field
    // call for each.
    for (SettingsField f :
         {F::Models, F::BaseUrls, F::Provider, F::Timeout, F::CallCap, F::RequestsAtOnce, F::FallbackModel,
          F::CrawlThreads, F::Notes, F::Avatar, F::ProjectChest, F::Activity, F::SoundEnabled, F::SoundVolume,
          F::FontFamily, F::FontSize, F::BackupsKept, F::ActivationOpen})
        write_field(profile, f);
}

// Writes one field under its table key. ApiKey, Model and BaseUrl write the whole stored map and
// not the entered text, so store_entered_fields must run first for a fresh entry to be included.
void Settings::write_field(json& profile, SettingsField field) const {
    const char* key = settings_field_info(field).key;
    // Run-only fields have no key and end here, which is why the switch needs no cases for them.
    if (!key) return;
    switch (field) {
        case F::Provider: profile[key] = provider; break;
        case F::ApiKey:
        case F::Keys: profile[key] = keys; break;
        case F::Model:
        case F::Models: profile[key] = models; break;
        case F::BaseUrl:
        case F::BaseUrls: profile[key] = base_urls; break;
        case F::Timeout: profile[key] = timeout; break;
        case F::CallCap: profile[key] = call_cap; break;
        case F::RequestsAtOnce: put_optional(profile, key, requests_at_once); break;
        case F::FallbackModel: profile[key] = saved_fallback_model; break;
        case F::CrawlThreads: profile[key] = crawl_threads; break;
        case F::CustomPrompt: put_optional(profile, key, custom_prompt); break;
        case F::Avatar: profile[key] = avatar; break;
        case F::Theme: profile[key] = theme; break;
        case F::DevNoteSeen: put_optional(profile, key, dev_note_seen); break;
        case F::DisclaimerAcked: put_optional(profile, key, disclaimer_acked); break;
        case F::RulesAcked: put_optional(profile, key, rules_acked); break;
        case F::SoundEnabled: put_optional(profile, key, sound_enabled); break;
        case F::SoundVolume: put_optional(profile, key, sound_volume); break;
        case F::BackupsKept: put_optional(profile, key, backups_kept); break;
        case F::ActivationOpen: put_optional(profile, key, activation_open); break;
        case F::FontFamily: put_optional(profile, key, font_family); break;
        case F::FontSize: put_optional(profile, key, font_size); break;
        case F::Notes: profile[key] = notes; break;
        case F::ProjectChest: profile[key] = project_chest; break;
        case F::Activity:
            // A null record is skipped so that it does not overwrite an activity record already in
            // the profile.
            if (!session_stats.is_null()) profile[key] = session_stats;
            break;
        default: break;
    }
}

// Compares a single field. The switch has no default, so a compiler that checks enum switches can
// point out a field added without a case.
bool Settings::same(const Settings& o, SettingsField field) const {
    switch (field) {
        case F::Provider: return provider == o.provider;
        case F::ApiKey: return api_key == o.api_key;
        case F::Model: return model == o.model;
        case F::BaseUrl: return base_url == o.base_url;
        case F::Keys: return keys == o.keys;
        case F::Models: return models == o.models;
        case F::BaseUrls: return base_urls == o.base_urls;
        case F::Timeout: return timeout == o.timeout;
        case F::CallCap: return call_cap == o.call_cap;
        case F::RequestsAtOnce: return requests_at_once == o.requests_at_once;
        case F::FallbackModel:
            // The entered and the saved name both count, since emptying the field changes the
            // first and leaves the second.
            return fallback_model == o.fallback_model && saved_fallback_model == o.saved_fallback_model;
        case F::CrawlThreads: return crawl_threads == o.crawl_threads;
        case F::Voice: return voice == o.voice;
        case F::DetailLevel: return detail_level == o.detail_level;
        case F::Perspective: return perspective == o.perspective;
        case F::Advanced: return advanced == o.advanced;
        case F::Temperature: return temperature == o.temperature;
        case F::MaxTokens: return max_tokens == o.max_tokens;
        case F::CustomPrompt: return custom_prompt == o.custom_prompt;
        case F::Avatar: return avatar == o.avatar;
        case F::Theme: return theme == o.theme;
        case F::DevNoteSeen: return dev_note_seen == o.dev_note_seen;
        case F::DisclaimerAcked: return disclaimer_acked == o.disclaimer_acked;
        case F::RulesAcked: return rules_acked == o.rules_acked;
        case F::SoundEnabled: return sound_enabled == o.sound_enabled;
        case F::SoundVolume: return sound_volume == o.sound_volume;
        case F::BackupsKept: return backups_kept == o.backups_kept;
        case F::ActivationOpen: return activation_open == o.activation_open;
        case F::FontFamily: return font_family == o.font_family;
        case F::FontSize: return font_size == o.font_size;
        case F::Notes: return notes == o.notes;
        case F::ProjectChest: return project_chest == o.project_chest;
        case F::Activity: return session_stats == o.session_stats;
    }
    return true;
}

// Asks same() about each row of the table, so the result follows table order. One edit can yield
// two fields: storing a new key changes both ApiKey and Keys.
std::vector<SettingsField> Settings::differing_fields(const Settings& other) const {
    std::vector<SettingsField> out;
    for (const SettingsFieldInfo& info : settings_fields())
        if (!same(other, info.field)) out.push_back(info.field);
    return out;
}

// --- provider fields -------------------------------------------------------------

std::string Settings::key_id() const {
    if (!ai::is_known_provider(provider)) return "custom";
    const std::string& id = ai::find_provider(provider).key_id;
    return id.empty() ? std::string("custom") : id;
}

// Overwrites the entered fields, and a provider with nothing stored gets an empty key and model.
// Text typed but not yet stored is lost unless store_entered_fields ran before.
void Settings::show_stored_values() {
    const std::string id = key_id();
    api_key = text_at(keys, id);
    model = text_at(models, id);
    base_url = shown_base_url(provider, base_urls);
    fallback_model = saved_fallback_model;
}

// Moves entered text into the maps under the current provider's key id. Empty fields are skipped,
// so clearing the key box does not erase the stored key.
void Settings::store_entered_fields() {
    const std::string id = key_id();
    if (!api_key.empty()) object_at(keys)[id] = api_key;
    if (!model.empty()) object_at(models)[id] = model;
    if (!base_url.empty() && id == "custom") object_at(base_urls)["custom"] = base_url;
    if (!fallback_model.empty()) saved_fallback_model = fallback_model;
}

// The order matters: check the name, store the old provider's entries, switch, then load the new
// ones. Refused and Unchanged return before anything is touched, so picking the current provider
// again keeps unsaved text in the fields.
ProviderSwitch Settings::select_provider(const std::string& name) {
    const ai::ProviderInfo& info = ai::find_provider(name);
    if (info.is_separator || !ai::is_known_provider(name)) return ProviderSwitch::Refused;
    if (name == provider) return ProviderSwitch::Unchanged;

    const std::string old_id = ai::find_provider(provider).key_id;
    if (!old_id.empty()) {
        if (!api_key.empty()) object_at(keys)[old_id] = api_key;
        if (!model.empty()) object_at(models)[old_id] = model;
        // The custom address is kept too, so that it shows again on return.
        if (old_id == "custom" && !base_url.empty()) object_at(base_urls)["custom"] = base_url;
    }
    provider = name;
    const std::string& new_id = info.key_id;
    // Read back from the map after the store above, so this is the key just entered or, if the
    // field was empty, the one stored earlier. An old provider without a key id gives empty text,
    // which can never match below.
    const std::string old_key = old_id.empty() ? std::string() : text_at(keys, old_id);
    const std::string old_model = old_id.empty() ? std::string() : text_at(models, old_id);
    std::string key = text_at(keys, new_id);
    // With stored keys {a: k1, b: k1}, going from a to b erases b's entry and shows an empty key.
    // Two providers that share one key id are exempt, since erasing would remove the entry both
    // use.
    if (!key.empty() && key == old_key && new_id != old_id) {
        object_at(keys).erase(new_id);  // the same key under two providers is a leak
        key.clear();
    }
    std::string new_model = text_at(models, new_id);
    // The model is compared on its own, so it can be dropped while the key stays, or the other way
    // round.
    if (!new_model.empty() && new_model == old_model && new_id != old_id) {
        object_at(models).erase(new_id);
        new_model.clear();
    }
    api_key = key;
    model = new_model;
    base_url = shown_base_url(name, base_urls);
    return ProviderSwitch::Switched;
}

int Settings::cleanup_contaminated() {
    const int removed = cleanup_contaminated_keys(keys, models, key_id());
    // The entered fields are reloaded only when something was removed. Otherwise text typed but
    // not stored yet stays as it is.
    if (removed > 0) {
        STATUS_LOG().info("🧹 Cleaned " + std::to_string(removed) + " contaminated provider entries");
        show_stored_values();
    }
    return removed;
}

// With a active, keys {a: k, b: k, c: x} and models {a: m, b: m, c: m}, b loses its key and its
// model and the result is 1. c keeps its model although it equals the active one, because its key
// differs.
int cleanup_contaminated_keys(json& keys, json& models, const std::string& active_key_id) {
    if (!keys.is_object() || keys.empty()) return 0;
    const auto active = keys.find(active_key_id);
    if (active == keys.end() || !active->is_string() || active->get_ref<const std::string&>().empty())
        return 0;
    // A copy, so the comparison does not depend on an element of the map that is being changed.
    const json active_key = *active;
    std::optional<json> active_model;
    if (models.is_object())
        if (const auto am = models.find(active_key_id); am != models.end()) active_model = *am;

    // Ids are collected first and erased afterwards, because erasing an entry while iterating over
    // the map would invalidate the loop's iterator.
    std::vector<std::string> contaminated;
    for (const auto& [id, key] : keys.items())
        if (id != active_key_id && key == active_key) contaminated.push_back(id);
    for (const auto& id : contaminated) {
        keys.erase(id);
        if (active_model && models.is_object())
            if (const auto m = models.find(id); m != models.end() && *m == *active_model) models.erase(id);
    }
    return static_cast<int>(contaminated.size());
}

// --- writing options ---------------------------------------------------------------

void Settings::set_writing_options(const std::string& new_voice, int detail,
                                   const std::string& new_perspective) {
    // The voice changes only when the name is among the known tones, so an unknown one keeps the
    // current voice while detail and perspective are still applied.
    for (const auto& tone : ai::TONES())
        if (tone.first == new_voice) voice = new_voice;
    detail_level = clamp_setting(F::DetailLevel, detail);
    perspective = new_perspective == "Meta/References" ? new_perspective : std::string("In-World");
}

// --- what AI actions read -------------------------------------------------------------

std::string Settings::effective_base_url() const {
    // The entered address wins, even for a provider that has one in the catalogue.
    return base_url.empty() ? ai::find_provider(provider).base_url : base_url;
}

std::string Settings::api_format() const { return ai::provider_format(provider); }

// Copies the entered values, so later edits do not reach a call already set up. The fallback is
// the entered one and not the saved name: after from_profile it stays empty until
// show_stored_values runs.
ai::AiPanelSettings Settings::ai_call_settings() const {
    ai::AiPanelSettings s;
    s.provider = provider;
    s.api_key = api_key;
    s.model = model;
    s.base_url = effective_base_url();
    s.advanced = advanced;
    s.max_tokens = max_tokens;
    s.temperature = temperature;
    s.timeout = timeout;
    s.call_cap = call_cap;
    s.fallback_model = fallback_model;
    return s;
}

// Gathers what a summarization needs as a copy taken at this moment. Prices come from the
// provider's catalogue entry, and the batch size is 1 when none was set.
EditorAiSettings Settings::editor_ai_settings() const {
    const ai::ProviderInfo& p = ai::find_provider(provider);
    EditorAiSettings out;
    out.provider = provider;
    out.options.api_key = api_key;
    out.options.model = model;
    out.options.base_url = effective_base_url();
    out.options.api_format = api_format();
    out.options.input_cost_per_m = p.input_price();
    out.options.output_cost_per_m = p.output_price();
    out.options.tone = voice;
    out.options.detail_level = detail_level;
    out.options.perspective = perspective;
    out.requests_at_once = batch_requests();
    out.call_cap = call_cap;
    return out;
}

double Settings::estimate_api_cost(long long input_tokens) const {
    return ai::estimate_api_cost(provider, input_tokens);
}

std::size_t Settings::key_count(bool is_persistent) const {
    // keys, models, base_urls, provider, theme, avatar and the four request options
    std::size_t n = 10;
    if (is_persistent) n += 2;  // notes and the project chest
    // Each optional counts once when it holds a value, even false, 0 or empty text. Default
    // settings give 10, or 12 for a persistent run, and a custom prompt plus a sound volume would
    // make that 14.
    for (bool set : {custom_prompt.has_value(), requests_at_once.has_value(), dev_note_seen.has_value(),
                     disclaimer_acked.has_value(), rules_acked.has_value(), sound_enabled.has_value(),
                     sound_volume.has_value(), font_family.has_value(), font_size.has_value(),
                     backups_kept.has_value(), activation_open.has_value(), !session_stats.is_null()})
        n += set ? 1 : 0;
    return n;
}

}  // namespace tw
