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

// What to do when the keychain holds no key item: make and store one (no database file holds data
// yet), or refuse (an encrypted database exists, and a new key could never open it).
enum class MissingKey { Create, Refuse };

// The failure texts of the key path that are ours rather than the keychain's.
inline constexpr std::string_view kKeyringLockedText =
    "Keyring is locked: unlock the keyring that holds the database key (jp.vestoria.kelvatro), then start again";
inline constexpr std::string_view kKeyringRetryHint =
    "; make sure the keyring is running and unlocked, then start again";
inline constexpr std::string_view kKeyMissingText =
    "Database key is missing from the keyring (jp.vestoria.kelvatro, db_encryption_key) although the database "
    "exists: restore the keyring item, or move the database file away to start with an empty database";

// The stored key text, used as it is whatever its form; or, when there is none and `when_missing` is
// Create, a new one stored as a new item. Failures are AppError::Encryption: "Keyring access failed: {}"
// (with kKeyringRetryHint after the keychain's text), "Keyring error: {}", kKeyringLockedText (an item,
// or the default collection, in a locked collection: never taken for a missing key),
// kKeyMissingText (no item and `when_missing` is Refuse: nothing is stored), "Key generation failed: {}",
// "Failed to store key: {}". The item is never replaced.
AppResult<SecretText> obtain_db_key(MissingKey when_missing);
// The same for another item (tests, and a keychain shared by several builds).
AppResult<SecretText> obtain_db_key(MissingKey when_missing, std::string_view service, std::string_view account);

// obtain_db_key with MissingKey::Create.
AppResult<SecretText> get_or_create_db_key();
AppResult<SecretText> get_or_create_db_key(std::string_view service, std::string_view account);

// The raw-key form SQLCipher takes: x'<key text>' (the key bytes of the PRAGMA key literal), so the hex
// digits are the 32 key bytes themselves and no passphrase derivation runs.
SecretText raw_key_literal(const SecretText& key);

}  // namespace kelvatro
