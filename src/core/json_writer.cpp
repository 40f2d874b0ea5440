// The compact JSON writer declared in json_writer.h. Numbers go through std::to_chars into a stack buffer
// and strings are copied in runs between the bytes that need an escape, so a value costs no allocation
// of its own.
#include "core/json_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace kelvatro {

namespace {

// The escape of each byte below 0x20, the quotation mark and the backslash; empty for bytes written as
// they are.
constexpr std::array<std::string_view, 256> kEscapes = [] {
  std::array<std::string_view, 256> escapes{};
  constexpr std::string_view kControls[0x20] = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f",
  };
  for (int c = 0; c < 0x20; ++c) escapes[c] = kControls[c];
  escapes['"'] = "\\\"";
  escapes['\\'] = "\\\\";
  return escapes;
}();

template <class Int>
void append_integer(std::string& out, Int value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;  // 24 bytes hold every 64-bit integer
  out.append(buffer, end);
}

}  // namespace

namespace {

// True when one of the eight bytes needs an escape: a byte below 0x20, the quotation mark or the
// backslash. Each test is the bytewise "some byte is below n" (n = 0x20, or 1 after an exclusive or
// with the byte sought), exact as a yes or no.
bool needs_escape(std::uint64_t chunk) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const auto any_below = [](std::uint64_t v, std::uint64_t n) { return (v - kOnes * n) & ~v & kHighs; };
  return (any_below(chunk, 0x20) | any_below(chunk ^ (kOnes * '"'), 1) | any_below(chunk ^ (kOnes * '\\'), 1)) != 0;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t run_start = 0;
  std::size_t i = 0;
  const std::size_t size = text.size();
  while (i < size) {
    // Eight bytes at a time past the runs that need no escape (most of any text).
    if (i + 8 <= size) {
      std::uint64_t chunk;
      std::memcpy(&chunk, text.data() + i, sizeof chunk);
      if (!needs_escape(chunk)) {
        i += 8;
        continue;
      }
    }
    for (const std::size_t stop = std::min(size, i + 8); i < stop; ++i) {
      std::string_view escape = kEscapes[static_cast<unsigned char>(text[i])];
      if (escape.empty()) continue;
      out.append(text.data() + run_start, i - run_start);
      out.append(escape);
      run_start = i + 1;
    }
  }
  out.append(text.data() + run_start, size - run_start);
  out.push_back('"');
}

void append_json_i64(std::string& out, std::int64_t value) { append_integer(out, value); }
void append_json_u64(std::string& out, std::uint64_t value) { append_integer(out, value); }
void append_json_bool(std::string& out, bool value) { out.append(value ? "true" : "false"); }
void append_json_null(std::string& out) { out.append("null"); }

// The decimal, date and date-time texts never hold a character that needs an escape.
void append_json_decimal(std::string& out, const Decimal& value) {
  out.push_back('"');
  append_decimal(out, value);
  out.push_back('"');
}

void append_json_date(std::string& out, Date value) {
  out.push_back('"');
  append_date(out, value);
  out.push_back('"');
}

void append_json_datetime(std::string& out, DateTime value) {
  out.push_back('"');
  append_datetime_json(out, value);
  out.push_back('"');
}

void write_decimal_array(std::string& out, std::span<const Decimal> values) {
  // Room for values of up to 30 characters with their quotes and commas, so a long curve is not grown
  // step by step.
  out.reserve(out.size() + values.size() * 33 + 2);
  out.push_back('[');
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_json_decimal(out, values[i]);
  }
  out.push_back(']');
}

void write_string_array(std::string& out, std::span<const std::string> values) {
  out.push_back('[');
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_json_string(out, values[i]);
  }
  out.push_back(']');
}

JsonObjectWriter begin_json_object(std::string& out) {
  out.push_back('{');
  return JsonObjectWriter{&out, false};
}

void write_key(JsonObjectWriter& object, std::string_view key) {
  if (object.has_entries) object.out->push_back(',');
  object.has_entries = true;
  append_json_string(*object.out, key);
  object.out->push_back(':');
}

void end_json_object(JsonObjectWriter& object) { object.out->push_back('}'); }

JsonArrayWriter begin_json_array(std::string& out) {
  out.push_back('[');
  return JsonArrayWriter{&out, false};
}

void next_json_element(JsonArrayWriter& array) {
  if (array.has_elements) array.out->push_back(',');
  array.has_elements = true;
}

void end_json_array(JsonArrayWriter& array) { array.out->push_back(']'); }

void write_string_field(JsonObjectWriter& object, std::string_view key, std::string_view value) {
  write_key(object, key);
  append_json_string(*object.out, value);
}

void write_optional_string_field(JsonObjectWriter& object, std::string_view key,
                                 const std::optional<std::string>& value) {
  write_key(object, key);
  if (value)
    append_json_string(*object.out, *value);
  else
    append_json_null(*object.out);
}

void write_i64_field(JsonObjectWriter& object, std::string_view key, std::int64_t value) {
  write_key(object, key);
  append_json_i64(*object.out, value);
}

void write_optional_i64_field(JsonObjectWriter& object, std::string_view key, std::optional<std::int64_t> value) {
  write_key(object, key);
  if (value)
    append_json_i64(*object.out, *value);
  else
    append_json_null(*object.out);
}

void write_u64_field(JsonObjectWriter& object, std::string_view key, std::uint64_t value) {
  write_key(object, key);
  append_json_u64(*object.out, value);
}

void write_bool_field(JsonObjectWriter& object, std::string_view key, bool value) {
  write_key(object, key);
  append_json_bool(*object.out, value);
}

void write_null_field(JsonObjectWriter& object, std::string_view key) {
  write_key(object, key);
  append_json_null(*object.out);
}

void write_decimal_field(JsonObjectWriter& object, std::string_view key, const Decimal& value) {
  write_key(object, key);
  append_json_decimal(*object.out, value);
}

void write_optional_decimal_field(JsonObjectWriter& object, std::string_view key, const std::optional<Decimal>& value) {
  write_key(object, key);
  if (value)
    append_json_decimal(*object.out, *value);
  else
    append_json_null(*object.out);
}

void write_date_field(JsonObjectWriter& object, std::string_view key, Date value) {
  write_key(object, key);
  append_json_date(*object.out, value);
}

void write_optional_date_field(JsonObjectWriter& object, std::string_view key, std::optional<Date> value) {
  write_key(object, key);
  if (value)
    append_json_date(*object.out, *value);
  else
    append_json_null(*object.out);
}

void write_datetime_field(JsonObjectWriter& object, std::string_view key, DateTime value) {
  write_key(object, key);
  append_json_datetime(*object.out, value);
}

void write_optional_datetime_field(JsonObjectWriter& object, std::string_view key, std::optional<DateTime> value) {
  write_key(object, key);
  if (value)
    append_json_datetime(*object.out, *value);
  else
    append_json_null(*object.out);
}

void write_string_list_field(JsonObjectWriter& object, std::string_view key, std::span<const std::string> values) {
  write_key(object, key);
  write_string_array(*object.out, values);
}

void write_decimal_array_field(JsonObjectWriter& object, std::string_view key, std::span<const Decimal> values) {
  write_key(object, key);
  write_decimal_array(*object.out, values);
}

}  // namespace kelvatro
