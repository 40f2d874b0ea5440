// The reader kit: value descriptions, failure messages, typed readers and the record, plain-enumeration
// and tagged-enumeration helpers declared in json_reader.h.
#include "core/json_reader.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "core/text.h"

namespace kelvatro {

namespace {

// Shared by the three failures of read_decimal, so a value of the wrong kind and one that does not
// convert name the same expected text.
constexpr std::string_view kDecimalExpected = "a Decimal type representing a fixed-point number";

void append_hex_escape(std::string& out, unsigned value) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\u{";
  bool started = false;
  for (int shift = 20; shift >= 0; shift -= 4) {
    unsigned digit = (value >> shift) & 0xF;
    if (digit != 0 || started || shift == 0) {
      out.push_back(kHex[digit]);
      started = true;
    }
  }
  out.push_back('}');
}

// Double-quoted with the escapes a debug print of a text shows: \" \\ \n \r \t \0 by letter, the other
// C0 controls, DEL and the C1 controls as \u{..}.
void append_debug_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass
    // the `c < 0x20` test below as control characters.
    auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        // `continue` inside the switch goes on with the next byte of the loop, so a byte escaped
        // by letter never reaches the copy below.
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
      append_hex_escape(out, c);
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      append_hex_escape(out, static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
}

// NaN and the infinities have no digits, so they leave first. The rest is patched up to a fixed
// form: digits "2" become "2.0".
std::string describe_double(double value) {
  if (std::isnan(value)) return "floating point `NaN`";
  if (std::isinf(value)) return value < 0 ? "floating point `-inf`" : "floating point `inf`";
  std::string digits = shortest_double_text(value);
  // Negative zero compares equal to zero, so only signbit can tell that its sign is needed. The
  // sign is added only when the digits lack it.
  if (std::signbit(value) && (digits.empty() || digits[0] != '-')) digits.insert(0, "-");
  if (digits.find('.') == std::string::npos) digits += ".0";
  return "floating point `" + digits + "`";
}

// The integer a value holds, when it is a JSON integer; `negative` tells which member is meant.
struct JsonInteger {
  // Chooses the member to read; the other one stays 0.
  bool negative = false;
  std::uint64_t magnitude_if_positive = 0;
  std::int64_t value_if_negative = 0;
};

// The unsigned test must come first: nlohmann also hands out a number_integer_t pointer for an
// unsigned value, and 18446744073709551615 read that way would come out as -1.
std::optional<JsonInteger> json_integer(const nlohmann::json& value) {
  if (const auto* u = value.get_ptr<const nlohmann::json::number_unsigned_t*>()) return JsonInteger{false, *u, 0};
  if (const auto* i = value.get_ptr<const nlohmann::json::number_integer_t*>()) {
    // Values built in code from a signed int are stored as signed even when positive. Moving them
    // to the unsigned member leaves `negative` true for values below zero only.
    if (*i >= 0) return JsonInteger{false, static_cast<std::uint64_t>(*i), 0};
    return JsonInteger{true, 0, *i};
  }
  return std::nullopt;
}

// Tells the wrong kind from the wrong range. For u8, 1.0 is a double and fails as an invalid type,
// while 300 is an integer and fails as "invalid value: integer `300`, expected u8".
template <class Int>
JsonRead<Int> read_integer(JsonView value, std::string_view short_name) {
  std::optional<JsonInteger> integer = json_integer(*value.json);
  if (!integer) return std::unexpected(invalid_type(describe_json_value(*value.json), short_name));
  if (!integer->negative) {
    std::uint64_t found = integer->magnitude_if_positive;
    // The range is tested on the full 64-bit value before the cast; cast first, 256 would silently
    // become 0 for u8.
    if (std::in_range<Int>(found)) return static_cast<Int>(found);
    return std::unexpected(invalid_value("integer `" + std::to_string(found) + "`", short_name));
  }
  std::int64_t found = integer->value_if_negative;
  if (std::in_range<Int>(found)) return static_cast<Int>(found);
  return std::unexpected(invalid_value("integer `" + std::to_string(found) + "`", short_name));
}

// Compares whole names byte for byte. The position found is what callers cast to their
// enumeration, so the order of `names` matters.
std::optional<std::size_t> find_name(std::span<const std::string_view> names, std::string_view name) {
  auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return std::nullopt;
  return static_cast<std::size_t>(found - names.begin());
}

std::string element_count(std::size_t count) { return std::to_string(count) + (count == 1 ? " element" : " elements"); }

std::string with_elements(std::string_view subject, std::size_t count) {
  return std::string(subject) + " with " + element_count(count);
}

// The object form shared by records and variants: `skip_key` names an entry that is not a field.
JsonRead<void> read_fields_from_object(JsonView object, std::span<const JsonField> fields, RepeatedKeys repeated,
                                       std::string_view skip_key) {
  // Field i owns bit i of `seen`, and shifting a 64-bit value by 64 or more is undefined, so the
  // limit is a precondition for callers.
  assert(fields.size() <= 64 && "the seen-field mask holds 64 fields");
  // With KeepLast the span stays empty, so the duplicate test in the loop never matches.
  std::span<const std::string> repeats =
      repeated == RepeatedKeys::Refuse ? repeated_keys(object) : std::span<const std::string>{};
  std::uint64_t seen = 0;
  // nlohmann's objects are sorted maps, so this visits keys in ascending byte order.
  for (const auto& [key, entry] : *object.json->get_ptr<const nlohmann::json::object_t*>()) {
    // Records pass an empty `skip_key`, meaning no entry is skipped. Without the emptiness test,
    // an entry whose key is the empty text would be taken for the skipped one.
    if (!skip_key.empty() && key == skip_key) continue;
    auto field = std::find_if(fields.begin(), fields.end(), [&](const JsonField& f) { return f.key == key; });
    if (field == fields.end()) continue;
    // Placed after the field lookup, so repeats of unknown keys pass, and before the read, so a
    // repeated key is reported even when its last value is bad.
    if (std::find(repeats.begin(), repeats.end(), key) != repeats.end()) {
      return std::unexpected(duplicate_field(key));
    }
    // The child view carries the document along, so a nested record can still look up its own
    // repeated keys. The value goes straight into the caller's target: after a failure, fields
    // read earlier have already been overwritten.
    JsonRead<void> read = field->read(child_view(object, entry), field->target);
    if (!read) return read;
    // The third field, for example, sets bit 2, which is the value 4.
    seen |= std::uint64_t{1} << (field - fields.begin());
  }
  // Runs only after every entry has read, so a bad value is reported ahead of an absent field.
  // Optional and Defaulted fields that were not seen are passed over and their targets left
  // untouched.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].presence == FieldPresence::Required && (seen & (std::uint64_t{1} << i)) == 0) {
      return std::unexpected(missing_field(fields[i].key));
    }
  }
  return {};
}

// The array form: `values` in field order; `too_short` is the record's "... with k elements" text.
// Returns whether all fields were read; the caller judges values left over.
JsonRead<void> read_fields_from_array(JsonView parent, std::span<const nlohmann::json> values,
                                      std::span<const JsonField> fields, std::string_view too_short) {
  // The fields drive the loop, so surplus values are never looked at here. With three fields of
  // which the last is Defaulted, two values succeed, while one value fails at the second field
  // with length 1.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i < values.size()) {
      JsonRead<void> read = fields[i].read(child_view(parent, values[i]), fields[i].target);
      if (!read) return read;
    } else if (fields[i].presence != FieldPresence::Defaulted) {
      return std::unexpected(invalid_length(values.size(), too_short));
    }
  }
  return {};
}

// The result is an index into `names`. The kind is checked before the name, so a tag of 5 is an
// invalid type and not an unknown variant.
JsonRead<std::size_t> read_tag(JsonView tag, std::span<const std::string_view> names) {
  const auto* name = tag.json->get_ptr<const nlohmann::json::string_t*>();
  if (name == nullptr) return std::unexpected(invalid_type(describe_json_value(*tag.json), "variant identifier"));
  std::optional<std::size_t> index = find_name(names, *name);
  if (!index) return std::unexpected(unknown_variant(*name, names));
  return *index;
}

}  // namespace

// Arrays and objects are named by kind alone, so a message does not grow with their content.
std::string describe_json_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_float:
      return describe_double(value.get<double>());
    case nlohmann::json::value_t::string: {
      std::string out = "string ";
      // Shortening works on the raw text and quoting comes after it, so a cut cannot fall inside
      // an escape sequence.
      append_debug_quoted(out, shorten_quoted_value(*value.get_ptr<const nlohmann::json::string_t*>()));
      return out;
    }
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    case nlohmann::json::value_t::binary:
      return "byte array";
    case nlohmann::json::value_t::discarded:
      break;
  }
  return "null";
}

std::string missing_field(std::string_view field) { return "missing field `" + std::string(field) + "`"; }

std::string duplicate_field(std::string_view field) { return "duplicate field `" + std::string(field) + "`"; }

// The command comes first in the parameters but second in the text. All three are string views, so
// swapped arguments would still compile.
std::string invalid_argument(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

// The reason names command and key again, so key "id" of command "load" gives "invalid args `id`
// for command `load`: command load missing required key id".
std::string missing_argument(std::string_view command, std::string_view key) {
  return invalid_argument(command, key,
                          std::string("command ").append(command).append(" missing required key ").append(key));
}

// For a value of the wrong kind; invalid_value is for the right kind with content that cannot be
// used.
std::string invalid_type(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

// The name found is shortened because it comes from the input; the expected names are written in
// full and in the order given.
std::string unknown_variant(std::string_view variant, std::span<const std::string_view> expected) {
  std::string out = "unknown variant `" + shorten_quoted_value(variant) + "`, ";
  if (expected.empty()) return out + "there are no variants";
  out += "expected ";
  // Two names are joined by "or" and leave here, so the loop below serves a single name or a list
  // of three and more.
  if (expected.size() == 2) return out + "`" + std::string(expected[0]) + "` or `" + std::string(expected[1]) + "`";
  if (expected.size() > 2) out += "one of ";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i > 0) out += ", ";
    out += "`" + std::string(expected[i]) + "`";
  }
  return out;
}

JsonRead<std::int64_t> read_i64(JsonView value) { return read_integer<std::int64_t>(value, "i64"); }
JsonRead<std::uint64_t> read_u64(JsonView value) { return read_integer<std::uint64_t>(value, "u64"); }
JsonRead<std::uint32_t> read_u32(JsonView value) { return read_integer<std::uint32_t>(value, "u32"); }
JsonRead<std::uint8_t> read_u8(JsonView value) { return read_integer<std::uint8_t>(value, "u8"); }
// The accepted range follows the width of std::size_t on the platform built for.
JsonRead<std::size_t> read_usize(JsonView value) { return read_integer<std::size_t>(value, "usize"); }

JsonRead<bool> read_bool(JsonView value) {
  if (const auto* flag = value.json->get_ptr<const nlohmann::json::boolean_t*>()) return *flag;
  return std::unexpected(invalid_type(describe_json_value(*value.json), "a boolean"));
}

JsonRead<std::string> read_string(JsonView value) {
  if (const auto* text = value.json->get_ptr<const nlohmann::json::string_t*>()) return *text;
  return std::unexpected(invalid_type(describe_json_value(*value.json), "a string"));
}

// The span points into the document's own array and copies nothing, so it must not be used after
// the document is gone or the array has changed.
JsonRead<std::span<const nlohmann::json>> read_sequence(JsonView value) {
  if (const auto* elements = value.json->get_ptr<const nlohmann::json::array_t*>()) {
    return std::span<const nlohmann::json>(*elements);
  }
  return std::unexpected(invalid_type(describe_json_value(*value.json), "a sequence"));
}

// Integers convert without passing through a double. A number with a fraction has already become
// one in the parser, so 1.50 arrives as 1.5, whereas the string "1.50" is parsed from its own
// text.
JsonRead<Decimal> read_decimal(JsonView value) {
  const nlohmann::json& json = *value.json;
  if (std::optional<JsonInteger> integer = json_integer(json)) {
    return integer->negative ? Decimal::from_i64(integer->value_if_negative)
                             : Decimal::from_u64(integer->magnitude_if_positive);
  }
  if (const auto* number = json.get_ptr<const nlohmann::json::number_float_t*>()) {
    if (std::optional<Decimal> decimal = decimal_from_json_double(*number)) return *decimal;
    return std::unexpected(invalid_value(describe_json_value(json), kDecimalExpected));
  }
  if (const auto* text = json.get_ptr<const nlohmann::json::string_t*>()) {
    // Scientific notation is tried only when the plain form fails. The plain parser's own error is
    // dropped, and the message cites the string found instead.
    if (auto plain = parse_decimal(*text)) return *plain;
    if (std::optional<Decimal> scientific = parse_decimal_scientific(*text)) return *scientific;
    return std::unexpected(invalid_value(describe_json_value(json), kDecimalExpected));
  }
  return std::unexpected(invalid_type(describe_json_value(json), kDecimalExpected));
}

JsonRead<std::size_t> read_plain_enum_index(JsonView value, std::span<const std::string_view> names) {
  const nlohmann::json& json = *value.json;
  if (const auto* text = json.get_ptr<const nlohmann::json::string_t*>()) {
    std::optional<std::size_t> index = find_name(names, *text);
    if (!index) return std::unexpected(unknown_variant(*text, names));
    return *index;
  }
  if (const auto* entries = json.get_ptr<const nlohmann::json::object_t*>()) {
    // Counts distinct keys, as the map has already merged repeats: {"A": null, "A": null} has one
    // entry and is accepted if "A" is a known name.
    if (entries->size() != 1) return std::unexpected(invalid_value("map", "map with a single key"));
    const auto& [name, unit] = *entries->begin();
    std::optional<std::size_t> index = find_name(names, name);
    if (!index) return std::unexpected(unknown_variant(name, names));
    // The name is judged before its value, so an unknown name with a value of 1 is reported as an
    // unknown variant.
    if (!unit.is_null()) return std::unexpected(invalid_type(describe_json_value(unit), "unit"));
    return *index;
  }
  return std::unexpected(invalid_type(describe_json_value(json), "string or map"));
}

// The list's elements live until the caller's full expression ends, so a span over them is good
// for this call but must not be kept.
JsonRead<void> read_record(JsonView value, std::string_view name, std::initializer_list<JsonField> fields,
                           RepeatedKeys repeated) {
  return read_record_fields(value, name, std::span<const JsonField>(fields.begin(), fields.size()), repeated);
}

JsonRead<void> read_record_fields(JsonView value, std::string_view name, std::span<const JsonField> fields,
                                  RepeatedKeys repeated) {
  const std::string subject = "struct " + std::string(name);
  // No key is skipped for a record, so "type" is an ordinary field name here.
  if (value.json->is_object()) return read_fields_from_object(value, fields, repeated, {});
  if (const auto* values = value.json->get_ptr<const nlohmann::json::array_t*>()) {
    JsonRead<void> read = read_fields_from_array(value, *values, fields, with_elements(subject, fields.size()));
    if (!read) return read;
    // Checked last, so a bad value in a field is reported ahead of the surplus. Three values for
    // two fields give "invalid length 3, expected fewer elements in array".
    if (values->size() > fields.size()) {
      return std::unexpected(invalid_length(values->size(), "fewer elements in array"));
    }
    return {};
  }
  return std::unexpected(invalid_type(describe_json_value(*value.json), subject));
}

// Only the tag is read here; the caller switches on the index and passes the result to
// read_variant_fields. The variant holds a view of the value, so the document must outlive it. A
// repeated "type" key is not refused: the last one counts.
JsonRead<JsonVariant> read_tagged_variant(JsonView value, std::string_view enum_name,
                                          std::span<const std::string_view> names) {
  const nlohmann::json& json = *value.json;
  if (const auto* entries = json.get_ptr<const nlohmann::json::object_t*>()) {
    auto tag = entries->find("type");
    if (tag == entries->end()) return std::unexpected(missing_field("type"));
    JsonRead<std::size_t> index = read_tag(child_view(value, tag->second), names);
    if (!index) return std::unexpected(std::move(index.error()));
    return JsonVariant{*index, value};
  }
  if (const auto* elements = json.get_ptr<const nlohmann::json::array_t*>()) {
    // Must come before front(), which is undefined on an empty array.
    if (elements->empty()) return std::unexpected(missing_field("type"));
    JsonRead<std::size_t> index = read_tag(child_view(value, elements->front()), names);
    if (!index) return std::unexpected(std::move(index.error()));
    return JsonVariant{*index, value};
  }
  return std::unexpected(invalid_type(describe_json_value(json), "internally tagged enum " + std::string(enum_name)));
}

// Expects a variant made by read_tagged_variant, which guarantees that the content is an object or
// an array with at least one element. The array branch relies on both without checking again.
JsonRead<void> read_variant_fields(const JsonVariant& variant, std::string_view path,
                                   std::initializer_list<JsonField> fields) {
  std::span<const JsonField> field_list(fields.begin(), fields.size());
  if (variant.content.json->is_object()) {
    // Since "type" is skipped, a variant cannot have a field of that name: a Required one would be
    // reported as missing.
    return read_fields_from_object(variant.content, field_list, RepeatedKeys::KeepLast, "type");
  }
  // The array form: the tag first, then the field values.
  std::span<const nlohmann::json> values(*variant.content.json->get_ptr<const nlohmann::json::array_t*>());
  // Drops the tag, so the lengths in the messages below count field values only.
  values = values.subspan(1);
  const std::string subject = "struct variant " + std::string(path);
  JsonRead<void> read =
      read_fields_from_array(variant.content, values, field_list, with_elements(subject, fields.size()));
  if (!read) return read;
  if (values.size() > fields.size()) {
    // A tag followed by three values, for a variant of two fields, gives "invalid length 3,
    // expected 2 elements in sequence".
    return std::unexpected(invalid_length(values.size(), element_count(fields.size()) + " in sequence"));
  }
  return {};
}

}  // namespace kelvatro
