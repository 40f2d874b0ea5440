// The strict JSON parser behind parse_json_bytes: a recursive-descent reader over bytes that builds the
// nlohmann tree directly and notes repeated object keys. Its error sites and positions follow the
// messages users and logs already know ("expected `,` or `]` at line 1 column 4").
#include "core/json_document.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "core/text.h"

namespace kelvatro {

std::string json_error_text(const JsonError& error) {
  if (error.line < 1) return error.message;
  return error.message + " at line " + std::to_string(error.line) + " column " + std::to_string(error.column);
}

std::span<const std::string> repeated_keys(JsonView object) {
  if (object.document == nullptr || object.json == nullptr) return {};
  const auto* map = object.json->get_ptr<const nlohmann::json::object_t*>();
  if (map == nullptr) return {};
  auto found = object.document->repeated_keys.find(map);
  if (found == object.document->repeated_keys.end()) return {};
  return found->second;
}

namespace {

// Bytes that end a run of plain string content: the quote, the backslash and the C0 controls.
constexpr std::array<bool, 256> kStringStop = [] {
  std::array<bool, 256> stop{};
  for (int c = 0; c < 0x20; ++c) stop[c] = true;
  stop['"'] = true;
  stop['\\'] = true;
  return stop;
}();

// Nesting allowance: the 128th open bracket fails, so 127 levels read.
constexpr int kDepthAllowance = 128;

struct Parser {
  std::string_view text;
  std::size_t index = 0;
  int remaining_depth = kDepthAllowance;
  JsonDocument* document = nullptr;
  JsonError error;
};

bool at_end(const Parser& p) { return p.index >= p.text.size(); }
unsigned char peek(const Parser& p) { return static_cast<unsigned char>(p.text[p.index]); }

// Line and column of byte offset `offset`: the column counts the bytes of its line before the offset.
void set_error_at(Parser& p, std::string_view message, std::size_t offset) {
  offset = std::min(offset, p.text.size());
  std::string_view before = p.text.substr(0, offset);
  std::size_t line_start = before.rfind('\n');
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  p.error.message = std::string(message);
  p.error.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
  p.error.column = offset - line_start;
}

// An error about what has been read so far, and one about the byte just looked at (counted as read).
bool fail(Parser& p, std::string_view message) {
  set_error_at(p, message, p.index);
  return false;
}
bool fail_at_peek(Parser& p, std::string_view message) {
  set_error_at(p, message, p.index + 1);
  return false;
}

void skip_white_space(Parser& p) {
  while (!at_end(p)) {
    unsigned char c = peek(p);
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return;
    ++p.index;
  }
}

void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits after "\u".
std::optional<std::uint32_t> read_hex_escape(Parser& p) {
  if (p.text.size() - p.index < 4) {
    p.index = p.text.size();
    fail(p, "EOF while parsing a string");
    return std::nullopt;
  }
  std::uint32_t value = 0;
  bool valid = true;
  for (int k = 0; k < 4; ++k) {
    int digit = hex_digit_value(p.text[p.index + k]);
    if (digit < 0) valid = false;
    value = value * 16 + static_cast<std::uint32_t>(std::max(digit, 0));
  }
  p.index += 4;
  if (!valid) {
    fail(p, "invalid escape");
    return std::nullopt;
  }
  return value;
}

// The escape after a backslash (already consumed), appended to `out`.
bool parse_escape(Parser& p, std::string& out) {
  if (at_end(p)) return fail(p, "EOF while parsing a string");
  char c = p.text[p.index++];
  switch (c) {
    case '"':
      out.push_back('"');
      return true;
    case '\\':
      out.push_back('\\');
      return true;
    case '/':
      out.push_back('/');
      return true;
    case 'b':
      out.push_back('\b');
      return true;
    case 'f':
      out.push_back('\f');
      return true;
    case 'n':
      out.push_back('\n');
      return true;
    case 'r':
      out.push_back('\r');
      return true;
    case 't':
      out.push_back('\t');
      return true;
    case 'u':
      break;
    default:
      return fail(p, "invalid escape");
  }
  std::optional<std::uint32_t> first = read_hex_escape(p);
  if (!first) return false;
  // The historical wording: a trailing surrogate on its own is reported as a "lone leading" one.
  if (*first >= 0xDC00 && *first <= 0xDFFF) return fail(p, "lone leading surrogate in hex escape");
  if (*first < 0xD800 || *first > 0xDBFF) {
    append_utf8(out, *first);
    return true;
  }
  for (char expected : {'\\', 'u'}) {
    if (at_end(p)) return fail(p, "EOF while parsing a string");
    if (p.text[p.index++] != expected) return fail(p, "unexpected end of hex escape");
  }
  std::optional<std::uint32_t> second = read_hex_escape(p);
  if (!second) return false;
  if (*second < 0xDC00 || *second > 0xDFFF) return fail(p, "lone leading surrogate in hex escape");
  append_utf8(out, 0x10000 + (((*first - 0xD800) << 10) | (*second - 0xDC00)));
  return true;
}

// A string whose opening quote has been consumed. Invalid UTF-8 is reported once the closing quote has
// been read, so an earlier syntax fault in the same string wins.
bool parse_string(Parser& p, std::string& out) {
  bool valid_utf8 = true;
  for (;;) {
    std::size_t start = p.index;
    while (!at_end(p) && !kStringStop[peek(p)]) ++p.index;
    std::string_view run = p.text.substr(start, p.index - start);
    if (valid_utf8 && !is_valid_utf8(run)) valid_utf8 = false;
    out.append(run);
    if (at_end(p)) return fail(p, "EOF while parsing a string");
    char c = p.text[p.index++];
    if (c == '"') {
      if (!valid_utf8) return fail(p, "invalid unicode code point");
      return true;
    }
    if (c != '\\') return fail(p, "control character (\\u0000-\\u001F) found while parsing a string");
    if (!parse_escape(p, out)) return false;
  }
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Whether a well-formed number text is below one in magnitude (its first significant digit sits after the
// decimal point once the exponent is applied). Only asked of texts that from_chars found out of range.
bool magnitude_below_one(std::string_view number) {
  std::size_t i = number.empty() || number[0] != '-' ? 0 : 1;
  // The value lies in [10^(position-1), 10^position) before the exponent is applied.
  long long position = 0;
  bool seen_significant = false;
  for (; i < number.size() && is_digit(number[i]); ++i) {
    if (number[i] != '0') seen_significant = true;
    if (seen_significant) ++position;
  }
  if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && is_digit(number[i]); ++i) {
      if (seen_significant) break;
      if (number[i] != '0')
        seen_significant = true;
      else
        --position;
    }
    while (i < number.size() && is_digit(number[i])) ++i;
  }
  if (!seen_significant) return true;
  long long exponent = 0;
  bool negative_exponent = false;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative_exponent = number[i++] == '-';
    for (; i < number.size(); ++i) exponent = std::min(exponent * 10 + (number[i] - '0'), 1'000'000'000LL);
  }
  return position + (negative_exponent ? -exponent : exponent) <= 0;
}

// A number whose first byte (a digit, or the minus sign already consumed) is at `start`.
bool parse_number(Parser& p, std::size_t start, bool negative, nlohmann::json& out) {
  if (at_end(p)) return fail(p, "EOF while parsing a value");
  unsigned char first = peek(p);
  ++p.index;
  if (!is_digit(first)) return fail(p, "invalid number");
  // Accumulate the integer part; past 2^64 it can only be a double.
  std::uint64_t magnitude = first - '0';
  bool overflow = false;
  if (first == '0') {
    if (!at_end(p) && is_digit(peek(p))) return fail_at_peek(p, "invalid number");
  } else {
    while (!at_end(p) && is_digit(peek(p))) {
      std::uint64_t digit = peek(p) - '0';
      if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
      magnitude = magnitude * 10 + digit;
      ++p.index;
    }
  }
  bool is_float = overflow;
  if (!at_end(p) && peek(p) == '.') {
    is_float = true;
    ++p.index;
    if (at_end(p)) return fail_at_peek(p, "EOF while parsing a value");
    if (!is_digit(peek(p))) return fail_at_peek(p, "invalid number");
    while (!at_end(p) && is_digit(peek(p))) ++p.index;
  }
  if (!at_end(p) && (peek(p) == 'e' || peek(p) == 'E')) {
    is_float = true;
    ++p.index;
    if (!at_end(p) && (peek(p) == '+' || peek(p) == '-')) ++p.index;
    bool has_digit = !at_end(p) && is_digit(peek(p));
    if (!at_end(p)) ++p.index;
    if (!has_digit) return fail(p, "invalid number");
    while (!at_end(p) && is_digit(peek(p))) ++p.index;
  }
  constexpr std::uint64_t kMinI64Magnitude = std::uint64_t{1} << 63;
  // Negative zero and negatives beyond the signed range are doubles, as positives beyond 2^64 are.
  if (!is_float && negative && (magnitude == 0 || magnitude > kMinI64Magnitude)) is_float = true;
  if (!is_float) {
    if (!negative) {
      out = magnitude;
    } else {
      out = static_cast<std::int64_t>(std::uint64_t{0} - magnitude);
    }
    return true;
  }
  double value = 0;
  const char* begin = p.text.data() + start;
  const char* end = p.text.data() + p.index;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  const std::string_view number(begin, static_cast<std::size_t>(end - begin));
  if (ec == std::errc::result_out_of_range && magnitude_below_one(number)) {
    // Too small to represent: reads as zero, keeping the sign.
    value = negative ? -0.0 : 0.0;
  } else if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
    return fail(p, "number out of range");
  }
  out = value;
  return true;
}

bool parse_literal(Parser& p, std::string_view rest) {
  for (char expected : rest) {
    if (at_end(p)) return fail(p, "EOF while parsing a value");
    if (p.text[p.index++] != expected) return fail(p, "expected ident");
  }
  return true;
}

bool parse_value(Parser& p, nlohmann::json& out);

bool enter_nesting(Parser& p) {
  if (--p.remaining_depth == 0) return fail_at_peek(p, "recursion limit exceeded");
  ++p.index;
  return true;
}

bool parse_array(Parser& p, nlohmann::json& out) {
  out = nlohmann::json::array();
  auto& elements = *out.get_ptr<nlohmann::json::array_t*>();
  bool first = true;
  for (;;) {
    skip_white_space(p);
    if (at_end(p)) return fail_at_peek(p, "EOF while parsing a list");
    unsigned char c = peek(p);
    if (c == ']') break;
    if (c == ',' && !first) {
      ++p.index;
      skip_white_space(p);
      if (at_end(p)) return fail_at_peek(p, "EOF while parsing a value");
      if (peek(p) == ']') return fail_at_peek(p, "trailing comma");
    } else if (first) {
      first = false;
    } else {
      return fail_at_peek(p, "expected `,` or `]`");
    }
    elements.emplace_back();
    if (!parse_value(p, elements.back())) return false;
  }
  ++p.index;
  ++p.remaining_depth;
  return true;
}

// Drops the notes of objects inside a value that a repeated key is about to overwrite: their maps are
// freed, and a later object could reuse an address.
void forget_notes_under(JsonDocument& document, const nlohmann::json& value) {
  if (value.is_object()) {
    document.repeated_keys.erase(value.get_ptr<const nlohmann::json::object_t*>());
    for (const auto& [key, child] : value.items()) forget_notes_under(document, child);
  } else if (value.is_array()) {
    for (const auto& child : value) forget_notes_under(document, child);
  }
}

void note_repeated_key(JsonDocument& document, const nlohmann::json::object_t* map, const std::string& key) {
  std::vector<std::string>& keys = document.repeated_keys[map];
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
}

bool parse_object(Parser& p, nlohmann::json& out) {
  out = nlohmann::json::object();
  auto& map = *out.get_ptr<nlohmann::json::object_t*>();
  bool first = true;
  for (;;) {
    skip_white_space(p);
    if (at_end(p)) return fail_at_peek(p, "EOF while parsing an object");
    unsigned char c = peek(p);
    if (c == '}') break;
    if (c == ',' && !first) {
      ++p.index;
      skip_white_space(p);
      if (at_end(p)) return fail_at_peek(p, "EOF while parsing a value");
      c = peek(p);
    } else if (first) {
      first = false;
    } else {
      return fail_at_peek(p, "expected `,` or `}`");
    }
    if (c == '}') return fail_at_peek(p, "trailing comma");
    if (c != '"') return fail_at_peek(p, "key must be a string");
    ++p.index;
    std::string key;
    if (!parse_string(p, key)) return false;
    skip_white_space(p);
    if (at_end(p)) return fail_at_peek(p, "EOF while parsing an object");
    if (peek(p) != ':') return fail_at_peek(p, "expected `:`");
    ++p.index;
    nlohmann::json value;
    if (!parse_value(p, value)) return false;
    auto found = map.find(key);
    if (found == map.end()) {
      map.emplace(std::move(key), std::move(value));
    } else {
      note_repeated_key(*p.document, &map, key);
      forget_notes_under(*p.document, found->second);
      found->second = std::move(value);
    }
  }
  ++p.index;
  ++p.remaining_depth;
  return true;
}

bool parse_value(Parser& p, nlohmann::json& out) {
  skip_white_space(p);
  if (at_end(p)) return fail_at_peek(p, "EOF while parsing a value");
  std::size_t start = p.index;
  switch (peek(p)) {
    case 'n':
      ++p.index;
      if (!parse_literal(p, "ull")) return false;
      out = nullptr;
      return true;
    case 't':
      ++p.index;
      if (!parse_literal(p, "rue")) return false;
      out = true;
      return true;
    case 'f':
      ++p.index;
      if (!parse_literal(p, "alse")) return false;
      out = false;
      return true;
    case '-':
      ++p.index;
      return parse_number(p, start, true, out);
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return parse_number(p, start, false, out);
    case '"': {
      ++p.index;
      std::string text;
      if (!parse_string(p, text)) return false;
      out = std::move(text);
      return true;
    }
    case '[':
      if (!enter_nesting(p)) return false;
      return parse_array(p, out);
    case '{':
      if (!enter_nesting(p)) return false;
      return parse_object(p, out);
    default:
      return fail_at_peek(p, "expected value");
  }
}

}  // namespace

std::expected<JsonDocument, JsonError> parse_json_bytes(std::string_view bytes) {
  JsonDocument document;
  Parser parser{bytes, 0, kDepthAllowance, &document, {}};
  if (!parse_value(parser, document.root)) return std::unexpected(std::move(parser.error));
  skip_white_space(parser);
  if (!at_end(parser)) {
    fail_at_peek(parser, "trailing characters");
    return std::unexpected(std::move(parser.error));
  }
  return document;
}

}  // namespace kelvatro
