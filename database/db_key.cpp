// Key creation and the keychain round trip of the database key.
#include "database/db_key.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/keychain.h"

namespace kelvatro {

// Creates the database key, keeps it in the keychain and formats it for SQLCipher. obtain_db_key
// looks for the stored item first and generates a key only when the keychain reports that none
// exists and the caller allows creation. A new key is random bytes turned into hexadecimal text,
// and it is stored before it is returned.
SecretText key_text_from_bytes(const std::array<unsigned char, kDbKeyBytes>& bytes) {
  constexpr std::string_view digits = "0123456789abcdef";
  SecretText text;
  text.reserve(kDbKeyBytes * 2);
  for (unsigned char byte : bytes) {
    // The high half of the byte comes first: 0xa7 gives 'a' from 0xa7 >> 4 = 10, then '7' from
    // 0xa7 & 0x0f = 7.
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0x0f]);
  }
  return text;
}

std::expected<SecretText, std::string> generate_db_key() {
  std::array<unsigned char, kDbKeyBytes> bytes{};
  // getentropy fills the whole buffer or fails, and it accepts at most 256 bytes per call, well
  // above the 32 asked for here.
  if (getentropy(bytes.data(), bytes.size()) != 0) return std::unexpected(std::string(std::strerror(errno)));
  SecretText text = key_text_from_bytes(bytes);
  // The raw bytes are the key itself, so the stack copy is cleared once the text holds it.
  wipe_memory(bytes.data(), bytes.size());
  return text;
}

AppResult<SecretText> obtain_db_key(MissingKey when_missing) {
  return obtain_db_key(when_missing, kKeychainService, kKeychainAccount);
}

AppResult<SecretText> obtain_db_key(MissingKey when_missing, std::string_view service, std::string_view account) {
  auto found = find_generic_password(service, account);
  // A failed lookup ends here and never reaches key creation, since a locked or unreadable
  // keychain says nothing about whether a key exists.
  if (!found) {
    const KeychainError& error = found.error();
    switch (error.step) {
      case KeychainStep::Access:
        return std::unexpected(
            AppError::encryption("Keyring access failed: " + error.text + std::string(kKeyringRetryHint)));
      case KeychainStep::Locked:
        return std::unexpected(AppError::encryption(std::string(kKeyringLockedText)));
      case KeychainStep::Read:
      case KeychainStep::Store:
        break;
    }
    return std::unexpected(AppError::encryption("Keyring error: " + error.text));
  }
  if (found->has_value()) return std::move(**found);
  if (when_missing == MissingKey::Refuse) return std::unexpected(AppError::encryption(std::string(kKeyMissingText)));

  auto key = generate_db_key();
  if (!key) return std::unexpected(AppError::encryption("Key generation failed: " + key.error()));
  // The key is handed out only after it is stored; a database encrypted with an unsaved key could
  // not be opened on the next start.
  if (auto stored = add_generic_password(service, account, *key); !stored) {
    if (stored.error().step == KeychainStep::Locked)
      return std::unexpected(AppError::encryption(std::string(kKeyringLockedText)));
    return std::unexpected(AppError::encryption("Failed to store key: " + stored.error().text));
  }
  return std::move(*key);
}

AppResult<SecretText> get_or_create_db_key() { return obtain_db_key(MissingKey::Create); }

AppResult<SecretText> get_or_create_db_key(std::string_view service, std::string_view account) {
  return obtain_db_key(MissingKey::Create, service, account);
}

SecretText raw_key_literal(const SecretText& key) {
  SecretText literal;
  // The three extra characters are the x and the two quotes, so a generated key of 64 digits gives
  // a literal of 67.
  literal.reserve(key.size() + 3);
  literal.append("x'");
  literal.append(key.view());
  literal.append("'");
  return literal;
}

}  // namespace kelvatro
