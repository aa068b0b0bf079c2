/*
 * Keeps a secret as a kernel key that is found again by its description in one keyring.
 * open_keyring_entry picks the keyring once, and the entry it returns keeps only that keyring's id
 * and the description. Reading and removing search for the key anew each time, so they see changes
 * made by other processes. Failures are taken from errno right after the failing call and turned
 * into a StoreError.
 */
#include "services/state/token_store.h"

#include <keyutils.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "services/error.h"

namespace quillet::services {
namespace {

// A revoked or expired key counts as no entry, just like an absent one, since its secret can no
// longer be read. Other codes, such as EACCES, leave no_entry false.
StoreError store_error(int err) {
    return StoreError{err == ENOKEY || err == EKEYREVOKED || err == EKEYEXPIRED,
                      os_error_text(err)};
}

class KeyringEntry : public TokenStore {
  public:
    KeyringEntry(key_serial_t keyring, std::string description)
        : m_keyring(keyring), m_description(std::move(description)) {}

    // add_key updates a key of the same type and description already in the keyring, so storing
    // twice replaces the secret and needs no remove first.
    Status<StoreError> store(const std::string& secret) override {
        key_serial_t key =
            add_key("user", m_description.c_str(), secret.data(), secret.size(), m_keyring);
        if (key < 0) return make_err(store_error(errno));
        return ok_unit;
    }

    Result<std::string, StoreError> read() override {
        key_serial_t key = find();
        if (key < 0) return make_err(store_error(errno));
        void* data = nullptr;
        // The library allocates the buffer with malloc and hands it over, hence the free below.
        // The string is built from the returned length, so zero bytes inside the secret are kept.
        long n = keyctl_read_alloc(key, &data);
        if (n < 0) return make_err(store_error(errno));
        std::string out(static_cast<const char*>(data), static_cast<std::size_t>(n));
        std::free(data);
        if (out.empty()) return make_err(StoreError{true, "no stored secret"});
        return out;
    }

    // Removing an entry that does not exist is an error with no_entry set, not a success.
    Status<StoreError> remove() override {
        key_serial_t key = find();
        if (key < 0) return make_err(store_error(errno));
        if (keyctl_unlink(key, m_keyring) < 0) return make_err(store_error(errno));
        return ok_unit;
    }

  private:
    key_serial_t find() const {
        return static_cast<key_serial_t>(
            keyctl_search(m_keyring, "user", m_description.c_str(), 0));
    }

    key_serial_t m_keyring;
    std::string m_description;
};

}  // namespace

Result<std::unique_ptr<TokenStore>, StoreError> open_keyring_entry(const std::string& service,
                                                                   const std::string& user) {
    // The persistent keyring outlives sessions; it is linked into the process keyring only
    // to get its id.
    long keyring = keyctl_get_persistent(static_cast<uid_t>(-1), KEY_SPEC_PROCESS_KEYRING);
    if (keyring < 0) {
        // The 1 asks the kernel to create the user keyring if it does not exist yet. If this fails
        // too, the error returned is from this second call.
        keyring = keyctl_get_keyring_ID(KEY_SPEC_USER_KEYRING, 1);
        if (keyring < 0) return make_err(store_error(errno));
    }
    std::unique_ptr<TokenStore> entry =
        std::make_unique<KeyringEntry>(static_cast<key_serial_t>(keyring), service + ":" + user);
    return entry;
}

}  // namespace quillet::services
