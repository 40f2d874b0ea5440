// The database key: found in the keychain (service jp.vestoria.kelvatro, account db_encryption_key) or,
// on the first start, drawn from the operating system's random source and stored there. The key text
// lives only in a SecretText and is never logged or put into an error text.
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>

#include "core/error.h"
#include "platform/secret_text.h"

namespace kelvatro {

inline constexpr std::string_view kKeychainService = "jp.vestoria.kelvatro";
inline constexpr std::string_view kKeychainAccount = "db_encryption_key";
inline constexpr std::size_t kDbKeyBytes = 32;

// The 32 bytes written in order as 64 lower-case hexadecimal digits.
SecretText key_text_from_bytes(const std::array<unsigned char, kDbKeyBytes>& bytes);

// A new key text from getentropy; the error is the random source's own text.
std::expected<SecretText, std::string> generate_db_key();

// The stored key text, used as it is whatever its form; or a new one, stored as a new item. Failures are
// AppError::Encryption: "Keyring access failed: {}", "Keyring error: {}", "Key generation failed: {}",
// "Failed to store key: {}", each with the keychain's or random source's text. The item is never replaced.
AppResult<SecretText> get_or_create_db_key();
// The same for another item (tests, and a keychain shared by several builds).
AppResult<SecretText> get_or_create_db_key(std::string_view service, std::string_view account);

// The raw-key form SQLCipher takes: x'<key text>' (the key bytes of the PRAGMA key literal), so the hex
// digits are the 32 key bytes themselves and no passphrase derivation runs.
SecretText raw_key_literal(const SecretText& key);

}  // namespace kelvatro
