// The settings record over `user_settings`: one table names each key with its field and says, for the
// field's kind, how it is read from the argument, written into the reply, loaded from its row and stored.
#include "commands/settings/user_settings.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/decimal.h"
#include "core/enum_text.h"
#include "core/json_writer.h"
#include "core/text.h"
#include "core/try.h"
#include "database/settings.h"
#include "engine/request.h"

namespace kelvatro {

namespace {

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

// One setting: the `user_settings` row of `key` and a field of UserSettings, with what each walk of the
// table does with that field. A text field always has a value (its default when never stored); an
// optional field without a value has no row.
struct Setting {
  std::string_view key;
  // The field of the `settings` argument's reader, reading into `settings`.
  JsonField (*argument)(std::string_view key, UserSettings& settings);
  void (*reply)(JsonObjectWriter& object, std::string_view key, const UserSettings& settings);
  // The field from its stored text (nullopt: no row).
  void (*load)(UserSettings& settings, std::optional<std::string> stored);
  // The text to store (nullopt: the row is deleted).
  std::optional<std::string> (*stored_text)(const UserSettings& settings);
};

// A text with a default: required in the argument, kept at its default while no row holds it.
template <std::string UserSettings::*Field>
constexpr Setting text_setting(std::string_view key) {
  return {
      key,
      [](std::string_view key, UserSettings& settings) { return required_field<read_string>(key, settings.*Field); },
      [](JsonObjectWriter& object, std::string_view key, const UserSettings& settings) {
        write_string_field(object, key, settings.*Field);
      },
      [](UserSettings& settings, std::optional<std::string> stored) {
        if (stored) settings.*Field = std::move(*stored);
      },
      [](const UserSettings& settings) -> std::optional<std::string> { return settings.*Field; },
  };
}

// An optional text: absent or null in the argument, no row while it has no value.
template <std::optional<std::string> UserSettings::*Field>
constexpr Setting optional_text_setting(std::string_view key) {
  return {
      key,
      [](std::string_view key, UserSettings& settings) { return optional_field<read_string>(key, settings.*Field); },
      [](JsonObjectWriter& object, std::string_view key, const UserSettings& settings) {
        write_optional_string_field(object, key, settings.*Field);
      },
      [](UserSettings& settings, std::optional<std::string> stored) { settings.*Field = std::move(stored); },
      [](const UserSettings& settings) -> std::optional<std::string> { return settings.*Field; },
  };
}

// An optional signed 64-bit integer, stored as its decimal text.
template <std::optional<std::int64_t> UserSettings::*Field>
constexpr Setting optional_integer_setting(std::string_view key) {
  return {
      key,
      [](std::string_view key, UserSettings& settings) { return optional_field<read_i64>(key, settings.*Field); },
      [](JsonObjectWriter& object, std::string_view key, const UserSettings& settings) {
        write_optional_i64_field(object, key, settings.*Field);
      },
      [](UserSettings& settings, std::optional<std::string> stored) {
        if (stored) settings.*Field = parse_stored_integer(*stored);
      },
      [](const UserSettings& settings) -> std::optional<std::string> {
        if (!(settings.*Field)) return std::nullopt;
        return std::to_string(*(settings.*Field));
      },
  };
}

// The eight settings in field order. The argument reader, the reply, the load and the store all walk it.
constexpr std::array<Setting, 8> kSettings = {{
    text_setting<&UserSettings::default_commission_rate>("default_commission_rate"),
    text_setting<&UserSettings::default_commission_minimum>("default_commission_minimum"),
    text_setting<&UserSettings::default_slippage_rate>("default_slippage_rate"),
    text_setting<&UserSettings::default_sizing_type>("default_sizing_type"),
    optional_integer_setting<&UserSettings::default_fixed_shares>("default_fixed_shares"),
    optional_text_setting<&UserSettings::default_fixed_amount>("default_fixed_amount"),
    text_setting<&UserSettings::default_initial_cash>("default_initial_cash"),
    optional_text_setting<&UserSettings::export_directory>("export_directory"),
}};

bool is_sizing_type(std::string_view text) { return enum_from_text(kSizingTypeNames, text).has_value(); }

// The longest export folder, in characters; far below what the system takes as a path (4096 bytes),
// whatever the characters.
constexpr std::size_t kMostExportFolderCharacters = 1000;

// What is wrong with `folder` (not empty) as the export folder, or nullopt when it names an existing
// folder (links followed). The folder is quoted as error texts quote a value.
std::optional<std::string> export_folder_problem(const std::string& folder) {
  if (count_scalar_values(folder) > kMostExportFolderCharacters) {
    return "Export folder must be " + std::to_string(kMostExportFolderCharacters) + " characters or less";
  }
  const std::string quoted = shorten_quoted_value(folder);
  const std::filesystem::path path(folder);
  // A relative path would be taken from wherever the program was started.
  if (!path.is_absolute()) return "Export folder must be an absolute path: " + quoted;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) return "Export folder does not exist: " + quoted;
  if (error) return "Export folder cannot be opened: " + quoted + " (" + error.message() + ")";
  if (!std::filesystem::is_directory(status)) return "Export folder is not a folder: " + quoted;
  return std::nullopt;
}

AppResult<void> put_or_delete(sqlite3* db, std::string_view key, const std::optional<std::string>& value) {
  return value ? put_setting(db, key, *value) : delete_setting(db, key);
}

}  // namespace

JsonRead<UserSettings> read_user_settings(JsonView value) {
  UserSettings settings;
  std::array<JsonField, kSettings.size()> fields;
  for (std::size_t i = 0; i < kSettings.size(); ++i) fields[i] = kSettings[i].argument(kSettings[i].key, settings);
  KELVATRO_TRY_VOID(read_record_fields(value, "UserSettings", fields, RepeatedKeys::Refuse));
  return settings;
}

std::string write_user_settings(const UserSettings& settings) {
  std::string out;
  JsonObjectWriter object = begin_json_object(out);
  for (const Setting& setting : kSettings) setting.reply(object, setting.key, settings);
  end_json_object(object);
  return out;
}

AppResult<UserSettings> load_user_settings(sqlite3* db) {
  // Starts from the defaults, which a text field keeps when its key has no row.
  UserSettings settings;
  // Field order, one read per key; the first failure ends the load.
  for (const Setting& setting : kSettings) {
    KELVATRO_TRY(stored, get_setting(db, setting.key));
    setting.load(settings, std::move(*stored));
  }
  return settings;
}

AppResult<void> validate_setting_number(std::string_view value, std::string_view label) {
  auto number = parse_decimal(value);
  if (!number) {
    return std::unexpected(
        AppError::refusal(std::string(label) + " is not a valid number: " + shorten_quoted_value(value)));
  }
  if (number->is_negative()) {
    return std::unexpected(
        AppError::refusal(std::string(label) + " must be non-negative: " + shorten_quoted_value(value)));
  }
  return {};
}

AppResult<void> store_user_settings(sqlite3* db, const UserSettings& settings) {
  if (!is_sizing_type(settings.default_sizing_type)) {
    return std::unexpected(
        AppError::refusal("Invalid sizing type: " + shorten_quoted_value(settings.default_sizing_type)));
  }
  for (auto [value, label] : {
           std::pair{&settings.default_commission_rate, "commission_rate"},
           std::pair{&settings.default_commission_minimum, "commission_minimum"},
           std::pair{&settings.default_slippage_rate, "slippage_rate"},
           std::pair{&settings.default_initial_cash, "initial_cash"},
       }) {
    KELVATRO_TRY_VOID(validate_setting_number(*value, label));
  }
  // An empty folder text clears the setting; any other must name an existing folder (links followed),
  // checked here so that a save which fails on it has written nothing.
  const std::string& folder = settings.export_directory.value_or(std::string());
  if (!folder.empty()) {
    if (auto problem = export_folder_problem(folder)) return std::unexpected(AppError::refusal(std::move(*problem)));
  }
  UserSettings stored = settings;
  stored.export_directory = folder.empty() ? std::nullopt : std::optional<std::string>(folder);

  KELVATRO_TRY(transaction, begin_transaction(db));
  for (const Setting& setting : kSettings) {
    KELVATRO_TRY_VOID(put_or_delete(db, setting.key, setting.stored_text(stored)));  // the guard rolls back
  }
  return commit_transaction(*transaction);
}

}  // namespace kelvatro
