#include "core/config/app_config.h"

#include <optional>
#include <vector>

#include "core/config/key_store.h"
#include "core/helpers/logs.h"

namespace tw {

namespace {

// Keys copied from the profile only when it has them.
constexpr const char* OPTIONAL_PROFILE_KEYS[] = {"timeout",          "call_cap",      "fallback_model",
                                                 "crawl_threads",    "custom_prompt", "dev_note_seen",
                                                 "disclaimer_acked", "rules_acked"};

// The profile's value under `key` when it has the expected kind, else `def`.
json take(const json& profile, const char* key, const json& def) {
    auto it = profile.find(key);
    if (it == profile.end() || it->type() != def.type()) {
        // Integer and unsigned/float numbers count as the same kind.
        if (it != profile.end() && it->is_number() && def.is_number()) return *it;
        return def;
    }
    return *it;
}

json theme_default() { return json{{"color_scheme", "purple"}}; }

// `config[key]` as an object, replacing anything that is not one.
json& object_at(json& config, const char* key) {
    json& v = config[key];
    if (!v.is_object()) v = json::object();
    return v;
}

Error config_save_error(const Error& error) {
    STATUS_LOG().error("Config save error: " + error.message);
    return error;
}

}  // namespace

json build_config(bool is_persistent, const json* profile) {
    json config = json::object();
    if (is_persistent && profile && profile->is_object()) {
        const json& p = *profile;
        config["keys"] = take(p, "keys", json::object());
        config["models"] = take(p, "models", json::object());
        config["base_urls"] = take(p, "base_urls", json::object());
        config["provider"] = take(p, "provider", "OpenAI");
        config["ai_settings"] = take(p, "ai_settings", json::object());
        config["ui_preferences"] = take(p, "ui_preferences", json::object());
        config["theme"] = take(p, "theme", theme_default());
        config["notes"] = take(p, "notes", json::array());
        config["avatar"] = take(p, "avatar", "🐱");
        config["project_chest"] = take(p, "project_chest", json::array());
        for (const char* key : OPTIONAL_PROFILE_KEYS)
            if (auto it = p.find(key); it != p.end()) config[key] = *it;
        for (const char* key : RUN_SETTING_KEYS)
            if (auto it = p.find(key); it != p.end()) config[key] = *it;
    } else {
        config["keys"] = json::object();
        config["models"] = json::object();
        config["base_urls"] = json::object();
        config["provider"] = "OpenAI";
        config["ai_settings"] = json::object();
        config["ui_preferences"] = json::object();
        config["theme"] = theme_default();
        config["avatar"] = "icon:kitty";
    }
    return config;
}

int cleanup_contaminated_config(json& config, const std::string& active_key_id) {
    auto keys_it = config.find("keys");
    if (keys_it == config.end() || !keys_it->is_object() || keys_it->empty()) return 0;
    json& keys = *keys_it;
    auto active = keys.find(active_key_id);
    if (active == keys.end() || !active->is_string() || active->get_ref<const std::string&>().empty())
        return 0;
    const json active_key = *active;

    json* models = nullptr;
    if (auto m = config.find("models"); m != config.end() && m->is_object()) models = &*m;
    std::optional<json> active_model;
    if (models) {
        if (auto am = models->find(active_key_id); am != models->end()) active_model = *am;
    }

    std::vector<std::string> contaminated;
    for (const auto& [id, key] : keys.items())
        if (id != active_key_id && key == active_key) contaminated.push_back(id);
    for (const auto& id : contaminated) {
        keys.erase(id);
        if (models && active_model) {
            if (auto m = models->find(id); m != models->end() && *m == *active_model) models->erase(id);
        }
    }
    return static_cast<int>(contaminated.size());
}

int cleanup_contaminated_config_logged(json& config, const std::string& active_key_id) {
    const int removed = cleanup_contaminated_config(config, active_key_id);
    if (removed > 0)
        STATUS_LOG().info("🧹 Cleaned " + std::to_string(removed) + " contaminated provider entries");
    return removed;
}

Result<void> save_config(json& config, const SettingsPanelValues& values, ProfileManager& manager,
                         bool is_persistent, const std::optional<std::string>& profile_name,
                         KeyVault* vault) {
    try {
        const std::string kid = values.fields_key_id.empty() ? std::string("custom") : values.fields_key_id;
        if (!values.api_key.empty()) object_at(config, "keys")[kid] = values.api_key;
        if (!values.model.empty()) object_at(config, "models")[kid] = values.model;
        if (!values.base_url.empty() && kid == "custom")
            object_at(config, "base_urls")["custom"] = values.base_url;
        config["provider"] = values.provider_name;
        if (values.timeout) config["timeout"] = *values.timeout;
        if (values.call_cap) config["call_cap"] = *values.call_cap;
        if (values.crawl_threads) config["crawl_threads"] = *values.crawl_threads;
        if (values.fallback_model && !values.fallback_model->empty())
            config["fallback_model"] = *values.fallback_model;

        if (is_persistent && profile_name) {
            json profile = manager.get_current_profile();
            auto value_or = [&](const char* key, const json& def) {
                auto it = config.find(key);
                return it != config.end() ? *it : def;
            };
            if (vault) vault->place(profile, object_at(config, "keys"), *profile_name);
            else profile["keys"] = object_at(config, "keys");
            profile["models"] = object_at(config, "models");
            profile["base_urls"] = object_at(config, "base_urls");
            profile["provider"] = config["provider"];
            profile["timeout"] = value_or("timeout", 60);
            profile["call_cap"] = value_or("call_cap", 0);
            profile["fallback_model"] = value_or("fallback_model", "");
            profile["crawl_threads"] = value_or("crawl_threads", 1);
            profile["notes"] = value_or("notes", json::array());
            profile["avatar"] = value_or("avatar", "🐱");
            profile["project_chest"] = value_or("project_chest", json::array());
            for (const char* key : RUN_SETTING_KEYS)
                if (auto it = config.find(key); it != config.end()) profile[key] = *it;
            if (auto saved = manager.save_profile(*profile_name, profile); !saved)
                return config_save_error(saved.error_info());
        }
    } catch (const json::exception& e) {
        // A map member of the wrong type (say `keys` holding a string).
        return config_save_error(make_error(e.what()));
    }
    return {};
}

Result<void> write_profile_key(json& config, ProfileManager& manager, bool is_persistent,
                               const std::optional<std::string>& profile_name, const std::string& key,
                               const json& value) {
    config[key] = value;
    if (!is_persistent || !profile_name) return make_error("No profile to write to in this run");
    // The current record is always an object, so setting a key cannot throw.
    json profile = manager.get_current_profile();
    profile[key] = value;
    return manager.save_profile(*profile_name, profile);
}

}  // namespace tw
