// The user's settings record: the defaults for new backtest definitions and the export folder, kept as
// key/value rows of `user_settings`; its reading from the `settings` argument, its reply, its load and its
// checked store, all walking one table of the eight keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json_reader.h"
#include "database/sqlite.h"

namespace kelvatro {

// The eight settings, in their fixed order; each is the `user_settings` row named after the field.
// The defaults are those of keys never stored.
struct UserSettings {
  std::string default_commission_rate = "0.001";
  std::string default_commission_minimum = "0";
  std::string default_slippage_rate = "0.001";
  std::string default_sizing_type = "AllIn";
  std::optional<std::int64_t> default_fixed_shares;
  std::optional<std::string> default_fixed_amount;
  std::string default_initial_cash = "10000000";
  std::optional<std::string> export_directory;

  friend bool operator==(const UserSettings&, const UserSettings&) = default;
};

// The `settings` argument: an object of the eight snake_case keys (the three optional ones may be left
// out) or an array of eight values; a key given twice is refused ("duplicate field `{}`").
JsonRead<UserSettings> read_user_settings(JsonView value);
// The compact JSON object of the eight keys in field order.
std::string write_user_settings(const UserSettings& settings);

// The stored settings: missing keys take their defaults, texts come back as stored; a stored
// `default_fixed_shares` that is no signed 64-bit decimal integer reads as absent.
AppResult<UserSettings> load_user_settings(sqlite3* db);

// A decimal text that is zero or more. Fails with Refusal "{label} is not a valid number: {value}" or
// "{label} must be non-negative: {value}".
AppResult<void> validate_setting_number(std::string_view value, std::string_view label);

// Checks everything first (sizing type, the four numbers, the export folder), then writes all eight
// keys in one transaction, so a save that fails changes nothing. A check that fails is a Refusal, its
// text shown to the user as it is: "Invalid sizing type: {}", the number texts above, and of the
// folder, in this order, "Export folder must be 1000 characters or less", "Export folder must be an
// absolute path: {}", "Export folder does not exist: {}", "Export folder cannot be opened: {} ({the
// system's reason})", "Export folder is not a folder: {}" (a file, a FIFO); values quoted as
// shorten_quoted_value quotes them. Other failures are the database's own.
AppResult<void> store_user_settings(sqlite3* db, const UserSettings& settings);

}  // namespace kelvatro
