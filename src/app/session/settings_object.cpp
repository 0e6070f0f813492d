/*
 * Holds the one Settings value of the run and turns every write into signals for the fields that
 * changed. Writes take one of two routes. A setter for a single member goes through _set, which
 * compares, stores and emits. A change that may touch several members goes through _edit, which
 * lets a Settings method work on a copy and hands that copy to replace, where old and new are
 * compared. On both routes the value is stored before the signal goes out, so a slot that reads
 * values() finds the new state.
 */
#include "app/session/settings_object.h"

#include <utility>

#include "core/config/activity.h"
#include "core/config/project_chest.h"

namespace tw::app {

using F = SettingsField;

SettingsObject::SettingsObject(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("settingsObject"));
}

void SettingsObject::replace(Settings settings) {
    // The comparison must come before the move: afterwards the old values are gone and nothing
    // could be announced.
    const std::vector<SettingsField> fields = _settings.differing_fields(settings);
    _settings = std::move(settings);
    // The signals start once the whole new value is in place, so a slot called for the first field
    // already sees the others. The list is local, and a slot that calls a setter does not disturb
    // this loop.
    for (SettingsField field : fields) Q_EMIT changed(field);
}

void SettingsObject::_edit(const std::function<void(Settings&)>& edit) {
    // The edit runs on a copy because replace needs the untouched old value to compare with.
    Settings next = _settings;
    edit(next);
    replace(std::move(next));
}

// T is deduced from both the member and the value, so the two must have exactly the same type.
// That is why setters of optional members wrap their argument in std::optional first.
template <class T>
void SettingsObject::_set(T Settings::*member, T value, SettingsField field) {
    // An equal value ends here without a signal, which also stops a view that writes back what it
    // was just shown. An empty optional differs from one holding false or 0, so the first explicit
    // choice is still stored and announced.
    if (_settings.*member == value) return;
    _settings.*member = std::move(value);
    Q_EMIT changed(field);
}

// --- the AI provider ------------------------------------------------------------------

ProviderSwitch SettingsObject::select_provider(const std::string& name) {
    // The lambda overwrites this before replace emits anything; the caller gets the outcome after
    // directly connected slots have run.
    ProviderSwitch outcome = ProviderSwitch::Refused;
    _edit([&](Settings& s) { outcome = s.select_provider(name); });
    return outcome;
}

void SettingsObject::set_api_key(const std::string& key) { _set(&Settings::api_key, key, F::ApiKey); }
void SettingsObject::set_model(const std::string& model) { _set(&Settings::model, model, F::Model); }
void SettingsObject::set_base_url(const std::string& url) { _set(&Settings::base_url, url, F::BaseUrl); }

void SettingsObject::set_timeout(int seconds) {
    // Clamping comes before the comparison in _set, so an input that clamps to the value already
    // held emits nothing.
    _set(&Settings::timeout, clamp_setting(F::Timeout, seconds), F::Timeout);
}

void SettingsObject::set_call_cap(int calls) {
    _set(&Settings::call_cap, clamp_setting(F::CallCap, calls), F::CallCap);
}

void SettingsObject::set_requests_at_once(int requests) {
    _set(&Settings::requests_at_once, std::optional<int>(clamp_setting(F::RequestsAtOnce, requests)),
         F::RequestsAtOnce);
}

void SettingsObject::set_fallback_model(const std::string& model) {
    _set(&Settings::fallback_model, model, F::FallbackModel);
}

void SettingsObject::set_crawl_threads(int threads) {
    _set(&Settings::crawl_threads, clamp_setting(F::CrawlThreads, threads), F::CrawlThreads);
}

void SettingsObject::set_backups_kept(int count) {
    _set(&Settings::backups_kept, std::optional<int>(clamp_setting(F::BackupsKept, count)), F::BackupsKept);
}

void SettingsObject::set_activation_open(bool open) {
    _set(&Settings::activation_open, std::optional<bool>(open), F::ActivationOpen);
}

void SettingsObject::store_entered_fields() {
    _edit([](Settings& s) { s.store_entered_fields(); });
}

int SettingsObject::cleanup_contaminated() {
    int removed = 0;
    // The count leaves through the captured variable, while the signals come from comparing the
    // settings before and after.
    _edit([&](Settings& s) { removed = s.cleanup_contaminated(); });
    return removed;
}

// --- writing options ------------------------------------------------------------------

void SettingsObject::set_voice(const std::string& voice) {
    // The other two options are passed back as they stand in the copy, so only the voice is asked
    // to change.
    _edit([&](Settings& s) { s.set_writing_options(voice, s.detail_level, s.perspective); });
}

void SettingsObject::set_detail_level(int level) {
    _set(&Settings::detail_level, clamp_setting(F::DetailLevel, level), F::DetailLevel);
}

void SettingsObject::set_perspective(const std::string& perspective) {
    _edit([&](Settings& s) { s.set_writing_options(s.voice, s.detail_level, perspective); });
}

void SettingsObject::set_writing_options(const std::string& voice, int detail,
                                         const std::string& perspective) {
    _edit([&](Settings& s) { s.set_writing_options(voice, detail, perspective); });
}

void SettingsObject::set_advanced(bool on) { _set(&Settings::advanced, on, F::Advanced); }

void SettingsObject::set_temperature(double temperature) {
    _set(&Settings::temperature, clamp_temperature(temperature), F::Temperature);
}

void SettingsObject::set_max_tokens(int tokens) {
    _set(&Settings::max_tokens, clamp_setting(F::MaxTokens, tokens), F::MaxTokens);
}

// --- the profile's own choices -------------------------------------------------------------

void SettingsObject::set_custom_prompt(const std::string& prompt) {
    // An empty prompt is stored as a set value, which is not the same as no value.
    _set(&Settings::custom_prompt, std::optional<std::string>(prompt), F::CustomPrompt);
}

void SettingsObject::set_avatar(const std::string& avatar) { _set(&Settings::avatar, avatar, F::Avatar); }

void SettingsObject::set_accent(const std::string& color, const std::string& name) {
    // Starts from the existing theme so that its other keys survive; anything that is not a JSON
    // object is replaced by an empty one, since string keys need an object.
    json theme = _settings.theme.is_object() ? _settings.theme : json::object();
    theme["accent_color"] = color;
    theme["accent_name"] = name;
    _set(&Settings::theme, std::move(theme), F::Theme);
}

void SettingsObject::set_dev_note_seen(bool seen) {
    _set(&Settings::dev_note_seen, std::optional<bool>(seen), F::DevNoteSeen);
}

void SettingsObject::set_disclaimer_acked(bool acked) {
    _set(&Settings::disclaimer_acked, std::optional<bool>(acked), F::DisclaimerAcked);
}

void SettingsObject::set_rules_acked(bool acked) {
    _set(&Settings::rules_acked, std::optional<bool>(acked), F::RulesAcked);
}

void SettingsObject::set_sound_enabled(bool on) {
    _set(&Settings::sound_enabled, std::optional<bool>(on), F::SoundEnabled);
}

void SettingsObject::set_sound_volume(int volume) {
    _set(&Settings::sound_volume, std::optional<int>(volume), F::SoundVolume);
}

void SettingsObject::set_editor_font(const std::string& family, int size) {
    // These are two separate changes: a slot called for FontFamily still reads the old size.
    _set(&Settings::font_family, std::optional<std::string>(family), F::FontFamily);
    _set(&Settings::font_size, std::optional<int>(size), F::FontSize);
}

// --- profile data -------------------------------------------------------------------------

void SettingsObject::set_notes(const std::vector<Note>& notes) {
    _set(&Settings::notes, notes_to_json(notes), F::Notes);
}

void SettingsObject::add_to_chest(const std::string& path, long long entry_count, const std::string& now) {
    json chest = _settings.project_chest;
    // The tw:: is needed because the member function of the same name hides the free one. It edits
    // a copy, so _set can still tell whether the chest changed.
    tw::add_to_chest(chest, path, entry_count, now);
    _set(&Settings::project_chest, std::move(chest), F::ProjectChest);
}

bool SettingsObject::remove_from_chest(const std::string& path) {
    json chest = _settings.project_chest;
    // With no matching item the copy is dropped and no signal is sent.
    if (!tw::remove_from_chest(chest, path)) return false;
    _set(&Settings::project_chest, std::move(chest), F::ProjectChest);
    return true;
}

void SettingsObject::log_activity(const std::string& type, bool is_persistent) {
    json record = _settings.session_stats;
    tw::log_activity(record, is_persistent, type);
    _set(&Settings::session_stats, std::move(record), F::Activity);
}

void SettingsObject::reset_activity() {
    // Starts from a null record rather than the current one, so nothing of the old record is
    // carried over.
    json record;
    reset_activity_record(record);
    _set(&Settings::session_stats, std::move(record), F::Activity);
}

}  // namespace tw::app
