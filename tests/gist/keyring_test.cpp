// The real kernel keyring, in a fresh session keyring of its own. Skipped, with the reason,
// where the kernel refuses keyrings (some containers).
#include <gtest/gtest.h>
#include <keyutils.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "services/state/token_store.h"

namespace quillet::testing {
namespace {

TEST(Keyring, StoreReadDelete) {
    if (keyctl_join_session_keyring(nullptr) < 0)
        GTEST_SKIP() << "the kernel refuses a new session keyring: " << std::strerror(errno);
    // A service name of its own, so that a real stored token is never touched.
    const std::string service = "com.quillet.test." + std::to_string(::getpid());
    auto entry = services::open_keyring_entry(service, "github-token");
    if (!entry.ok()) GTEST_SKIP() << "no usable keyring: " << entry.error().text;
    auto& store = **entry;

    auto none = store.read();
    ASSERT_FALSE(none.ok());
    EXPECT_TRUE(none.error().no_entry) << none.error().text;
    auto stored = store.store("gho_first");
    if (!stored.ok() && !stored.error().no_entry &&
        stored.error().text.find("Operation not permitted") != std::string::npos)
        GTEST_SKIP() << "the keyring refuses keys: " << stored.error().text;
    ASSERT_TRUE(stored.ok()) << stored.error().text;
    ASSERT_TRUE(store.store("gho_second").ok());  // replaces
    EXPECT_EQ(store.read().value_or(""), "gho_second");
    ASSERT_TRUE(store.remove().ok());
    auto gone = store.remove();
    ASSERT_FALSE(gone.ok());
    EXPECT_TRUE(gone.error().no_entry);
    EXPECT_TRUE(store.read().error().no_entry);
}

}  // namespace
}  // namespace quillet::testing
