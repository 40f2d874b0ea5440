// The compact JSON writer behind every reply, event payload and stored JSON column: values appended to a
// std::string with no spaces, keys in the order the caller writes them, decimals as strings of their
// exact text, dates and date-times as strings. Nothing is allocated beyond the growing output.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/date.h"
#include "core/decimal.h"

namespace kelvatro {

// A JSON string. Only the quotation mark, the backslash and controls below 0x20 are escaped (\b \t \n \f
// \r by letter, the others as \u00xx in lower-case hex); '/', DEL and every non-ASCII byte are written as
// they are.
void append_json_string(std::string& out, std::string_view text);
// The same JSON string as a text of its own (a reply, an error reply).
std::string json_string(std::string_view text);
void append_json_i64(std::string& out, std::int64_t value);
void append_json_u64(std::string& out, std::uint64_t value);
void append_json_bool(std::string& out, bool value);
void append_json_null(std::string& out);
// A string holding the decimal's plain text with exactly its scale's fraction digits: "1.50", "-0.001".
void append_json_decimal(std::string& out, const Decimal& value);
// "%Y-%m-%d" and "%Y-%m-%dT%H:%M:%S" strings.
void append_json_date(std::string& out, Date value);
void append_json_datetime(std::string& out, DateTime value);

// An array of decimal strings: the `equity_curve` form, also stored as text in `equity_curve_json`.
void write_decimal_array(std::string& out, std::span<const Decimal> values);
// An array of strings.
void write_string_array(std::string& out, std::span<const std::string> values);

// An object being written: tracks whether a key has been written, to place the commas.
//   JsonObjectWriter object = begin_json_object(out);
//   write_i64_field(object, "id", 7);
//   write_string_field(object, "name", name);
//   end_json_object(object);
struct JsonObjectWriter {
  std::string* out = nullptr;
  bool has_entries = false;
};

JsonObjectWriter begin_json_object(std::string& out);
// The separator if needed, the key and the colon; the caller then appends the value to *object.out.
void write_key(JsonObjectWriter& object, std::string_view key);
void end_json_object(JsonObjectWriter& object);

// An array being written, element by element: call next_json_element before appending each element.
struct JsonArrayWriter {
  std::string* out = nullptr;
  bool has_elements = false;
};

JsonArrayWriter begin_json_array(std::string& out);
void next_json_element(JsonArrayWriter& array);
void end_json_array(JsonArrayWriter& array);

// An array of records, each written by `write_one` (a list reply: "[" objects separated by "," "]").
template <class Record>
void write_json_array(std::string& out, std::span<const Record> records,
                      void (*write_one)(std::string&, const Record&)) {
  JsonArrayWriter array = begin_json_array(out);
  for (const Record& record : records) {
    next_json_element(array);
    write_one(out, record);
  }
  end_json_array(array);
}

// Keyed writers: the key and its value. An absent optional value is written as null; a caller whose
// record leaves the key out when absent simply does not call the writer.
void write_string_field(JsonObjectWriter& object, std::string_view key, std::string_view value);
void write_optional_string_field(JsonObjectWriter& object, std::string_view key,
                                 const std::optional<std::string>& value);
void write_i64_field(JsonObjectWriter& object, std::string_view key, std::int64_t value);
void write_optional_i64_field(JsonObjectWriter& object, std::string_view key, std::optional<std::int64_t> value);
void write_u64_field(JsonObjectWriter& object, std::string_view key, std::uint64_t value);
void write_bool_field(JsonObjectWriter& object, std::string_view key, bool value);
void write_null_field(JsonObjectWriter& object, std::string_view key);
void write_decimal_field(JsonObjectWriter& object, std::string_view key, const Decimal& value);
void write_optional_decimal_field(JsonObjectWriter& object, std::string_view key, const std::optional<Decimal>& value);
void write_date_field(JsonObjectWriter& object, std::string_view key, Date value);
void write_optional_date_field(JsonObjectWriter& object, std::string_view key, std::optional<Date> value);
void write_datetime_field(JsonObjectWriter& object, std::string_view key, DateTime value);
void write_optional_datetime_field(JsonObjectWriter& object, std::string_view key, std::optional<DateTime> value);
void write_string_list_field(JsonObjectWriter& object, std::string_view key, std::span<const std::string> values);
void write_decimal_array_field(JsonObjectWriter& object, std::string_view key, std::span<const Decimal> values);

}  // namespace kelvatro
