// Column decoders: the strict readers of stored values that every row mapper uses. Each reads one
// column of the current row by its position and accepts only the storage class and form it expects; a
// value it cannot accept becomes AppError::Database (code 0) with the failure's text, never Conversion:
// a stored value that does not decode is a fault of the database, not of the user's input.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "core/error.h"
#include "core/try.h"
#include "database/sqlite.h"

namespace kelvatro {

// The error a row mapper gives when a stored enumeration text matches no variant; its display text is
// `text`, e.g. "Unknown source type: yahoo".
struct ColumnParseError {
  std::string text;
};

// "Invalid column type {} at index: {}, name: {}": a storage class the decoder does not accept.
AppError invalid_column_type(sqlite3_stmt* row, int index);
// "Conversion error from type Text at index: {}, {}": a text that does not parse.
AppError conversion_failure(int index, std::string_view wrapped_error);
// "Integral value out of range at index: {}, value: {}".
AppError integral_out_of_range(int index, std::int64_t value);

// "Null", "Integer", "Real", "Text" or "Blob".
std::string_view storage_class_name(int sqlite_type);

AppResult<std::int64_t> read_int64_column(sqlite3_stmt* row, int index);
AppResult<std::int32_t> read_int32_column(sqlite3_stmt* row, int index);
// INTEGER, true when not zero.
AppResult<bool> read_flag_column(sqlite3_stmt* row, int index);
// A 32-bit integer, true when not zero (the backtest flags are read this way).
AppResult<bool> read_int32_flag_column(sqlite3_stmt* row, int index);
AppResult<std::optional<std::int64_t>> read_optional_int64_column(sqlite3_stmt* row, int index);
// TEXT that is well-formed UTF-8 (a malformed one is a conversion failure).
AppResult<std::string> read_text_column(sqlite3_stmt* row, int index);
AppResult<std::optional<std::string>> read_optional_text_column(sqlite3_stmt* row, int index);
// TEXT in "%Y-%m-%d"; TEXT holding a decimal; TEXT in "%Y-%m-%d %H:%M:%S".
AppResult<Date> read_date_column(sqlite3_stmt* row, int index);
// The same, handing out the stored text too when the column is TEXT (valid until the statement moves on).
AppResult<Date> read_date_column_with_text(sqlite3_stmt* row, int index, std::string_view& stored_text);
AppResult<Decimal> read_decimal_column(sqlite3_stmt* row, int index);
AppResult<DateTime> read_timestamp_column(sqlite3_stmt* row, int index);
AppResult<std::optional<Date>> read_optional_date_column(sqlite3_stmt* row, int index);
AppResult<std::optional<Decimal>> read_optional_decimal_column(sqlite3_stmt* row, int index);
AppResult<std::optional<DateTime>> read_optional_timestamp_column(sqlite3_stmt* row, int index);

// A stored enumeration text: the text decoder, then `parse` (which returns the ColumnParseError text,
// e.g. "Unknown source type: {}", when the text names no variant).
template <class Enum>
AppResult<Enum> read_enum_column(sqlite3_stmt* row, int index,
                                 std::expected<Enum, std::string> (*parse)(std::string_view)) {
  KELVATRO_TRY(text, read_text_column(row, index));
  auto parsed = parse(*text);
  if (!parsed) return std::unexpected(conversion_failure(index, ColumnParseError{std::move(parsed.error())}.text));
  return *parsed;
}

// Reads the columns of one row into a record, keeping the first failure: after it, further reads do
// nothing, and finish() returns that failure instead of the record.
struct ColumnReader {
  explicit ColumnReader(sqlite3_stmt* current_row) : row(current_row) {}

  sqlite3_stmt* row = nullptr;
  std::optional<AppError> failure;

  template <class T, class Decoder>
  void read(T& target, Decoder decoder, int index) {
    if (failure) return;
    auto value = decoder(row, index);
    if (value) {
      target = std::move(*value);
    } else {
      failure = std::move(value.error());
    }
  }

  template <class Enum>
  void read_enum(Enum& target, std::expected<Enum, std::string> (*parse)(std::string_view), int index) {
    if (failure) return;
    auto value = read_enum_column(row, index, parse);
    if (value) {
      target = *value;
    } else {
      failure = std::move(value.error());
    }
  }

  template <class Record>
  AppResult<Record> finish(Record record) {
    if (failure) return std::unexpected(std::move(*failure));
    return record;
  }
};

// Maps every row of a prepared, bound query; the first failing step or row ends the call and no partial
// list is returned.
template <class Map>
auto collect_rows(sqlite3_stmt* query, Map map) -> AppResult<std::vector<typename decltype(map(query))::value_type>> {
  using Row = typename decltype(map(query))::value_type;
  std::vector<Row> rows;
  while (true) {
    KELVATRO_TRY(has_row, step(query));
    if (!*has_row) return rows;
    KELVATRO_TRY(mapped, map(query));
    rows.push_back(std::move(*mapped));
  }
}

// One step of a reader over mapped rows: the next row, nullopt at the end, or the failure.
template <class Map>
auto next_mapped_row(sqlite3_stmt* query, Map map)
    -> AppResult<std::optional<typename decltype(map(query))::value_type>> {
  KELVATRO_TRY(has_row, step(query));
  if (!*has_row) return std::nullopt;
  KELVATRO_TRY(mapped, map(query));
  return std::move(*mapped);
}

}  // namespace kelvatro
