#include "core/config/key_store.h"

#include <algorithm>

namespace tw {

std::string secret_account(const std::string& profile, const std::string& key_id) {
    return profile + "/" + key_id;
}

SecretStore::ReadResult MemorySecretStore::read(const std::string& account) {
    if (failing) return {Status::Failed, {}, "No secret service is running"};
    auto it = secrets.find(account);
    if (it == secrets.end()) return {Status::NotFound, {}, {}};
    return {Status::Ok, it->second, {}};
}

SecretStore::Status MemorySecretStore::write(const std::string& account, const std::string& secret,
                                             std::string* error) {
    if (failing) {
        if (error) *error = "No secret service is running";
        return Status::Failed;
    }
    secrets[account] = secret;
    ++writes;
    return Status::Ok;
}

SecretStore::Status MemorySecretStore::remove(const std::string& account, std::string* error) {
    if (failing) {
        if (error) *error = "No secret service is running";
        return Status::Failed;
    }
    return secrets.erase(account) ? Status::Ok : Status::NotFound;
}

std::vector<std::string> listed_keyring_ids(const json& profile) {
    std::vector<std::string> ids;
    if (!profile.is_object()) return ids;
    auto it = profile.find(KEYRING_KEYS_FIELD);
    if (it == profile.end() || !it->is_array()) return ids;
    for (const json& id : *it)
        if (id.is_string() && !id.get_ref<const std::string&>().empty()) ids.push_back(id.get<std::string>());
    return ids;
}

void KeyVault::set_store(SecretStore* store) {
    _store = store;
    _store_failed = false;
    _in_store.clear();
    _unreadable.clear();
}

bool KeyVault::_write(const std::string& account, const std::string& secret) {
    if (!store_works()) return false;
    std::string error;
    if (_store->write(account, secret, &error) == SecretStore::Status::Ok) return true;
    // One failure is enough: asking a service that is not there again would
    // only make every later save wait.
    _store_failed = true;
    _last_error = error;
    return false;
}

bool KeyVault::load(json& config_keys, const json& profile, const std::string& profile_name) {
    _profile = profile_name;
    _in_store.clear();
    _unreadable.clear();
    if (!config_keys.is_object()) config_keys = json::object();
    if (!_store) return false;
    for (const std::string& id : listed_keyring_ids(profile)) {
        // A key typed while the store was away sits in the file and is newer.
        auto in_file = config_keys.find(id);
        if (in_file != config_keys.end() && in_file->is_string() &&
            !in_file->get_ref<const std::string&>().empty())
            continue;
        if (!store_works()) {
            _unreadable.insert(id);
            continue;
        }
        const SecretStore::ReadResult got = _store->read(secret_account(profile_name, id));
        if (got.status == SecretStore::Status::Ok) {
            config_keys[id] = got.secret;
            _in_store[id] = got.secret;
        } else if (got.status == SecretStore::Status::Failed) {
            _store_failed = true;
            _last_error = got.error;
            _unreadable.insert(id);
        }
        // NotFound: the secret was removed outside the program; the id is dropped.
    }
    // Keys still in the file move into the store.
    bool moved = false;
    for (const auto& [id, key] : config_keys.items()) {
        if (!key.is_string() || key.get_ref<const std::string&>().empty()) continue;
        if (_in_store.count(id)) continue;
        if (_write(secret_account(profile_name, id), key.get<std::string>())) {
            _in_store[id] = key.get<std::string>();
            moved = true;
        }
    }
    return moved;
}

void KeyVault::place(json& profile, const json& config_keys, const std::string& profile_name) {
    if (profile_name != _profile) {
        // A different profile: nothing of the old one's store state applies.
        _profile = profile_name;
        _in_store.clear();
        _unreadable.clear();
    }
    json file_keys = json::object();
    json listed = json::array();
    std::set<std::string> present;
    if (config_keys.is_object()) {
        for (const auto& [id, key] : config_keys.items()) {
            if (!key.is_string() || key.get_ref<const std::string&>().empty()) continue;
            const std::string secret = key.get<std::string>();
            present.insert(id);
            auto held = _in_store.find(id);
            const bool stored = (held != _in_store.end() && held->second == secret) ||
                                _write(secret_account(profile_name, id), secret);
            if (stored) {
                _in_store[id] = secret;
                _unreadable.erase(id);
                listed.push_back(id);
            } else {
                file_keys[id] = secret;
                _in_store.erase(id);
            }
        }
    }
    // Listed keys the store could not give back this run stay listed, so a
    // later run with the service back still finds them.
    for (const std::string& id : _unreadable)
        if (!present.count(id)) listed.push_back(id);
    // Keys removed from the map leave the store too.
    for (auto it = _in_store.begin(); it != _in_store.end();) {
        if (present.count(it->first)) {
            ++it;
            continue;
        }
        std::string error;
        if (store_works()) _store->remove(secret_account(profile_name, it->first), &error);
        it = _in_store.erase(it);
    }
    profile["keys"] = std::move(file_keys);
    if (listed.empty()) {
        profile.erase(KEYRING_KEYS_FIELD);
    } else {
        profile[KEYRING_KEYS_FIELD] = std::move(listed);
    }
}

KeyLocation KeyVault::location(const std::string& key_id, bool has_key, bool persistent) const {
    if (!persistent) return has_key ? KeyLocation::RunOnly : KeyLocation::None;
    if (_unreadable.count(key_id) && !has_key) return KeyLocation::KeyringUnreadable;
    if (!has_key) return KeyLocation::None;
    if (_in_store.count(key_id)) return KeyLocation::Keyring;
    // Not written yet: where the next save will put it.
    return store_works() ? KeyLocation::Keyring : KeyLocation::ProfileFile;
}

int KeyVault::forget_profile(const std::string& profile_name, const std::vector<std::string>& key_ids) {
    if (!_store) return 0;
    std::set<std::string> ids(key_ids.begin(), key_ids.end());
    if (profile_name == _profile)
        for (const auto& [id, secret] : _in_store) ids.insert(id);
    int removed = 0;
    for (const std::string& id : ids) {
        std::string error;
        if (_store->remove(secret_account(profile_name, id), &error) == SecretStore::Status::Ok) ++removed;
    }
    if (profile_name == _profile) {
        _in_store.clear();
        _unreadable.clear();
    }
    return removed;
}

std::string key_location_text(KeyLocation location) {
    switch (location) {
        case KeyLocation::None: return "";
        case KeyLocation::Keyring: return "🔐 Key kept in the desktop keyring";
        case KeyLocation::ProfileFile: return "📄 Key kept in the profile file (no keyring service)";
        case KeyLocation::RunOnly: return "🌙 Key kept for this run only";
        case KeyLocation::KeyringUnreadable: return "⚠ Key is in the keyring, which is not answering";
    }
    return "";
}

}  // namespace tw
