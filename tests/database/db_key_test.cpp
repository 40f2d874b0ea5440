// The database key in a real Secret Service (run inside tests/with-keyring.sh): the first call creates
// and stores a 64-digit key, later calls return the stored item, and a stored value of any form is used
// unchanged.
#include "database/db_key.h"

#include <gtest/gtest.h>

#include "platform/keychain.h"

namespace kelvatro {
namespace {

bool is_lower_hex_key(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

TEST(DbKey, FirstCallCreatesAndStoresTheKeyUnderTheApplicationItem) {
  auto created = get_or_create_db_key();
  ASSERT_TRUE(created.has_value()) << created.error().text;
  EXPECT_TRUE(is_lower_hex_key(created->view()));

  auto stored = find_generic_password("jp.vestoria.kelvatro", "db_encryption_key");
  ASSERT_TRUE(stored.has_value() && stored->has_value());
  EXPECT_EQ((*stored)->view(), created->view());

  auto again = get_or_create_db_key();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->view(), created->view()) << "the key never changes once stored";
}

TEST(DbKey, StoredValueIsUsedWhateverItsForm) {
  ASSERT_TRUE(
      add_generic_password("test.kelvatro.db", "db_encryption_key", SecretText("not hex; it's 'odd'")).has_value());
  auto key = get_or_create_db_key("test.kelvatro.db", "db_encryption_key");
  ASSERT_TRUE(key.has_value()) << key.error().text;
  EXPECT_EQ(key->view(), "not hex; it's 'odd'");
}

}  // namespace
}  // namespace kelvatro
