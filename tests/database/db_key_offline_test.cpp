// The database key without a keychain: its text form, fresh keys from the random source, and the refusal
// when no Secret Service can be reached (the session bus points nowhere).
#include "database/db_key.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>

namespace kelvatro {
namespace {

TEST(DbKeyText, BytesAsLowerCaseHexDigits) {
  std::array<unsigned char, 32> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 8 + 1);
  bytes[31] = 0xff;
  bytes[0] = 0x00;
  EXPECT_EQ(key_text_from_bytes(bytes).view(), "0009111921293139414951596169717981899199a1a9b1b9c1c9d1d9e1e9f1ff");
  EXPECT_EQ(raw_key_literal(SecretText("ab12")).view(), "x'ab12'");
}

TEST(DbKeyText, FreshKeysAreRandom) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    auto key = generate_db_key();
    ASSERT_TRUE(key.has_value());
    ASSERT_EQ(key->size(), 64u);
    EXPECT_EQ(key->view().find_first_not_of("0123456789abcdef"), std::string_view::npos);
    seen.emplace(key->view());
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST(DbKeyRefusal, NoSecretServiceIsKeyringAccessFailed) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelvatro-no-bus", 1);
  unsetenv("DISPLAY");
  auto key = get_or_create_db_key("test.kelvatro.refused", "db_encryption_key");
  ASSERT_FALSE(key.has_value());
  EXPECT_EQ(key.error().kind, AppErrorKind::Encryption);
  const std::string prefix = "Keyring access failed: ";
  EXPECT_TRUE(key.error().text.starts_with(prefix)) << key.error().text;
  EXPECT_GT(key.error().text.size(), prefix.size()) << "the keychain's own text follows";
}

}  // namespace
}  // namespace kelvatro
