// The keychain layer: find and add a generic-password item by service and account. These two plain
// functions are the whole surface, so each platform supplies its own implementation file at build time
// (keychain_secret_service.cpp: the freedesktop Secret Service through libsecret). Items are never
// replaced or deleted through this layer.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/secret_text.h"

namespace kelvatro {

// Which step of a keychain call failed, with the keychain's own error text.
enum class KeychainStep {
  Access,  // the keychain could not be reached at all (no session, service refused)
  Read,    // the keychain was reached but looking the item up failed
  Locked,  // the item (or, when adding, the default collection) is in a locked collection
  Store,   // adding the item failed
};

struct KeychainError {
  KeychainStep step = KeychainStep::Access;
  std::string text;
};

// The value of the item with this service and account; nullopt when no such item exists. An item that
// exists only in a locked collection is the error Locked, never "no item": the caller must not take it
// for a missing key. Nothing is unlocked and no prompt is shown.
std::expected<std::optional<SecretText>, KeychainError> find_generic_password(std::string_view service,
                                                                              std::string_view account);

// Adds a new item holding `value` to the default collection. Fails (step Store; Locked when the default
// collection or an item of the same name is locked; Access when the keychain cannot be reached) rather
// than replacing anything.
std::expected<void, KeychainError> add_generic_password(std::string_view service, std::string_view account,
                                                        const SecretText& value);

}  // namespace kelvatro
