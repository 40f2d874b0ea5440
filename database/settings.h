// Row access of `user_settings`: key/value texts, a missing key meaning the default (which the settings
// commands know, not this layer).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "database/sqlite.h"

namespace kelvatro {

// The stored value, or nullopt when no row has the key (not an error).
AppResult<std::optional<std::string>> get_setting(sqlite3* db, std::string_view key);
// Inserts or replaces the value and refreshes updated_at.
AppResult<void> put_setting(sqlite3* db, std::string_view key, std::string_view value);
// Removes the key; a key that was never stored is not an error.
AppResult<void> delete_setting(sqlite3* db, std::string_view key);

}  // namespace kelvatro
