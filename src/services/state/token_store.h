// The stored GitHub token: one entry of a credential store (service, user), with store,
// read and delete. "No entry" is told apart from every other failure, which carries the
// store's text. The real store is the kernel keyring (libkeyutils): the persistent keyring,
// falling back to the user keyring. Tests use a fake. Thread-safe.
#pragma once

#include <memory>
#include <string>

#include "common/result.h"

namespace quillet::services {

inline constexpr const char* kTokenUser = "github-token";

struct StoreError {
    bool no_entry = false;
    std::string text;
};

class TokenStore {
  public:
    virtual ~TokenStore() = default;
    virtual Status<StoreError> store(const std::string& secret) = 0;
    virtual Result<std::string, StoreError> read() = 0;
    virtual Status<StoreError> remove() = 0;
};

// The kernel-keyring entry "service:user" of key type "user". Fails when the kernel
// refuses both keyrings.
Result<std::unique_ptr<TokenStore>, StoreError> open_keyring_entry(const std::string& service,
                                                                   const std::string& user);

}  // namespace quillet::services
