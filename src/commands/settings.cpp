// The settings, consent, onboarding and health commands over `user_settings` and the catalogue. Every
// body holds the DbState lock for the whole of its database work; their rows are in settings_rows.cpp.
#include "commands/settings.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "core/decimal.h"
#include "core/json_writer.h"
#include "core/text.h"
#include "database/query.h"
#include "database/settings.h"

namespace kelvatro {

namespace {

constexpr std::string_view kSentryConsentKey = "sentry_consent";
constexpr std::string_view kOnboardingKey = "onboarding_completed";

// "+100", "-5", "42": an optional sign, then digits only, inside the 64-bit range.
std::optional<std::int64_t> parse_stored_integer(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  // from_chars takes a minus but no plus, so a plus is dropped here.
  std::string_view number = text.front() == '+' ? digits : text;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

bool is_sizing_type(std::string_view text) {
  return text == "AllIn" || text == "FixedShares" || text == "FixedAmount";
}

// A stored text, or `fallback` when the key has no row.
AppResult<std::string> setting_or(sqlite3* db, std::string_view key, std::string_view fallback) {
  auto stored = get_setting(db, key);
  if (!stored) return std::unexpected(std::move(stored.error()));
  return stored->has_value() ? std::move(**stored) : std::string(fallback);
}

AppResult<void> put_or_delete(sqlite3* db, std::string_view key, const std::optional<std::string>& value) {
  return value ? put_setting(db, key, *value) : delete_setting(db, key);
}

}  // namespace

// ---- The bodies ------------------------------------------------------------------------------------

CommandReply health_check(DbState& state) {
  auto count = [&] {
    LockedDb db = lock_db_for_reading(state);
    return count_named_tables(db.db);
  }();
  if (!count) return std::unexpected(app_failure(std::move(count.error())));
  std::string reply;
  JsonObjectWriter object = begin_json_object(reply);
  write_bool_field(object, "ok", true);
  write_string_field(object, "message", "Database ready with " + std::to_string(*count) + " tables");
  end_json_object(object);
  return reply;
}

CommandReply get_settings(DbState& state) {
  auto settings = [&] {
    LockedDb db = lock_db_for_reading(state);
    return load_user_settings(db.db);
  }();
  if (!settings) return std::unexpected(app_failure(std::move(settings.error())));
  return write_user_settings(*settings);
}

CommandReply save_settings(DbState& state, const UserSettings& settings) {
  auto stored = [&] {
    LockedDb db = lock_db(state);
    return store_user_settings(db.db, settings);
  }();
  if (!stored) return std::unexpected(app_failure(std::move(stored.error())));
  return null_reply();
}

CommandReply get_sentry_consent(DbState& state) {
  auto consent = [&] {
    LockedDb db = lock_db_for_reading(state);
    return read_sentry_consent(db.db);
  }();
  if (!consent) return std::unexpected(app_failure(std::move(consent.error())));
  return flag_reply(*consent);
}

CommandReply set_sentry_consent(DbState& state, bool enabled) {
  // The running reporter is left as it is: the consent is read again at the next start.
  auto stored = [&] {
    LockedDb db = lock_db(state);
    return put_setting(db.db, kSentryConsentKey, enabled ? "true" : "false");
  }();
  if (!stored) return std::unexpected(app_failure(std::move(stored.error())));
  return null_reply();
}

CommandReply check_onboarding(DbState& state) {
  auto stored = [&] {
    LockedDb db = lock_db_for_reading(state);
    return get_setting(db.db, kOnboardingKey);
  }();
  if (!stored) return std::unexpected(app_failure(std::move(stored.error())));
  return flag_reply(stored->has_value() && **stored == "true");
}

CommandReply complete_onboarding(DbState& state) {
  auto stored = [&] {
    LockedDb db = lock_db(state);
    return put_setting(db.db, kOnboardingKey, "true");
  }();
  if (!stored) return std::unexpected(app_failure(std::move(stored.error())));
  return null_reply();
}

JsonRead<UserSettings> read_user_settings(JsonView value) {
  UserSettings settings;
  JsonRead<void> read = read_record(
      value, "UserSettings",
      {
          required_field<read_string>("default_commission_rate", settings.default_commission_rate),
          required_field<read_string>("default_commission_minimum", settings.default_commission_minimum),
          required_field<read_string>("default_slippage_rate", settings.default_slippage_rate),
          required_field<read_string>("default_sizing_type", settings.default_sizing_type),
          optional_field<read_i64>("default_fixed_shares", settings.default_fixed_shares),
          optional_field<read_string>("default_fixed_amount", settings.default_fixed_amount),
          required_field<read_string>("default_initial_cash", settings.default_initial_cash),
          optional_field<read_string>("export_directory", settings.export_directory),
      },
      RepeatedKeys::Refuse);
  if (!read) return std::unexpected(std::move(read.error()));
  return settings;
}

std::string write_user_settings(const UserSettings& settings) {
  std::string out;
  JsonObjectWriter object = begin_json_object(out);
  write_string_field(object, "default_commission_rate", settings.default_commission_rate);
  write_string_field(object, "default_commission_minimum", settings.default_commission_minimum);
  write_string_field(object, "default_slippage_rate", settings.default_slippage_rate);
  write_string_field(object, "default_sizing_type", settings.default_sizing_type);
  write_optional_i64_field(object, "default_fixed_shares", settings.default_fixed_shares);
  write_optional_string_field(object, "default_fixed_amount", settings.default_fixed_amount);
  write_string_field(object, "default_initial_cash", settings.default_initial_cash);
  write_optional_string_field(object, "export_directory", settings.export_directory);
  end_json_object(object);
  return out;
}

AppResult<UserSettings> load_user_settings(sqlite3* db) {
  const UserSettings defaults;
  UserSettings settings;
  // Field order, one read per key; the first failure ends the load.
  for (auto [key, target, fallback] : {
           std::tuple{"default_commission_rate", &settings.default_commission_rate, &defaults.default_commission_rate},
           std::tuple{"default_commission_minimum", &settings.default_commission_minimum,
                      &defaults.default_commission_minimum},
           std::tuple{"default_slippage_rate", &settings.default_slippage_rate, &defaults.default_slippage_rate},
           std::tuple{"default_sizing_type", &settings.default_sizing_type, &defaults.default_sizing_type},
       }) {
    auto text = setting_or(db, key, *fallback);
    if (!text) return std::unexpected(std::move(text.error()));
    *target = std::move(*text);
  }
  auto fixed_shares = get_setting(db, "default_fixed_shares");
  if (!fixed_shares) return std::unexpected(std::move(fixed_shares.error()));
  if (fixed_shares->has_value()) settings.default_fixed_shares = parse_stored_integer(**fixed_shares);
  auto fixed_amount = get_setting(db, "default_fixed_amount");
  if (!fixed_amount) return std::unexpected(std::move(fixed_amount.error()));
  settings.default_fixed_amount = std::move(*fixed_amount);
  auto initial_cash = setting_or(db, "default_initial_cash", defaults.default_initial_cash);
  if (!initial_cash) return std::unexpected(std::move(initial_cash.error()));
  settings.default_initial_cash = std::move(*initial_cash);
  auto export_directory = get_setting(db, "export_directory");
  if (!export_directory) return std::unexpected(std::move(export_directory.error()));
  settings.export_directory = std::move(*export_directory);
  return settings;
}

AppResult<void> validate_setting_number(std::string_view value, std::string_view label) {
  auto number = parse_decimal(value);
  if (!number) {
    return std::unexpected(AppError::conversion(std::string(label) + " is not a valid number: " + shorten_quoted_value(value)));
  }
  if (number->is_negative()) {
    return std::unexpected(AppError::conversion(std::string(label) + " must be non-negative: " + shorten_quoted_value(value)));
  }
  return {};
}

AppResult<void> store_user_settings(sqlite3* db, const UserSettings& settings) {
  if (!is_sizing_type(settings.default_sizing_type)) {
    return std::unexpected(AppError::conversion("Invalid sizing type: " + settings.default_sizing_type));
  }
  for (auto [value, label] : {
           std::pair{&settings.default_commission_rate, "commission_rate"},
           std::pair{&settings.default_commission_minimum, "commission_minimum"},
           std::pair{&settings.default_slippage_rate, "slippage_rate"},
           std::pair{&settings.default_initial_cash, "initial_cash"},
       }) {
    if (auto valid = validate_setting_number(*value, label); !valid) return valid;
  }
  // An empty folder text clears the setting; any other must name an existing folder (links followed),
  // checked here so that a save which fails on it has written nothing.
  const std::string& folder = settings.export_directory.value_or(std::string());
  if (!folder.empty()) {
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::path(folder), error)) {
      return std::unexpected(AppError::conversion("Export directory does not exist: " + folder));
    }
  }
  std::optional<std::string> export_directory;
  if (!folder.empty()) export_directory = folder;

  auto transaction = begin_transaction(db);
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  std::optional<std::string> fixed_shares;
  if (settings.default_fixed_shares) fixed_shares = std::to_string(*settings.default_fixed_shares);
  for (auto [key, value] : {
           std::pair<std::string_view, std::optional<std::string>>{"default_commission_rate",
                                                                   settings.default_commission_rate},
           {"default_commission_minimum", settings.default_commission_minimum},
           {"default_slippage_rate", settings.default_slippage_rate},
           {"default_sizing_type", settings.default_sizing_type},
           {"default_fixed_shares", fixed_shares},
           {"default_fixed_amount", settings.default_fixed_amount},
           {"default_initial_cash", settings.default_initial_cash},
           {"export_directory", export_directory},
       }) {
    if (auto written = put_or_delete(db, key, value); !written) return written;  // the guard rolls back
  }
  return commit_transaction(*transaction);
}

AppResult<bool> read_sentry_consent(sqlite3* db) {
  auto stored = get_setting(db, kSentryConsentKey);
  if (!stored) return std::unexpected(std::move(stored.error()));
  return !stored->has_value() || **stored == "true";
}

AppResult<std::int64_t> count_named_tables(sqlite3* db) {
  // substr rather than LIKE '_%': in LIKE an unescaped underscore matches any character.
  return query_one(
      db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 1) <> '_'", {},
      [](sqlite3_stmt* row) -> AppResult<std::int64_t> { return sqlite3_column_int64(row, 0); },
      "table count");
}

std::shared_ptr<ErrorReporter> init_error_reporting(DbState& state, ErrorReportOptions options) {
  auto consent = [&] {
    LockedDb db = lock_db(state);
    return read_sentry_consent(db.db);
  }();
  // A failed read is no reason to stay silent about errors.
  if (consent && !*consent) return nullptr;
  return start_error_reporter(std::move(options));
}

}  // namespace kelvatro
