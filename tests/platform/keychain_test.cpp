// The keychain layer against a real Secret Service (run inside tests/with-keyring.sh): an item is found
// by service and account, holds any text, and is never replaced by a second add.
#include "platform/keychain.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kelvatro
