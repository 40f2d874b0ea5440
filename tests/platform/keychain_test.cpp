// The keychain layer against a real Secret Service (run inside tests/with-keyring.sh): an item is found
// by service and account, holds any text, and is never replaced by a second add.
#include "platform/keychain.h"

#include <gtest/gtest.h>

#include "tests/support/keyring_control.h"

namespace kelvatro {
namespace {

std::string found_value(std::string_view service, std::string_view account) {
  auto found = find_generic_password(service, account);
  if (!found) return "error: " + found.error().text;
  if (!found->has_value()) return "none";
  return std::string((*found)->view());
}

TEST(Keychain, AddedItemIsFoundByServiceAndAccount) {
  EXPECT_EQ(found_value("test.kelvatro.added", "account"), "none");
  ASSERT_TRUE(add_generic_password("test.kelvatro.added", "account", SecretText("it's; \"any\" text")).has_value());
  EXPECT_EQ(found_value("test.kelvatro.added", "account"), "it's; \"any\" text");
  EXPECT_EQ(found_value("test.kelvatro.added", "other-account"), "none");
  EXPECT_EQ(found_value("test.kelvatro.other", "account"), "none");
}

TEST(Keychain, SecondAddNeverReplacesTheItem) {
  ASSERT_TRUE(add_generic_password("test.kelvatro.once", "account", SecretText("first")).has_value());
  auto second = add_generic_password("test.kelvatro.once", "account", SecretText("second"));
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().step, KeychainStep::Store);
  EXPECT_FALSE(second.error().text.empty());
  EXPECT_EQ(found_value("test.kelvatro.once", "account"), "first");
}

// A locked login keyring beside an unlocked default: the item exists, so neither a lookup nor an add
// may act as if it were missing (an add would make a second item with another value).
TEST(Keychain, ItemInALockedCollectionIsLockedNeverMissing) {
  ASSERT_TRUE(add_generic_password("test.kelvatro.locked", "account", SecretText("the key")).has_value());
  ASSERT_EQ(testing::lock_default_collection_behind_open_session(), "");

  auto found = find_generic_password("test.kelvatro.locked", "account");
  ASSERT_FALSE(found.has_value()) << "a locked item was answered as " << (found->has_value() ? "found" : "missing");
  EXPECT_EQ(found.error().step, KeychainStep::Locked);

  auto added = add_generic_password("test.kelvatro.locked", "account", SecretText("a second key"));
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().step, KeychainStep::Locked);
  EXPECT_EQ(testing::count_keychain_items("test.kelvatro.locked", "account"), 1);
  // Items elsewhere are still found and added in the open default collection.
  ASSERT_TRUE(add_generic_password("test.kelvatro.open", "account", SecretText("open")).has_value());
  EXPECT_EQ(found_value("test.kelvatro.open", "account"), "open");
}

}  // namespace
}  // namespace kelvatro
