#pragma once

#include <memory>

#include "core/config/key_store.h"

namespace tw::app {

// The desktop's secret service (the keyring) through QtKeychain, one secret
// per profile and provider under the service name "Tomewright". Each call
// waits for the answer in a local event loop that takes no user input, at
// most KEYRING_TIMEOUT_MS; a service that does not answer in time counts as
// failed. QtKeychain's plain-text fallback is never used.
class KeyringSecretStore : public SecretStore {
public:
    static constexpr int KEYRING_TIMEOUT_MS = 5000;
    ReadResult read(const std::string& account) override;
    Status write(const std::string& account, const std::string& secret, std::string* error) override;
    Status remove(const std::string& account, std::string* error) override;
};

std::unique_ptr<SecretStore> make_keyring_store();

}  // namespace tw::app
