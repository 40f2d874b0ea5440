// The settings area: the user's defaults for new backtest definitions and the export folder
// (`UserSettings`), the error-report consent, the onboarding flag and the health check, all kept as
// key/value rows of `user_settings`; their seven commands; and the consent-gated start of error reporting.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands/command_table.h"
#include "core/error.h"
#include "core/json_reader.h"
#include "database/sqlite.h"
#include "platform/error_report.h"
#include "state.h"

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

// A decimal text that is zero or more. Fails with Conversion "{label} is not a valid number: {value}" or
// "{label} must be non-negative: {value}".
AppResult<void> validate_setting_number(std::string_view value, std::string_view label);

// Checks everything first (sizing type, the four numbers, the export directory), then writes all eight
// keys in one transaction, so a save that fails changes nothing. Failures are Conversion texts
// ("Invalid sizing type: {}", the number texts above, "Export directory does not exist: {}") or the
// database's own.
AppResult<void> store_user_settings(sqlite3* db, const UserSettings& settings);

// The `sentry_consent` setting: true unless it is stored with a value other than "true".
AppResult<bool> read_sentry_consent(sqlite3* db);

// The number of tables in the catalogue whose name does not begin with "_" (sqlite_sequence counts).
AppResult<std::int64_t> count_named_tables(sqlite3* db);

// Start-up's error-report decision: reads the consent under the DbState lock (a failed read counts as
// consent) and starts the reporter with `options` when it is given; null when it is withheld. Read
// once per process: a change of the consent takes effect at the next start.
std::shared_ptr<ErrorReporter> init_error_reporting(DbState& state,
                                                    ErrorReportOptions options = default_error_report_options());

// ---- The commands ----------------------------------------------------------------------------------
// Each holds the DbState lock for the whole of its database work; a database failure replies the text
// of to_user_message.

inline constexpr std::string_view kDamagedHealthText =
    "Database file is damaged: the check after start found damage";

// {"ok":true,"message":"Database ready with {n} tables","integrity":...}, n from count_named_tables;
// while the last write failed for want of disk space (DbState::writes_lack_room), the failure
// kDiskFullText instead. integrity is "unchecked", "checking", "intact" or "damaged"
// (DbState::integrity); a damaged file gives ok false and kDamagedHealthText.
CommandReply health_check(DbState& state);
// The stored settings as write_user_settings gives them.
CommandReply get_settings(DbState& state);
// store_user_settings; null.
CommandReply save_settings(DbState& state, const UserSettings& settings);
// true or false, as read_sentry_consent reads it.
CommandReply get_sentry_consent(DbState& state);
// Stores "true" or "false"; null. The running reporter stays as it is until the next start.
CommandReply set_sentry_consent(DbState& state, bool enabled);
// true when `onboarding_completed` is stored as "true".
CommandReply check_onboarding(DbState& state);
// Stores `onboarding_completed` as "true"; null.
CommandReply complete_onboarding(DbState& state);

// The rows of the seven commands above (settings_rows.cpp).
std::span<const CommandRow> settings_command_rows();

}  // namespace kelvatro
