// The column decoders and the texts of their failures.
#include "database/columns.h"

#include <limits>

#include "core/text.h"
#include "core/try.h"

namespace kelvatro {

std::string_view storage_class_name(int sqlite_type) {
  switch (sqlite_type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

AppError invalid_column_type(sqlite3_stmt* row, int index) {
  const char* name = sqlite3_column_name(row, index);
  std::string text = "Invalid column type ";
  text.append(storage_class_name(sqlite3_column_type(row, index)));
  text.append(" at index: ").append(std::to_string(index)).append(", name: ").append(name != nullptr ? name : "");
  return AppError::database(0, std::move(text));
}

AppError conversion_failure(int index, std::string_view wrapped_error) {
  std::string text = "Conversion error from type Text at index: " + std::to_string(index) + ", ";
  text.append(wrapped_error);
  return AppError::database(0, std::move(text));
}

AppError integral_out_of_range(int index, std::int64_t value) {
  return AppError::database(
      0, "Integral value out of range at index: " + std::to_string(index) + ", value: " + std::to_string(value));
}

namespace {

bool is_null(sqlite3_stmt* row, int index) { return sqlite3_column_type(row, index) == SQLITE_NULL; }

// The stored bytes of a TEXT value, which may hold any bytes: the engine does not check encodings. The
// readers take a column's value once (sqlite3_column_value) and ask it for type, text and length, where
// each sqlite3_column_* call would look the column up again (a third of a stored price's read); the
// connections are opened without a mutex of their own, so the value's calls are what those did.
std::string_view raw_text(sqlite3_value* value) {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
  const int size = sqlite3_value_bytes(value);
  return bytes == nullptr ? std::string_view{} : std::string_view(bytes, static_cast<std::size_t>(size));
}

std::string utf8_fault_text(const Utf8Fault& fault) {
  if (fault.error_length == 0) return "incomplete utf-8 byte sequence from index " + std::to_string(fault.valid_up_to);
  return "invalid utf-8 sequence of " + std::to_string(fault.error_length) + " bytes from index " +
         std::to_string(fault.valid_up_to);
}

template <class T, class Read>
AppResult<std::optional<T>> read_optional(sqlite3_stmt* row, int index, Read read) {
  if (is_null(row, index)) return std::optional<T>{};
  KELVATRO_TRY(value, read(row, index));
  return std::optional<T>(std::move(*value));
}

}  // namespace

AppResult<std::int64_t> read_int64_column(sqlite3_stmt* row, int index) {
  sqlite3_value* value = sqlite3_column_value(row, index);
  if (sqlite3_value_type(value) != SQLITE_INTEGER) return std::unexpected(invalid_column_type(row, index));
  return static_cast<std::int64_t>(sqlite3_value_int64(value));
}

AppResult<std::int32_t> read_int32_column(sqlite3_stmt* row, int index) {
  KELVATRO_TRY(value, read_int64_column(row, index));
  if (*value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max()) {
    return std::unexpected(integral_out_of_range(index, *value));
  }
  return static_cast<std::int32_t>(*value);
}

AppResult<bool> read_flag_column(sqlite3_stmt* row, int index) {
  KELVATRO_TRY(value, read_int64_column(row, index));
  return *value != 0;
}

AppResult<bool> read_int32_flag_column(sqlite3_stmt* row, int index) {
  KELVATRO_TRY(value, read_int32_column(row, index));
  return *value != 0;
}

AppResult<std::optional<std::int64_t>> read_optional_int64_column(sqlite3_stmt* row, int index) {
  return read_optional<std::int64_t>(row, index, read_int64_column);
}

AppResult<std::string> read_text_column(sqlite3_stmt* row, int index) {
  sqlite3_value* value = sqlite3_column_value(row, index);
  if (sqlite3_value_type(value) != SQLITE_TEXT) return std::unexpected(invalid_column_type(row, index));
  const std::string_view text = raw_text(value);
  if (auto fault = find_utf8_fault(text)) return std::unexpected(conversion_failure(index, utf8_fault_text(*fault)));
  return std::string(text);
}

AppResult<std::optional<std::string>> read_optional_text_column(sqlite3_stmt* row, int index) {
  return read_optional<std::string>(row, index, read_text_column);
}

namespace {

// A column read through `parse` straight from the stored bytes, without a copy. Whatever `parse`
// accepts is ASCII, so a text it reads needs no encoding check; a text it refuses is checked first, and
// fails as the text reader would have failed it before parsing.
// The text read goes to `stored_text` when given and the column is TEXT.
template <class Parse, class ErrorText>
auto read_ascii_column(sqlite3_stmt* row, int index, Parse parse, ErrorText error_text,
                       std::string_view* stored_text = nullptr)
    -> AppResult<typename decltype(parse(std::string_view{}))::value_type> {
  sqlite3_value* stored = sqlite3_column_value(row, index);
  if (sqlite3_value_type(stored) != SQLITE_TEXT) return std::unexpected(invalid_column_type(row, index));
  const std::string_view text = raw_text(stored);
  if (stored_text != nullptr) *stored_text = text;
  auto value = parse(text);
  if (value) return *value;
  if (auto fault = find_utf8_fault(text)) return std::unexpected(conversion_failure(index, utf8_fault_text(*fault)));
  return std::unexpected(conversion_failure(index, error_text(value.error())));
}

}  // namespace

AppResult<Date> read_date_column(sqlite3_stmt* row, int index) {
  return read_ascii_column(row, index, parse_iso_date, date_parse_error_text);
}

AppResult<Date> read_date_column_with_text(sqlite3_stmt* row, int index, std::string_view& stored_text) {
  return read_ascii_column(row, index, parse_iso_date, date_parse_error_text, &stored_text);
}

AppResult<Decimal> read_decimal_column(sqlite3_stmt* row, int index) {
  return read_ascii_column(row, index, parse_decimal, decimal_parse_error_text);
}

AppResult<DateTime> read_timestamp_column(sqlite3_stmt* row, int index) {
  // The pattern's blank matches ASCII white space only, so a text that reads is ASCII too.
  return read_ascii_column(row, index, parse_sql_datetime, date_parse_error_text);
}

AppResult<std::optional<Date>> read_optional_date_column(sqlite3_stmt* row, int index) {
  return read_optional<Date>(row, index, read_date_column);
}

AppResult<std::optional<Decimal>> read_optional_decimal_column(sqlite3_stmt* row, int index) {
  return read_optional<Decimal>(row, index, read_decimal_column);
}

AppResult<std::optional<DateTime>> read_optional_timestamp_column(sqlite3_stmt* row, int index) {
  return read_optional<DateTime>(row, index, read_timestamp_column);
}

}  // namespace kelvatro
