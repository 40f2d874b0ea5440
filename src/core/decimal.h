// Decimal: the exact base-10 number behind every price, amount, rate and metric. A 96-bit unsigned mantissa,
// a scale of 0 to 28 fraction digits and a sign; arithmetic is exact in wide integers and rounds half to even
// only when a result must lose digits to fit. Also the text forms (plain and scientific) and the two
// conversions to and from double that the compound growth rate and the Sharpe ratio need.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace kelvatro {

inline constexpr uint32_t kDecimalMaxScale = 28;

struct DecimalBuilder;
struct DecimalInline;

// Value type, 16 bytes, trivially copyable. The fields are private only so that every value keeps the
// invariants the arithmetic relies on: mantissa < 2^96, scale <= 28, and zero never negative. A
// default-constructed Decimal is zero at scale 0.
struct Decimal {
  static constexpr Decimal from_i64(int64_t value);
  static constexpr Decimal from_u64(uint64_t value);
  // nullopt when mantissa >= 2^96 or scale > 28; a zero mantissa drops the sign.
  static std::optional<Decimal> from_parts(unsigned __int128 mantissa, uint32_t scale, bool negative);

  constexpr unsigned __int128 mantissa() const { return (static_cast<unsigned __int128>(hi_) << 64) | lo_; }
  constexpr uint32_t scale() const { return scale_; }
  constexpr bool is_negative() const { return negative_; }
  constexpr bool is_zero() const { return lo_ == 0 && hi_ == 0; }

 private:
  friend struct DecimalBuilder;
  friend struct DecimalInline;
  uint64_t lo_ = 0;
  uint32_t hi_ = 0;
  uint8_t scale_ = 0;
  bool negative_ = false;
};

constexpr Decimal Decimal::from_u64(uint64_t value) {
  Decimal d;
  d.lo_ = value;
  return d;
}

constexpr Decimal Decimal::from_i64(int64_t value) {
  Decimal d;
  // Negating in unsigned arithmetic keeps INT64_MIN exact.
  d.lo_ = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  d.negative_ = value < 0;
  return d;
}

enum class DecimalError {
  AdditionOverflow,
  SubtractionOverflow,
  MultiplicationOverflow,
  DivisionOverflow,
  DivisionByZero,
};
std::string_view decimal_error_text(DecimalError error);

enum class DecimalParseError {
  Empty,
  UnknownCharacter,
  TwoDecimalPoints,
  MustStartWithNumber,
  NoDigits,
  OverflowTooManyDigits,
  OverflowAfterRounding,
};
std::string_view decimal_parse_error_text(DecimalParseError error);

// By numeric value: 1.50 == 1.5, and ordering ignores the scale.
bool operator==(const Decimal& a, const Decimal& b);
std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

Decimal negate(Decimal value);
Decimal abs(Decimal value);
// Same value with trailing fraction zeros removed (1.500 -> 1.5, 2.00 -> 2).
Decimal normalize(Decimal value);

// A sum or difference keeps the larger scale; a product the sum of the scales (at most 28); a quotient the
// dividend's scale minus the divisor's (at least 0), gaining digits while a remainder is left, up to 28 and
// as far as the mantissa holds. Any result that must lose digits rounds half to even on the whole remainder.
std::expected<Decimal, DecimalError> checked_add(Decimal a, Decimal b);
std::expected<Decimal, DecimalError> checked_sub(Decimal a, Decimal b);
std::expected<Decimal, DecimalError> checked_mul(Decimal a, Decimal b);
std::expected<Decimal, DecimalError> checked_div(Decimal dividend, Decimal divisor);

// Plain text with exactly `scale` fraction digits: "1.50", "-0.001", "100", "0.00". Never an exponent.
std::string to_string(const Decimal& value);
// The same text appended to `out`; allocates nothing beyond growing `out`.
void append_decimal(std::string& out, const Decimal& value);

// Plain form: optional leading '+' or '-', digits, at most one '.', and '_' as a digit-group separator once a
// digit has been read. Fraction digits beyond what scale 28 and the mantissa hold are rounded half to even.
std::expected<Decimal, DecimalParseError> parse_decimal(std::string_view text);
// The plain form, or else mantissa 'e'/'E' exponent (exponent: optional sign, then digits, at most 28).
std::optional<Decimal> parse_decimal_scientific(std::string_view text);
// A JSON number with fraction or exponent: its shortest round-trip plain text, read as a plain decimal.
std::optional<Decimal> decimal_from_json_double(double value);
// Shortest plain text that reads back as the same double, never with an exponent: 0.1 -> "0.1",
// 1e-7 -> "0.0000001", 100.0 -> "100".
std::string shortest_double_text(double value);

// Whole-number views; nullopt when the result lies outside the signed 64-bit range.
std::optional<int64_t> floor_to_i64(Decimal value);            // toward negative infinity
std::optional<int64_t> round_half_even_to_i64(Decimal value);  // 2.5 -> 2, 3.5 -> 4, -2.5 -> -2
// Fraction digits dropped toward zero; the result has scale 0.
Decimal trunc(Decimal value);

// The two conversions the double-precision metrics use (compound growth rate, Sharpe ratio).
// decimal_to_double: integer part plus fraction over 10^scale, then re-rounded at 10^scale.
double decimal_to_double(Decimal value);
// decimal_from_double: nullopt for NaN, infinity and magnitudes beyond the decimal range; keeps at most
// 28 fraction digits and, when fraction digits remain, at most 16 significant digits.
std::optional<Decimal> decimal_from_double(double value);
// decimal_to_double(*checked_div(dividend, divisor)) without the quotient's last digits, for a quotient
// below 1 in magnitude that is not exact and whose leading 64 bits already settle the double; NaN, which
// decimal_to_double never gives, when the exact division must decide. The Sharpe ratio's returns take
// this step first; a bare double comes back in a register where an optional would go through memory.
double rounded_quotient_to_double(Decimal dividend, Decimal divisor);

}  // namespace kelvatro

// The inline fast paths of the arithmetic and the comparisons declared above.
#include "core/decimal_inline.h"
