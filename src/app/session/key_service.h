#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QString>

#include "core/config/key_store.h"

namespace tw::app {

class AppSession;

// Where the API keys are kept beyond the settings: the desktop keyring when
// there is one (the program sets it before it makes its session; tests set a
// store of their own or none, and keys then stay in the profile file), with
// the line the settings column shows about each key's place.
class KeyService : public QObject {
    Q_OBJECT

public:
    explicit KeyService(AppSession& session);

    static void set_secret_store_factory(std::function<std::unique_ptr<SecretStore>()> factory);
    // The vault that places the keys on a profile save.
    KeyVault& key_vault() { return key_vault_; }
    // The keyring, made on first use; null without one.
    SecretStore* _keyring();
    // The settings column's line about where the key of `key_id` is kept.
    QString key_location_text(const std::string& key_id, bool has_key) const;
    // Writes the current profile with its keys placed now (after keys of the
    // file moved into the keyring).
    void _store_keys_now();
    // The factory reset's share: removes every profile's keys from the
    // keyring (before the profile files go). Returns how many were removed.
    int _forget_keyring_secrets();
    // Tells the settings column that the keys were placed (keyring or file).
    void announce_keys_placed() { Q_EMIT keys_placed(); }

Q_SIGNALS:
    // The profile was written with its keys placed (keyring or file).
    void keys_placed();

private:
    AppSession& session_;
    KeyVault key_vault_;
    std::unique_ptr<SecretStore> _secret_store;
};

}  // namespace tw::app
