// What the keychain tests do to their private Secret Service that the program itself never does: count
// and delete items, and lock the collection holding them while an unlocked one becomes the default (a
// locked login keyring beside an open session keyring). Only for tests run inside tests/with-keyring.sh.
#pragma once

#include <libsecret/secret.h>

#include <string>

namespace kelvatro::testing {

inline const SecretSchema* generic_password_schema() {
  static const SecretSchema schema = {"org.freedesktop.Secret.Generic",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// Items with this service and account in any collection, locked or not; -1 when the search fails.
inline int count_keychain_items(const std::string& service, const std::string& account) {
  SecretService* secret_service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
  if (secret_service == nullptr) return -1;
  GHashTable* attributes = secret_attributes_build(generic_password_schema(), "service", service.c_str(), "account",
                                                   account.c_str(), nullptr);
  GError* error = nullptr;
  GList* items = secret_service_search_sync(secret_service, generic_password_schema(), attributes, SECRET_SEARCH_ALL,
                                            nullptr, &error);
  g_hash_table_unref(attributes);
  g_object_unref(secret_service);
  if (error != nullptr) {
    g_error_free(error);
    return -1;
  }
  const int count = static_cast<int>(g_list_length(items));
  g_list_free_full(items, g_object_unref);
  return count;
}

// Deletes every unlocked item with this service and account; true when the call went through.
inline bool delete_keychain_items(const std::string& service, const std::string& account) {
  GError* error = nullptr;
  secret_password_clear_sync(generic_password_schema(), nullptr, &error, "service", service.c_str(), "account",
                             account.c_str(), nullptr);
  if (error == nullptr) return true;
  g_error_free(error);
  return false;
}

// Locks the default collection (the login keyring, where items were added so far) and makes the
// session collection, which stays unlocked, the default. Empty on success, else what failed.
inline std::string lock_default_collection_behind_open_session() {
  GError* error = nullptr;
  SecretService* secret_service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (secret_service == nullptr) return "no service";
  auto fail = [&](const char* what) {
    std::string text = std::string(what) + (error != nullptr ? std::string(": ") + error->message : "");
    if (error != nullptr) g_error_free(error);
    g_object_unref(secret_service);
    return text;
  };
  SecretCollection* login = secret_collection_for_alias_sync(secret_service, SECRET_COLLECTION_DEFAULT,
                                                             SECRET_COLLECTION_NONE, nullptr, &error);
  if (login == nullptr) return fail("no default collection");
  SecretCollection* session = secret_collection_for_alias_sync(secret_service, SECRET_COLLECTION_SESSION,
                                                               SECRET_COLLECTION_NONE, nullptr, &error);
  if (session == nullptr) {
    g_object_unref(login);
    return fail("no session collection");
  }
  GList* objects = g_list_append(nullptr, login);
  const int locked = secret_service_lock_sync(secret_service, objects, nullptr, nullptr, &error);
  g_list_free(objects);
  g_object_unref(login);
  if (locked != 1) {
    g_object_unref(session);
    return fail("lock refused");
  }
  const bool aliased =
      secret_service_set_alias_sync(secret_service, SECRET_COLLECTION_DEFAULT, session, nullptr, &error);
  g_object_unref(session);
  if (!aliased) return fail("alias refused");
  g_object_unref(secret_service);
  return "";
}

}  // namespace kelvatro::testing
