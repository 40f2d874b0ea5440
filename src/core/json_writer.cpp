// The compact JSON writer declared in json_writer.h. Numbers go through std::to_chars into a stack buffer
// and a string is measured, then written in one pass into room made once (sixteen bytes at a time where
// none needs an escape), so a value costs no allocation of its own.
#include "core/json_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvatro {

namespace {

template <class Int>
void append_integer(std::string& out, Int value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;  // 24 bytes hold every 64-bit integer
  out.append(buffer, end);
}

}  // namespace

namespace {

// One bit for each of the 16 bytes at `p` that needs an escape (bit k for byte k): a byte below 0x20, the
// quotation mark or the backslash.
unsigned escape_mask(const char* p) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i quotes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
  const __m128i backslashes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
  // Unsigned: a byte is below 0x20 exactly when its minimum with 0x1f is itself.
  const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1f)), bytes);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quotes, backslashes), controls)));
#else
  unsigned mask = 0;
  for (unsigned k = 0; k < 16; ++k) {
    const auto byte = static_cast<unsigned char>(p[k]);
    if (byte < 0x20 || byte == '"' || byte == '\\') mask |= 1u << k;
  }
  return mask;
#endif
}

// What each byte is written as, in eight bytes that are always copied whole: the quotation mark and the
// backslash after a backslash, \b \t \n \f \r by letter, the other bytes below 0x20 as \u00xx in
// lower-case hex, and every other byte as itself (length 1).
struct EscapeForm {
  char bytes[8];
  std::size_t length;
};

constexpr std::array<EscapeForm, 256> kEscapeForms = [] {
  std::array<EscapeForm, 256> forms{};
  constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t c = 0; c < 256; ++c) {
    EscapeForm& form = forms[c];
    const char letter = c == '\b' ? 'b' : c == '\t' ? 't' : c == '\n' ? 'n' : c == '\f' ? 'f' : c == '\r' ? 'r' : 0;
    if (c == '"' || c == '\\' || letter != 0) {
      form.bytes[0] = '\\';
      form.bytes[1] = letter != 0 ? letter : static_cast<char>(c);
      form.length = 2;
    } else if (c < 0x20) {
      const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
      for (std::size_t k = 0; k < 6; ++k) form.bytes[k] = escape[k];
      form.length = 6;
    } else {
      form.bytes[0] = static_cast<char>(c);
      form.length = 1;
    }
  }
  return forms;
}();

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  const char* in = text.data();
  const std::size_t size = text.size();
  // The written length first, so that the text goes out in one pass into room made once: a long text
  // with many escapes (a stored curve, a quotation mark every few bytes) is neither grown nor copied
  // run by run. Sixteen bytes at a time, looking only at those that need an escape.
  std::size_t written = size;
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    for (unsigned mask = escape_mask(in + i); mask != 0; mask &= mask - 1) {
      written +=
          kEscapeForms[static_cast<unsigned char>(in[i + static_cast<std::size_t>(std::countr_zero(mask))])].length - 1;
    }
  }
  for (; i < size; ++i) written += kEscapeForms[static_cast<unsigned char>(in[i])].length - 1;

  const std::size_t start = out.size();
  // Each byte is stored as the eight bytes of its form and the end moved by the form's length, so the
  // room holds seven bytes more than the text needs; the string ends where the text does.
  out.resize_and_overwrite(start + written + 2 + 7, [&](char* buffer, std::size_t) {
    char* at = buffer + start;
    *at++ = '"';
    const auto put_each = [&](std::size_t from, std::size_t to) {
      for (std::size_t k = from; k < to; ++k) {
        const EscapeForm& form = kEscapeForms[static_cast<unsigned char>(in[k])];
        std::memcpy(at, form.bytes, sizeof form.bytes);
        at += form.length;
      }
    };
    if (written == size) {
      // An empty view may have no data at all, and memcpy takes no null pointer even for no bytes.
      if (size != 0) std::memcpy(at, in, size);
      at += size;
    } else {
      std::size_t k = 0;
      for (; k + 16 <= size; k += 16) {
        unsigned mask = escape_mask(in + k);
        if (mask == 0) {
          std::memcpy(at, in + k, 16);
          at += 16;
          continue;
        }
        if (k + 32 > size) {
          put_each(k, k + 16);
          continue;
        }
        // The runs between the escapes, each copied as sixteen bytes of which only the run is kept: the
        // text holds sixteen more bytes past this block, so neither the read nor the write (whose
        // output still has the rest of the text and the closing quotation mark to come) passes an end.
        std::size_t from = k;
        for (; mask != 0; mask &= mask - 1) {
          const std::size_t escaped = k + static_cast<std::size_t>(std::countr_zero(mask));
          std::memcpy(at, in + from, 16);
          at += escaped - from;
          const EscapeForm& form = kEscapeForms[static_cast<unsigned char>(in[escaped])];
          std::memcpy(at, form.bytes, sizeof form.bytes);
          at += form.length;
          from = escaped + 1;
        }
        std::memcpy(at, in + from, 16);
        at += k + 16 - from;
      }
      put_each(k, size);
    }
    *at++ = '"';
    return static_cast<std::size_t>(at - buffer);
  });
}

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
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
