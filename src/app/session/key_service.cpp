/*
 * Connects the API keys in the settings with the profile file and an optional secret store. The
 * store is made by a factory shared by all instances, on the first call of _keyring, and is owned
 * here; the vault works with a plain pointer to it. Saving lets the vault place the keys in a copy
 * of the profile, which is then written.
 */
#include "app/session/key_service.h"

#include <utility>
#include <vector>

#include "app/session/app_session.h"
#include "core/ai/providers.h"
#include "core/config/app_config.h"
#include "core/config/profile_manager.h"
#include "core/helpers/logs.h"

namespace tw::app {

namespace {

// Empty until a factory is set, which means that there is no keyring.
std::function<std::unique_ptr<SecretStore>()>& secret_store_factory() {
    static std::function<std::unique_ptr<SecretStore>()> factory;
    return factory;
}

}  // namespace

KeyService::KeyService(AppSession& session) : QObject(&session), session_(session) {
    setObjectName(QStringLiteral("keyService"));
}

// A service that has already made its store keeps it; a new factory counts only for stores made
// later.
void KeyService::set_secret_store_factory(std::function<std::unique_ptr<SecretStore>()> factory) {
    secret_store_factory() = std::move(factory);
}

SecretStore* KeyService::_keyring() {
    // When the factory returns null, nothing is remembered and the next call tries again.
    if (!_secret_store && secret_store_factory()) _secret_store = secret_store_factory()();
    return _secret_store.get();
}

QString KeyService::key_location_text(const std::string& key_id, bool has_key) const {
    // The tw:: is needed, as this method hides the free function of the same name.
    return QString::fromStdString(tw::key_location_text(
        key_vault_.location(key_id, has_key, session_.is_persistent && session_.profile_name.has_value())));
}

void KeyService::_store_keys_now() {
    if (!session_.is_persistent || !session_.profile_name) return;
    ProfileManager& profiles = session_.profile_manager();
    json profile = profiles.get_current_profile();
    // Placing has to come before save_profile, because the file is written from this local copy.
    // keys_placed is not emitted here; announce_keys_placed does that.
    key_vault_.place(profile, session_.settings_values().keys, *session_.profile_name);
    if (auto saved = profiles.save_profile(*session_.profile_name, profile); !saved)
        STATUS_LOG().error("Config save error: " + saved.error());
}

int KeyService::_forget_keyring_secrets() {
    SecretStore* store = _keyring();
    if (!store) return 0;
    KeyVault& vault = key_vault_;
    // The store is made on demand, so the vault may not have one yet; a store it already has is
    // kept.
    if (!vault.store()) vault.set_store(store);
    std::vector<std::string> ids{"custom"};
    for (const auto& [name, info] : ai::PROVIDERS())
        if (!info.key_id.empty()) ids.push_back(info.key_id);
    int removed = 0;
    for (const std::string& name : session_.profile_manager().list_profiles()) {
        // A fresh copy for each profile, so ids listed in one file are not carried over to the
        // next.
        std::vector<std::string> all = ids;
        // The file lists the ids it keeps in the keyring; a file that cannot
        // be read still loses the keys of every known provider.
        if (auto profile = session_.profile_manager().read_profile_file(name))
            for (const std::string& id : listed_keyring_ids(*profile)) all.push_back(id);
        removed += vault.forget_profile(name, all);
    }
    if (removed > 0) STATUS_LOG().info("Removed " + std::to_string(removed) + " API keys from the keyring");
    return removed;
}

}  // namespace tw::app
