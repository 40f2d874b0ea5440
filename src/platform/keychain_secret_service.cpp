// The keychain layer on Linux: generic-password items of the freedesktop Secret Service (GNOME Keyring,
// KWallet ...) through libsecret. An item is found by its "service" and "account" attributes and added
// to the default collection; the value travels only in libsecret's secure memory and in SecretText.
#include "platform/keychain.h"

#include <libsecret/secret.h>

#include <memory>

#include "core/try.h"

namespace kelvatro {
namespace {

// Items match by attributes alone, whatever schema name another program stored them under.
const SecretSchema kGenericPasswordSchema = {"org.freedesktop.Secret.Generic",
                                             SECRET_SCHEMA_DONT_MATCH_NAME,
                                             {
                                                 {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                                 {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                                 {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                             },
                                             0,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr};

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, GObjectUnref>;
using ItemPtr = std::unique_ptr<SecretItem, GObjectUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

KeychainError take_error(KeychainStep step, GError* error, std::string_view fallback) {
  std::unique_ptr<GError, ErrorFree> owned(error);
  std::string text = owned != nullptr && owned->message != nullptr ? owned->message : std::string(fallback);
  return KeychainError{step, std::move(text)};
}

std::expected<ServicePtr, KeychainError> connect_service() {
  GError* error = nullptr;
  ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
  if (service == nullptr) return std::unexpected(take_error(KeychainStep::Access, error, "Secret Service unavailable"));
  return service;
}

AttributesPtr item_attributes(std::string_view service, std::string_view account) {
  const std::string service_text(service);
  const std::string account_text(account);
  return AttributesPtr(secret_attributes_build(&kGenericPasswordSchema, "service", service_text.c_str(), "account",
                                               account_text.c_str(), nullptr));
}

struct ItemListFree {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

// Every item with these attributes, locked or not, without unlocking anything: libsecret's own lookup
// tries to unlock a locked item and, when no prompt can be shown, answers "nothing" without an error,
// which a caller would take for a missing item. The first unlocked item's value is the answer; items
// that are all locked are the error Locked.
std::expected<std::optional<SecretText>, KeychainError> lookup(SecretService* service, GHashTable* attributes) {
  GError* error = nullptr;
  ItemListPtr items(
      secret_service_search_sync(service, &kGenericPasswordSchema, attributes, SECRET_SEARCH_ALL, nullptr, &error));
  if (error != nullptr) return std::unexpected(take_error(KeychainStep::Read, error, ""));
  bool any_locked = false;
  for (GList* node = items.get(); node != nullptr; node = node->next) {
    auto* item = static_cast<SecretItem*>(node->data);
    if (secret_item_get_locked(item)) {
      any_locked = true;
      continue;
    }
    if (!secret_item_load_secret_sync(item, nullptr, &error)) {
      return std::unexpected(take_error(KeychainStep::Read, error, "The item's value could not be read"));
    }
    ValuePtr value(secret_item_get_secret(item));
    if (value == nullptr) return std::unexpected(KeychainError{KeychainStep::Read, "The item holds no value"});
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::optional<SecretText>(SecretText(std::string_view(bytes, length)));
  }
  if (any_locked)
    return std::unexpected(KeychainError{KeychainStep::Locked, "The keychain collection holding the item is locked"});
  return std::optional<SecretText>{};
}

}  // namespace

std::expected<std::optional<SecretText>, KeychainError> find_generic_password(std::string_view service,
                                                                              std::string_view account) {
  KELVATRO_TRY(connection, connect_service());
  const AttributesPtr attributes = item_attributes(service, account);
  return lookup(connection->get(), attributes.get());
}

std::expected<void, KeychainError> add_generic_password(std::string_view service, std::string_view account,
                                                        const SecretText& value) {
  KELVATRO_TRY(connection, connect_service());
  const AttributesPtr attributes = item_attributes(service, account);

  // The Secret Service would silently replace an item with the same attributes; this layer adds only.
  auto existing = lookup(connection->get(), attributes.get());
  if (!existing) {
    const KeychainStep step =
        existing.error().step == KeychainStep::Locked ? KeychainStep::Locked : KeychainStep::Store;
    return std::unexpected(KeychainError{step, std::move(existing.error().text)});
  }
  if (existing->has_value()) {
    return std::unexpected(KeychainError{KeychainStep::Store, "The specified item already exists in the keychain."});
  }

  GError* error = nullptr;
  CollectionPtr collection(secret_collection_for_alias_sync(connection->get(), SECRET_COLLECTION_DEFAULT,
                                                            SECRET_COLLECTION_NONE, nullptr, &error));
  if (collection == nullptr)
    return std::unexpected(take_error(KeychainStep::Store, error, "No default keychain collection"));
  // Creating an item in a locked collection would ask for an unlock prompt; without one it fails late
  // and vaguely, so a locked default collection is said as such.
  if (secret_collection_get_locked(collection.get())) {
    return std::unexpected(KeychainError{KeychainStep::Locked, "The default keychain collection is locked"});
  }

  ValuePtr secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
  const std::string label = std::string(service) + " (" + std::string(account) + ")";
  ItemPtr item(secret_item_create_sync(collection.get(), &kGenericPasswordSchema, attributes.get(), label.c_str(),
                                       secret.get(), SECRET_ITEM_CREATE_NONE, nullptr, &error));
  if (item == nullptr) return std::unexpected(take_error(KeychainStep::Store, error, "Item not created"));
  return {};
}

}  // namespace kelvatro
