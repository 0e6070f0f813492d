#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/util/json_io.h"

namespace tw {

// A place outside the profile file where API keys can be kept: the desktop's
// secret service in the program, a map in memory in tests. Calls block until
// the store answers. Each secret is named by profile and key id.
class SecretStore {
public:
    enum class Status { Ok, NotFound, Failed };
    struct ReadResult {
        Status status = Status::Failed;
        std::string secret;
        std::string error;
    };
    virtual ~SecretStore() = default;
    virtual ReadResult read(const std::string& account) = 0;
    // Ok only when the store confirmed the write.
    virtual Status write(const std::string& account, const std::string& secret, std::string* error) = 0;
    // Ok or NotFound when no such secret remains.
    virtual Status remove(const std::string& account, std::string* error) = 0;
};

// The account name of a profile's key: "<profile>/<key id>".
std::string secret_account(const std::string& profile, const std::string& key_id);

// Profile field listing the key ids whose keys sit in the store (the keys
// themselves never appear in the file then).
inline constexpr const char* KEYRING_KEYS_FIELD = "keyring_keys";

// A store kept in memory, for tests; `failing` makes every call fail as a
// missing secret service does.
class MemorySecretStore : public SecretStore {
public:
    ReadResult read(const std::string& account) override;
    Status write(const std::string& account, const std::string& secret, std::string* error) override;
    Status remove(const std::string& account, std::string* error) override;

    bool failing = false;
    std::map<std::string, std::string> secrets;
    int writes = 0;
};

// Where a provider's key is kept, for the settings column.
enum class KeyLocation { None, Keyring, ProfileFile, RunOnly, KeyringUnreadable };

// Moves a profile's API keys between its file and a secret store.
//
// Loading reads the listed keys from the store into the settings' `keys`. Keys found in the file are copied
// into the store; each leaves the file only once the store has confirmed its write. When the store does not
// answer, keys stay in the file (created 0600 by the profile manager) and the
// rest of the run does not ask the store again. Without a store, or in an
// ephemeral run, keys go nowhere but the map and the file as before.
class KeyVault {
public:
    explicit KeyVault(SecretStore* store = nullptr) : _store(store) {}

    void set_store(SecretStore* store);
    SecretStore* store() const { return _store; }
    bool store_works() const { return _store && !_store_failed; }

    // Fills `config_keys` from the store for every id listed in `profile`.
    // Returns true when keys of the file were moved into the store, so the
    // caller should write the profile again (`place` then leaves them out).
    bool load(json& config_keys, const json& profile, const std::string& profile_name);

    // Before the profile is written: sets profile["keys"] to the keys the
    // store does not hold and profile["keyring_keys"] to the ids it holds.
    // Keys changed since the last write are written to the store first; ids
    // removed from the map are removed from the store.
    void place(json& profile, const json& config_keys, const std::string& profile_name);

    // Where the key of `key_id` is kept now (`persistent` false: run only).
    KeyLocation location(const std::string& key_id, bool has_key, bool persistent) const;

    // Removes every secret of `profile_name` that the vault knows of and of
    // each id in `key_ids`. Returns the number of secrets removed.
    int forget_profile(const std::string& profile_name, const std::vector<std::string>& key_ids);

    // The last store error, for the log.
    const std::string& last_error() const { return _last_error; }

private:
    bool _write(const std::string& account, const std::string& secret);

    SecretStore* _store = nullptr;
    bool _store_failed = false;
    std::string _last_error;
    std::string _profile;
    std::map<std::string, std::string> _in_store;  // key id -> the secret the store holds
    std::set<std::string> _unreadable;             // listed ids the store could not give back
};

// The label the settings column shows under the API key field.
std::string key_location_text(KeyLocation location);

// The key ids a profile file lists as kept in the store.
std::vector<std::string> listed_keyring_ids(const json& profile);

}  // namespace tw
