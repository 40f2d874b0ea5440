// Decimal text forms: the plain writer (exactly `scale` fraction digits, never an exponent), the plain reader
// with its seven failure reasons, the scientific reader used for JSON texts, and the reading of JSON numbers
// through the shortest text that round-trips the double.
#include <charconv>

#include "core/decimal.h"
#include "core/decimal_wide.h"

namespace kelvatro {

using namespace decimal_detail;

namespace {

// Room for "-", 29 digits and "." or for "-0." and 28 fraction digits.
constexpr size_t kTextCapacity = 48;

// The decimal text of `value` written into `buf`; returns its length.
size_t write_decimal(char (&buf)[kTextCapacity], const Decimal& value) {
  char digits[40];
  char* end = digits + sizeof digits;
  char* p = end;
  u128 m = value.mantissa();
  // 19-digit chunks keep all but the top chunk's divisions in 64 bits.
  while ((m >> 64) != 0) {
    uint64_t chunk = static_cast<uint64_t>(m % kPow10[19]);
    m /= kPow10[19];
    for (int i = 0; i < 19; ++i, chunk /= 10) *--p = static_cast<char>('0' + chunk % 10);
  }
  uint64_t low = static_cast<uint64_t>(m);
  do {
    *--p = static_cast<char>('0' + low % 10);
    low /= 10;
  } while (low != 0);

  const size_t count = static_cast<size_t>(end - p);
  const size_t scale = value.scale();
  size_t n = 0;
  if (value.is_negative()) buf[n++] = '-';
  if (scale == 0) {
    for (; p != end; ++p) buf[n++] = *p;
    return n;
  }
  if (count <= scale) {
    buf[n++] = '0';
    buf[n++] = '.';
    for (size_t i = count; i < scale; ++i) buf[n++] = '0';
    for (; p != end; ++p) buf[n++] = *p;
    return n;
  }
  for (size_t i = 0; i < count; ++i) {
    if (i == count - scale) buf[n++] = '.';
    buf[n++] = p[i];
  }
  return n;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Where a dropped run of digits lies against half a unit of the last kept digit.
Tail tail_of(int first_dropped, bool rest_nonzero) {
  if (first_dropped > 5 || (first_dropped == 5 && rest_nonzero)) return Tail::AboveHalf;
  return first_dropped == 5 ? Tail::Half : Tail::BelowHalf;
}

}  // namespace

std::string_view decimal_parse_error_text(DecimalParseError error) {
  switch (error) {
    case DecimalParseError::Empty: return "Invalid decimal: empty";
    case DecimalParseError::UnknownCharacter: return "Invalid decimal: unknown character";
    case DecimalParseError::TwoDecimalPoints: return "Invalid decimal: two decimal points";
    case DecimalParseError::MustStartWithNumber: return "Invalid decimal: must start lead with a number";
    case DecimalParseError::NoDigits: return "Invalid decimal: no digits found";
    case DecimalParseError::OverflowTooManyDigits: return "Invalid decimal: overflow from too many digits";
    case DecimalParseError::OverflowAfterRounding: return "Invalid decimal: overflow from mantissa after rounding";
  }
  return "Invalid decimal: unknown character";
}

std::string to_string(const Decimal& value) {
  char buf[kTextCapacity];
  return std::string(buf, write_decimal(buf, value));
}

void append_decimal(std::string& out, const Decimal& value) {
  char buf[kTextCapacity];
  out.append(buf, write_decimal(buf, value));
}

std::expected<Decimal, DecimalParseError> parse_decimal(std::string_view text) {
  if (text.empty()) return std::unexpected(DecimalParseError::Empty);
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // The whole text's form is checked before any value is built, so a bad character anywhere wins over an
  // overflow earlier in the text.
  bool seen_digit = false, seen_point = false;
  for (const char c : text) {
    if (is_digit(c)) {
      seen_digit = true;
    } else if (c == '.') {
      if (seen_point) return std::unexpected(DecimalParseError::TwoDecimalPoints);
      seen_point = true;
    } else if (c == '_') {
      if (!seen_digit) return std::unexpected(DecimalParseError::MustStartWithNumber);
    } else {
      return std::unexpected(DecimalParseError::UnknownCharacter);
    }
  }
  if (!seen_digit) return std::unexpected(DecimalParseError::NoDigits);

  u128 m = 0;
  uint32_t scale = 0;
  bool in_fraction = false, dropping = false, rest_nonzero = false;
  int first_dropped = 0;
  for (const char c : text) {
    if (c == '_') continue;
    if (c == '.') {
      in_fraction = true;
      continue;
    }
    const uint32_t digit = static_cast<uint32_t>(c - '0');
    if (!in_fraction) {
      m = m * 10 + digit;  // m < 2^96 before, so no wrap
      if (m >= kMantissaLimit) return std::unexpected(DecimalParseError::OverflowTooManyDigits);
    } else if (!dropping && scale < kDecimalMaxScale && m * 10 + digit < kMantissaLimit) {
      m = m * 10 + digit;
      ++scale;
    } else if (!dropping) {
      dropping = true;
      first_dropped = static_cast<int>(digit);
    } else {
      rest_nonzero |= digit != 0;
    }
  }
  if (dropping && rounds_up(tail_of(first_dropped, rest_nonzero), (m & 1) != 0)) {
    if (m + 1 < kMantissaLimit) {
      ++m;
    } else {
      // The rounded value needs one more digit of room: drop the last kept digit too and round the exact
      // value again.
      if (scale == 0) return std::unexpected(DecimalParseError::OverflowAfterRounding);
      const int last = static_cast<int>(m % 10);
      m /= 10;
      --scale;
      if (rounds_up(tail_of(last, first_dropped != 0 || rest_nonzero), (m & 1) != 0)) ++m;
    }
  }
  return DecimalBuilder::make(m, scale, negative);
}

std::optional<Decimal> parse_decimal_scientific(std::string_view text) {
  if (auto plain = parse_decimal(text)) return *plain;
  const size_t e = text.find_first_of("eE");
  if (e == std::string_view::npos) return std::nullopt;
  const auto mantissa = parse_decimal(text.substr(0, e));
  if (!mantissa) return std::nullopt;
  std::string_view exponent = text.substr(e + 1);
  bool negative_exponent = false;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    negative_exponent = exponent[0] == '-';
    exponent.remove_prefix(1);
  }
  if (exponent.empty()) return std::nullopt;
  uint32_t n = 0;
  for (const char c : exponent) {
    if (!is_digit(c)) return std::nullopt;
    n = std::min<uint32_t>(n * 10 + static_cast<uint32_t>(c - '0'), 1000);  // saturate: anything > 28 fails
  }
  if (n > kDecimalMaxScale) return std::nullopt;

  const u128 m = mantissa->mantissa();
  const uint32_t scale = mantissa->scale();
  const bool negative = mantissa->is_negative();
  if (negative_exponent) {
    if (scale + n > kDecimalMaxScale) return std::nullopt;
    return DecimalBuilder::make(m, scale + n, negative);
  }
  if (n <= scale) return DecimalBuilder::make(m, scale - n, negative);
  if (m > (kMantissaLimit - 1) / kPow10[n]) return std::nullopt;
  return normalize(DecimalBuilder::make(m * kPow10[n], scale, negative));
}

std::string shortest_double_text(double value) {
  // The fewest significant digits that read back as the same double come from the scientific form;
  // they are then written out in plain notation. (The fixed form of to_chars minimises characters
  // instead, which for 2^64 gives all twenty exact digits rather than 18446744073709552000.)
  char buf[32];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view text(buf, static_cast<size_t>(result.ptr - buf));
  if (text == "inf" || text == "-inf" || text == "nan" || text == "-nan") return std::string(text);
  std::string out;
  if (text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  const size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
  // Value = 0.d1d2...dn * 10^(exponent + 1): `point` digits stand before the decimal point.
  const int point = exponent + 1;
  const int count = static_cast<int>(digits.size());
  if (point <= 0) {
    out.append("0.").append(static_cast<size_t>(-point), '0').append(digits);
  } else if (point >= count) {
    out.append(digits).append(static_cast<size_t>(point - count), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(point)).push_back('.');
    out.append(digits, static_cast<size_t>(point));
  }
  return out;
}

std::optional<Decimal> decimal_from_json_double(double value) {
  if (auto parsed = parse_decimal(shortest_double_text(value))) return *parsed;
  return std::nullopt;
}

}  // namespace kelvatro
