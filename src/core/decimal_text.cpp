// Decimal text forms: the plain writer (exactly `scale` fraction digits, never an exponent), the plain reader
// with its seven failure reasons, the scientific reader used for JSON texts, and the reading of JSON numbers
// through the shortest text that round-trips the double.
#include <array>
#include <charconv>
#include <cstring>

#include "core/decimal.h"
#include "core/decimal_wide.h"

namespace kelvatro {

using namespace decimal_detail;

namespace {

// Room for "-", 29 digits and "." or for "-0." and 28 fraction digits.
constexpr size_t kTextCapacity = 48;

// "00" .. "99", two digits a step.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The digits of `value` written backwards so that they end just before `end`, at least `width` of them
// (leading zeros fill the rest); returns where they start.
char* write_digits_backwards(char* end, uint64_t value, size_t width) {
  char* p = end;
  while (value >= 100) {
    const size_t pair = static_cast<size_t>(value % 100) * 2;
    value /= 100;
    p -= 2;
    std::memcpy(p, &kDigitPairs[pair], 2);
  }
  if (value >= 10) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[static_cast<size_t>(value) * 2], 2);
  } else {
    *--p = static_cast<char>('0' + value);
  }
  while (static_cast<size_t>(end - p) < width) *--p = '0';
  return p;
}

// The decimal text of `value` written into `buf`; returns its length.
size_t write_decimal(char (&buf)[kTextCapacity], const Decimal& value) {
  char digits[40];
  char* end = digits + sizeof digits;
  const u128 m = value.mantissa();
  char* p;
  if ((m >> 64) == 0) {
    p = write_digits_backwards(end, static_cast<uint64_t>(m), 1);
  } else {
    // Below 2^96, so one 128-by-64 division parts it into 19 low digits and a top below 10^10.
    uint64_t low = 0;
    const uint64_t high = divide_128_by_64(static_cast<uint64_t>(m >> 64), static_cast<uint64_t>(m),
                                           static_cast<uint64_t>(kPow10[19]), low);
    p = write_digits_backwards(write_digits_backwards(end, low, 19), high, 1);
  }

  const size_t count = static_cast<size_t>(end - p);
  const size_t scale = value.scale();
  size_t n = 0;
  if (value.is_negative()) buf[n++] = '-';
  if (scale == 0) {
    std::memcpy(buf + n, p, count);
    return n + count;
  }
  if (count <= scale) {
    buf[n++] = '0';
    buf[n++] = '.';
    std::memset(buf + n, '0', scale - count);
    n += scale - count;
    std::memcpy(buf + n, p, count);
    return n + count;
  }
  const size_t whole = count - scale;
  std::memcpy(buf + n, p, whole);
  n += whole;
  buf[n++] = '.';
  std::memcpy(buf + n, p + whole, scale);
  return n + scale;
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
    case DecimalParseError::Empty:
      return "Invalid decimal: empty";
    case DecimalParseError::UnknownCharacter:
      return "Invalid decimal: unknown character";
    case DecimalParseError::TwoDecimalPoints:
      return "Invalid decimal: two decimal points";
    case DecimalParseError::MustStartWithNumber:
      return "Invalid decimal: must start lead with a number";
    case DecimalParseError::NoDigits:
      return "Invalid decimal: no digits found";
    case DecimalParseError::OverflowTooManyDigits:
      return "Invalid decimal: overflow from too many digits";
    case DecimalParseError::OverflowAfterRounding:
      return "Invalid decimal: overflow from mantissa after rounding";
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

namespace {

// Eight ASCII bytes as one little-endian word (the first byte lowest): not zero when any of them is not
// a digit. A digit byte is 0x30 .. 0x39: its high half is 3, and adding 6 leaves it so (0x3A and up
// would carry to 4).
uint64_t non_digits(uint64_t chunk) {
  constexpr uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0ull;
  return ((chunk & kHighHalves) | (((chunk + 0x0606060606060606ull) & kHighHalves) >> 4)) ^ 0x3333333333333333ull;
}

// The value of eight ASCII digits in such a word: pairs, then fours, then the eight.
uint64_t eight_digits_value(uint64_t chunk) {
  chunk -= 0x3030303030303030ull;
  chunk = chunk * 10 + (chunk >> 8);
  return (((chunk & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
          (((chunk >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
         32;
}

// Copies `size` bytes, at most 32, as two fixed-size copies that overlap where they meet: a few moves
// in place of a call for the short runs a decimal text has.
void copy_short(char* to, const char* from, size_t size) {
  if (size >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + size - 16, from + size - 16, 16);
  } else if (size >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else {
    for (size_t i = 0; i < size; ++i) to[i] = from[i];
  }
}

// The `whole` digits at `p` and the `fraction` digits after the point that follows them, laid
// right-aligned over 8 * Words '0' bytes and taken as Words little-endian words; false when a byte among
// them is not a digit (a second point, a sign, anything else).
template <size_t Words>
bool lay_digits(const char* p, size_t whole, size_t fraction, uint64_t (&words)[Words]) {
  char laid[8 * Words];
  std::memset(laid, '0', sizeof laid);
  char* const first = laid + sizeof laid - (whole + fraction);
  copy_short(first, p, whole);
  if (fraction != 0) copy_short(first + whole, p + whole + 1, fraction);
  std::memcpy(words, laid, sizeof laid);
  uint64_t not_digits = 0;
  for (const uint64_t word : words) not_digits |= non_digits(word);
  return not_digits == 0;
}

// The text every stored price and amount has: an optional sign, then at most 29 digits with at most
// one point among them, nothing else, whose value fits the mantissa with a scale of at most 28. Such a
// value is exact as written (no digit dropped, nothing rounded), so it is the value the general reader
// below builds too. Up to eight digits are read one at a time; longer texts have their digits, less
// the point, laid right-aligned over 16 or 32 '0' bytes and read as two or four eight-digit steps (two
// 16-digit halves joined by one wide multiplication): the same few steps at any length, where a
// digit-at-a-time tail or a step split by the point cost most of a 28-digit read. A second point or any
// other byte lands among the digits and fails their check. nullopt for any other text, which the general
// reader then takes.
std::optional<Decimal> parse_plain_decimal(std::string_view text) {
  const char* p = text.data();
  size_t size = text.size();
  bool negative = false;
  if (size != 0 && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
    --size;
  }
  // 29 digits and a point at most.
  if (size == 0 || size > 30) return std::nullopt;
  // The point, if any, is near the front of a price's text: a short scan beats a call.
  size_t whole = 0;
  while (whole < size && p[whole] != '.') ++whole;
  const size_t fraction = whole == size ? 0 : size - whole - 1;
  const size_t digits = whole + fraction;
  if (digits == 0 || digits > 29 || fraction > kDecimalMaxScale) return std::nullopt;
  // Most cells of a price file have eight digits or fewer: one at a time is quickest for those.
  if (digits <= 8) {
    uint64_t m = 0;
    for (size_t i = 0; i < size; ++i) {
      if (i == whole) continue;
      const auto digit = static_cast<unsigned>(static_cast<unsigned char>(p[i])) - '0';
      if (digit > 9) return std::nullopt;
      m = m * 10 + digit;
    }
    return DecimalBuilder::make(m, static_cast<uint32_t>(fraction), negative);
  }
  // Nine to 16 digits: two steps, no wide product.
  if (digits <= 16) {
    uint64_t words[2];
    if (!lay_digits(p, whole, fraction, words)) return std::nullopt;
    // Below 10^16, well inside the mantissa.
    const uint64_t m = eight_digits_value(words[0]) * 100000000u + eight_digits_value(words[1]);
    return DecimalBuilder::make(m, static_cast<uint32_t>(fraction), negative);
  }
  uint64_t words[4];
  if (!lay_digits(p, whole, fraction, words)) return std::nullopt;
  const uint64_t high = eight_digits_value(words[0]) * 100000000u + eight_digits_value(words[1]);  // below 10^16
  const uint64_t low = eight_digits_value(words[2]) * 100000000u + eight_digits_value(words[3]);
  const u128 m = u128{high} * 10000000000000000u + low;
  if (m >= kMantissaLimit) return std::nullopt;
  return DecimalBuilder::make(m, static_cast<uint32_t>(fraction), negative);
}

}  // namespace

std::expected<Decimal, DecimalParseError> parse_decimal(std::string_view text) {
  if (auto plain = parse_plain_decimal(text)) return *plain;
  return parse_decimal_digit_by_digit(text);
}

std::expected<Decimal, DecimalParseError> decimal_detail::parse_decimal_digit_by_digit(std::string_view text) {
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
