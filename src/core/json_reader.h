// The strict reader kit every request record, command argument and stored JSON column is decoded with:
// the description of a value found, the six failure messages, typed readers for numbers, flags, texts,
// lists and decimals, and the helpers for records, plain enumerations and internally tagged enumerations.
// A reader failure is one message without position; a record reader reads like a table of its fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/decimal.h"
#include "core/enum_text.h"
#include "core/json_document.h"
#include "core/try.h"

namespace kelvatro {

// A read value, or the message of the first thing that could not be read.
template <class T>
using JsonRead = std::expected<T, std::string>;

// What was found, as failure messages name it: "null", "boolean `true`", "integer `-1`", "floating point
// `2.5`" (shortest round-trip plain digits, ".0" added when there is no point, never an exponent),
// "string \"a\\\"b\"" (quote, backslash and control characters escaped), "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);

// The failure messages. `found` is a description as above, `expected` what the reader wanted.
std::string missing_field(std::string_view field);
std::string duplicate_field(std::string_view field);
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
// "unknown variant `x`, expected `A`", "... `A` or `B`", "... one of `A`, `B`, `C`"; with no names at all
// "unknown variant `x`, there are no variants".
std::string unknown_variant(std::string_view variant, std::span<const std::string_view> expected);

// A command argument's failure as the page sees it, whichever side reads the argument (a command's row
// or the shell's own commands): "invalid args `{key}` for command `{command}`: {reason}", where the
// reason is a message above or, for an absent key, missing_argument's "command {command} missing
// required key {key}".
std::string invalid_argument(std::string_view command, std::string_view key, std::string_view reason);
std::string missing_argument(std::string_view command, std::string_view key);

// Integers: a JSON integer within the kind's range. Out of range: invalid value with the integer; a
// number with fraction or exponent (or too large for 64 bits): invalid type with the floating point;
// anything else: invalid type. The expected texts are the kinds' short names "i64", "u64", "u32", "u8"
// and "usize".
JsonRead<std::int64_t> read_i64(JsonView value);
JsonRead<std::uint64_t> read_u64(JsonView value);
JsonRead<std::uint32_t> read_u32(JsonView value);
JsonRead<std::uint8_t> read_u8(JsonView value);
JsonRead<std::size_t> read_usize(JsonView value);

JsonRead<bool> read_bool(JsonView value);           // "a boolean"
JsonRead<std::string> read_string(JsonView value);  // "a string", the text unchanged
// The elements of an array ("a sequence").
JsonRead<std::span<const nlohmann::json>> read_sequence(JsonView value);

// A decimal from a JSON integer (exact, scale 0), a number with fraction or exponent (its shortest plain
// text), or a string (plain, else scientific notation). Expected text "a Decimal type representing a
// fixed-point number"; numbers and strings that do not convert are invalid values.
JsonRead<Decimal> read_decimal(JsonView value);

// Null reads as absent; anything else as the reader `Read` reads it.
template <auto Read>
auto read_optional(JsonView value) -> JsonRead<std::optional<typename decltype(Read(value))::value_type>> {
  if (value.json->is_null()) return std::nullopt;
  KELVATRO_TRY(read, Read(value));
  return std::optional(std::move(*read));
}

// An array whose every element reads with `Read`; the first element that fails gives its message.
template <auto Read>
auto read_list(JsonView value) -> JsonRead<std::vector<typename decltype(Read(value))::value_type>> {
  KELVATRO_TRY(elements, read_sequence(value));
  std::vector<typename decltype(Read(value))::value_type> out;
  out.reserve(elements->size());
  for (const nlohmann::json& element : *elements) {
    KELVATRO_TRY(read, Read(child_view(value, element)));
    out.push_back(std::move(*read));
  }
  return out;
}

// Plain enumerations: a string equal (case included) to a variant name, or a one-entry object
// {"Name": null}. Returns the variant's index in `names`. Failures: a name outside the list is an
// unknown variant; an object with zero or several entries is invalid value "map", expected "map with a
// single key"; one entry whose value is not null is invalid type, expected "unit"; other kinds are
// invalid type, expected "string or map".
JsonRead<std::size_t> read_plain_enum_index(JsonView value, std::span<const std::string_view> names);

// The same, as the enumeration whose values are the indexes of `names`.
template <class Enum>
JsonRead<Enum> read_plain_enum(JsonView value, std::span<const std::string_view> names) {
  KELVATRO_TRY(index, read_plain_enum_index(value, names));
  return static_cast<Enum>(*index);
}
// The same over an enumeration's checked text table.
template <class Enum, std::size_t N>
JsonRead<Enum> read_plain_enum(JsonView value, const EnumTexts<Enum, N>& table) {
  return read_plain_enum<Enum>(value, table.texts);
}

// ---- Records ---------------------------------------------------------------------------------------
// A record reader is its table of fields:
//   CommissionConfig config;
//   JsonRead<void> read = read_record(value, "CommissionConfig", {
//       required_field<read_decimal>("rate", config.rate),
//       required_field<read_decimal>("minimum", config.minimum),
//   });
//   if (!read) return std::unexpected(read.error());
//   return config;

// When a field may be left out. In an object: Required fields must be there; the others may be absent
// and then keep the value the target already holds. In the array form: Required and Optional fields must
// have their slot (an absent optional value as null); Defaulted fields may be left off the end.
enum class FieldPresence { Required, Optional, Defaulted };

// One field of a record reader: its key and how to read a value into the caller's record. Made by the
// *_field functions below; valid while the target lives.
struct JsonField {
  std::string_view key;
  FieldPresence presence = FieldPresence::Required;
  void* target = nullptr;
  JsonRead<void> (*read)(JsonView value, void* target) = nullptr;
};

namespace json_detail {
template <auto Read, class T>
JsonRead<void> read_into(JsonView value, void* target) {
  KELVATRO_TRY(read, Read(value));
  *static_cast<T*>(target) = std::move(*read);
  return {};
}
template <auto Read, class T>
JsonRead<void> read_optional_into(JsonView value, void* target) {
  KELVATRO_TRY(read, read_optional<Read>(value));
  *static_cast<std::optional<T>*>(target) = std::move(*read);
  return {};
}
}  // namespace json_detail

// A field that must be given.
template <auto Read, class T>
JsonField required_field(std::string_view key, T& target) {
  return {key, FieldPresence::Required, &target, &json_detail::read_into<Read, T>};
}
// An optional value: absent or null leaves it empty; the array form must still hold its slot.
template <auto Read, class T>
JsonField optional_field(std::string_view key, std::optional<T>& target) {
  return {key, FieldPresence::Optional, &target, &json_detail::read_optional_into<Read, T>};
}
// A field with a default (set in the target before reading); null is read by `Read`, so most readers
// refuse it. May be left off the end of the array form.
template <auto Read, class T>
JsonField defaulted_field(std::string_view key, T& target) {
  return {key, FieldPresence::Defaulted, &target, &json_detail::read_into<Read, T>};
}
// An optional value that may also be left off the end of the array form.
template <auto Read, class T>
JsonField defaulted_optional_field(std::string_view key, std::optional<T>& target) {
  return {key, FieldPresence::Defaulted, &target, &json_detail::read_optional_into<Read, T>};
}

// How a record treats a key that appeared more than once in its object: most keep the last value; a
// few records refuse it with "duplicate field `{}`".
enum class RepeatedKeys { KeepLast, Refuse };

// Reads the record `name` (as messages cite it: "struct {name}") into the fields' targets.
// From an object: entries are visited in ascending byte order of keys; a key equal to a field's key is
// read into it, others are skipped unseen; the first value that fails ends the read with its message;
// then the first absent Required field in field order is "missing field `{}`". With Refuse, a field's key
// that was repeated in the text fails as "duplicate field `{}`" when its turn comes, before its value is
// read; repeated keys that name no field are ignored.
// From an array: the values in field order; one too short is "invalid length {n}, expected struct {name}
// with {k} elements" (the fields counted, "1 element" for one), one too long "invalid length {n},
// expected fewer elements in array" once the fields have read. Any other kind: invalid type, expected
// "struct {name}". At most 64 fields.
JsonRead<void> read_record(JsonView value, std::string_view name, std::initializer_list<JsonField> fields,
                           RepeatedKeys repeated = RepeatedKeys::KeepLast);
// The same over fields built at run time from a table.
JsonRead<void> read_record_fields(JsonView value, std::string_view name, std::span<const JsonField> fields,
                                  RepeatedKeys repeated = RepeatedKeys::KeepLast);

// ---- Internally tagged enumerations ------------------------------------------------------------------

// A variant chosen by its tag, with the value its fields are to be read from.
struct JsonVariant {
  std::size_t index = 0;  // in the names given to read_tagged_variant
  JsonView content;       // the whole object, or the whole array (tag first)
};

// Reads the tag of the enumeration `enum_name`: the entry "type" of an object, or the first element of an
// array. No tag (an object without "type", an empty array): missing field `type`; a tag that is not a
// string: invalid type, expected "variant identifier"; a name outside `names`: unknown variant; any other
// kind: invalid type, expected "internally tagged enum {enum_name}".
JsonRead<JsonVariant> read_tagged_variant(JsonView value, std::string_view enum_name,
                                          std::span<const std::string_view> names);

// Reads the fields of the chosen variant, called `path` in messages ("OrderType::Limit"): from the
// object as read_record does, without the "type" entry; from the array after its tag, too short being
// "invalid length {n}, expected struct variant {path} with {k} elements" and too long "invalid length
// {n}, expected {k} elements in sequence". A variant without fields passes an empty list: its object
// entries are ignored, while the array form must hold the tag alone.
JsonRead<void> read_variant_fields(const JsonVariant& variant, std::string_view path,
                                   std::initializer_list<JsonField> fields);

}  // namespace kelvatro
