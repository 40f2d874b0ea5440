// The settings, consent, onboarding and health commands over `user_settings` and the catalogue. Every
// body holds the DbState lock for the whole of its database work; their rows are in settings_rows.cpp.
#include "commands/settings.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <type_traits>
#include <variant>

#include "core/decimal.h"
#include "core/json_writer.h"
#include "core/text.h"
#include "core/try.h"
#include "database/query.h"
#include "database/settings.h"

namespace kelvatro {

namespace {

constexpr std::string_view kSentryConsentKey = "sentry_consent";
constexpr std::string_view kOnboardingKey = "onboarding_completed";

// The eight settings in field order, each the `user_settings` row of its key and a field of
// UserSettings. A text field always has a value (its default when never stored); an optional field
// without a value has no row. The argument reader, the reply, the load and the store all walk this table.
using SettingField = std::variant<std::string UserSettings::*, std::optional<std::string> UserSettings::*,
                                  std::optional<std::int64_t> UserSettings::*>;
struct SettingKey {
  std::string_view key;
  SettingField field;
};
constexpr std::array<SettingKey, 8> kSettingKeys = {{
    {"default_commission_rate", &UserSettings::default_commission_rate},
    {"default_commission_minimum", &UserSettings::default_commission_minimum},
    {"default_slippage_rate", &UserSettings::default_slippage_rate},
    {"default_sizing_type", &UserSettings::default_sizing_type},
    {"default_fixed_shares", &UserSettings::default_fixed_shares},
    {"default_fixed_amount", &UserSettings::default_fixed_amount},
    {"default_initial_cash", &UserSettings::default_initial_cash},
    {"export_directory", &UserSettings::export_directory},
}};

template <class Member>
constexpr bool is_text_member = std::is_same_v<Member, std::string UserSettings::*>;
template <class Member>
constexpr bool is_integer_member = std::is_same_v<Member, std::optional<std::int64_t> UserSettings::*>;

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

AppResult<void> put_or_delete(sqlite3* db, std::string_view key, const std::optional<std::string>& value) {
  return value ? put_setting(db, key, *value) : delete_setting(db, key);
}

std::string_view integrity_text(IntegrityState state) {
  switch (state) {
    case IntegrityState::Checking: return "checking";
    case IntegrityState::Intact: return "intact";
    case IntegrityState::Damaged: return "damaged";
    case IntegrityState::Unchecked: break;
  }
  return "unchecked";
}

}  // namespace

// ---- The bodies ------------------------------------------------------------------------------------

CommandReply health_check(DbState& state) {
  // Ready means that writes go through; after one failed for want of room they may not.
  if (state.writes_lack_room.load()) return std::unexpected(failure_text(std::string(kDiskFullText)));
  auto count = [&] {
    LockedDb db = lock_db_for_reading(state);
    return count_named_tables(db.db);
  }();
  if (!count) return std::unexpected(app_failure(std::move(count.error())));
  const IntegrityState integrity = state.integrity.load();
  const bool damaged = integrity == IntegrityState::Damaged;
  std::string reply;
  JsonObjectWriter object = begin_json_object(reply);
  write_bool_field(object, "ok", !damaged);
  write_string_field(object, "message", damaged ? std::string(kDamagedHealthText)
                                                : "Database ready with " + std::to_string(*count) + " tables");
  write_string_field(object, "integrity", integrity_text(integrity));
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
  std::array<JsonField, kSettingKeys.size()> fields;
  for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
    const std::string_view key = kSettingKeys[i].key;
    fields[i] = std::visit(
        [&]<class Member>(Member member) {
          if constexpr (is_text_member<Member>) {
            return required_field<read_string>(key, settings.*member);
          } else if constexpr (is_integer_member<Member>) {
            return optional_field<read_i64>(key, settings.*member);
          } else {
            return optional_field<read_string>(key, settings.*member);
          }
        },
        kSettingKeys[i].field);
  }
  JsonRead<void> read = read_record_fields(value, "UserSettings", fields, RepeatedKeys::Refuse);
  if (!read) return std::unexpected(std::move(read.error()));
  return settings;
}

std::string write_user_settings(const UserSettings& settings) {
  std::string out;
  JsonObjectWriter object = begin_json_object(out);
  for (const SettingKey& setting : kSettingKeys) {
    std::visit(
        [&]<class Member>(Member member) {
          if constexpr (is_text_member<Member>) {
            write_string_field(object, setting.key, settings.*member);
          } else if constexpr (is_integer_member<Member>) {
            write_optional_i64_field(object, setting.key, settings.*member);
          } else {
            write_optional_string_field(object, setting.key, settings.*member);
          }
        },
        setting.field);
  }
  end_json_object(object);
  return out;
}

AppResult<UserSettings> load_user_settings(sqlite3* db) {
  // Starts from the defaults, which a text field keeps when its key has no row.
  UserSettings settings;
  // Field order, one read per key; the first failure ends the load.
  for (const SettingKey& setting : kSettingKeys) {
    KELVATRO_TRY(stored, get_setting(db, setting.key));
    std::visit(
        [&]<class Member>(Member member) {
          if constexpr (is_text_member<Member>) {
            if (stored->has_value()) settings.*member = std::move(**stored);
          } else if constexpr (is_integer_member<Member>) {
            if (stored->has_value()) settings.*member = parse_stored_integer(**stored);
          } else {
            settings.*member = std::move(*stored);
          }
        },
        setting.field);
  }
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
  UserSettings stored = settings;
  stored.export_directory = folder.empty() ? std::nullopt : std::optional<std::string>(folder);

  KELVATRO_TRY(transaction, begin_transaction(db));
  for (const SettingKey& setting : kSettingKeys) {
    const std::optional<std::string> value = std::visit(
        [&]<class Member>(Member member) -> std::optional<std::string> {
          if constexpr (is_text_member<Member>) {
            return stored.*member;
          } else if constexpr (is_integer_member<Member>) {
            if (!(stored.*member)) return std::nullopt;
            return std::to_string(*(stored.*member));
          } else {
            return stored.*member;
          }
        },
        setting.field);
    if (auto written = put_or_delete(db, setting.key, value); !written) return written;  // the guard rolls back
  }
  return commit_transaction(*transaction);
}

AppResult<bool> read_sentry_consent(sqlite3* db) {
  KELVATRO_TRY(stored, get_setting(db, kSentryConsentKey));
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
