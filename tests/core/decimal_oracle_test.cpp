// Random cross-checks of the decimal type against an independent oracle: Boost's arbitrary-precision
// integers compute every exact result, and the scale and rounding rules are re-derived here from their
// statement (not from the implementation) for a few thousand cases each, with fixed seeds.
#include "core/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "tests/core/decimal_oracle.h"

namespace kelvatro {
namespace {

using namespace oracle;
using u128 = unsigned __int128;

constexpr int kCases = 4000;

u128 small(const cpp_int& v) {
  return (static_cast<u128>(static_cast<uint64_t>(v >> 64)) << 64) | static_cast<uint64_t>(v & UINT64_MAX);
}

// Decimal digits as an integer (Boost's own string reading takes a leading 0 as octal).
cpp_int from_digits(const std::string& digits) {
  cpp_int v = 0;
  for (const char c : digits) v = v * 10 + (c - '0');
  return v;
}

void expect_result(const std::expected<Decimal, DecimalError>& actual, const std::optional<Expected>& expected,
                   const std::string& what) {
  ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
  if (!expected) return;
  EXPECT_EQ(big(actual->mantissa()), expected->magnitude) << what;
  EXPECT_EQ(actual->scale(), expected->scale) << what;
  EXPECT_EQ(actual->is_negative(), expected->negative) << what;
}

// Mantissas of every size from 0 to 96 bits, scales 0 to 28, either sign; a quarter are price-sized.
Decimal random_decimal(std::mt19937_64& rng) {
  const bool negative = (rng() & 1) != 0;
  if (rng() % 4 == 0) {
    return *Decimal::from_parts(rng() % 10000000000u, static_cast<uint32_t>(rng() % 7), negative);
  }
  const uint32_t bits = static_cast<uint32_t>(rng() % 97);
  u128 m = (static_cast<u128>(rng()) << 64) | rng();
  m = bits == 0 ? 0 : m >> (128 - bits);
  return *Decimal::from_parts(m, static_cast<uint32_t>(rng() % 29), negative);
}

cpp_int signed_value(const Decimal& d, uint32_t at_scale) {
  const cpp_int v = big(d.mantissa()) * pow10(at_scale - d.scale());
  return d.is_negative() ? cpp_int(-v) : v;
}

std::string describe(const Decimal& a, const Decimal& b) { return to_string(a) + " , " + to_string(b); }

std::optional<Expected> expected_sum(const Decimal& a, const Decimal& b, bool subtract) {
  const uint32_t scale = std::max(a.scale(), b.scale());
  const cpp_int exact = signed_value(a, scale) + (subtract ? cpp_int(-signed_value(b, scale)) : signed_value(b, scale));
  return fit(abs(exact), scale, 0, exact < 0);
}

TEST(DecimalOracle, AddAndSubtract) {
  std::mt19937_64 rng(20240101);
  for (int i = 0; i < kCases; ++i) {
    const Decimal a = random_decimal(rng), b = random_decimal(rng);
    expect_result(checked_add(a, b), expected_sum(a, b, false), "add " + describe(a, b));
    expect_result(checked_sub(a, b), expected_sum(a, b, true), "sub " + describe(a, b));
  }
}

TEST(DecimalOracle, Multiply) {
  std::mt19937_64 rng(20240202);
  for (int i = 0; i < kCases; ++i) {
    const Decimal a = random_decimal(rng), b = random_decimal(rng);
    const uint32_t scale = a.scale() + b.scale();
    const auto expected = fit(big(a.mantissa()) * big(b.mantissa()), scale, scale > 28 ? scale - 28 : 0,
                              a.is_negative() != b.is_negative());
    expect_result(checked_mul(a, b), expected, "mul " + describe(a, b));
  }
}

// The quotient's scale from its rule: start at max(0, s1 - s2); take one more digit while a remainder is
// left, the scale is below 28 and the truncated quotient at that scale still fits 96 bits; round half to
// even there, and if that reaches 2^96 take one digit fewer, rounded from the exact value.
std::optional<Expected> expected_quotient(const Decimal& a, const Decimal& b) {
  // value = n / d exactly, and the quotient at scale s is n * 10^s / d.
  const cpp_int n = big(a.mantissa()) * pow10(b.scale());
  const cpp_int d = big(b.mantissa()) * pow10(a.scale());
  const bool negative = a.is_negative() != b.is_negative();
  const uint32_t base = a.scale() > b.scale() ? a.scale() - b.scale() : 0;
  const auto truncated = [&](uint32_t s) { return n * pow10(s) / d; };
  const auto exact_at = [&](uint32_t s) { return (n * pow10(s)) % d == 0; };
  if (truncated(base) >= kLimit) return std::nullopt;
  uint32_t s = base;
  while (!exact_at(s) && s < 28 && truncated(s + 1) < kLimit) ++s;
  cpp_int q = round_half_even(n * pow10(s), d);
  if (q >= kLimit) {
    if (s == base) return std::nullopt;
    --s;
    q = round_half_even(n * pow10(s), d);
  }
  return Expected{q, s, negative && q != 0};
}

TEST(DecimalOracle, Divide) {
  std::mt19937_64 rng(20240303);
  for (int i = 0; i < kCases; ++i) {
    const Decimal a = random_decimal(rng), b = random_decimal(rng);
    if (b.is_zero()) {
      EXPECT_EQ(checked_div(a, b).error(), DecimalError::DivisionByZero);
      continue;
    }
    expect_result(checked_div(a, b), expected_quotient(a, b), "div " + describe(a, b));
  }
}

// Small divisors and dividends whose quotients terminate after a few digits, where a long-division step
// must not keep zeros past the exact end.
TEST(DecimalOracle, DivideTerminatingQuotients) {
  std::mt19937_64 rng(20240404);
  for (int i = 0; i < kCases; ++i) {
    const Decimal a = *Decimal::from_parts(rng() % 1000000, static_cast<uint32_t>(rng() % 8), false);
    const u128 divisor = (u128{1} << (rng() % 20)) * static_cast<u128>(std::pow(5, rng() % 12));
    const Decimal b = *Decimal::from_parts(divisor, static_cast<uint32_t>(rng() % 8), (rng() & 1) != 0);
    expect_result(checked_div(a, b), expected_quotient(a, b), "div " + describe(a, b));
  }
}

TEST(DecimalOracle, CompareByValue) {
  std::mt19937_64 rng(20240505);
  for (int i = 0; i < kCases; ++i) {
    const Decimal a = random_decimal(rng);
    // Half the time the same value at a larger scale, to exercise equality across scales.
    Decimal b = random_decimal(rng);
    if (i % 2 == 0 && a.scale() < 28) {
      const uint32_t extra = static_cast<uint32_t>(rng() % (29 - a.scale()));
      const cpp_int m = big(a.mantissa()) * pow10(extra);
      if (m < kLimit) b = *Decimal::from_parts(small(m), a.scale() + extra, a.is_negative());
    }
    const cpp_int x = signed_value(a, 28), y = signed_value(b, 28);
    const int expected = x < y ? -1 : (x > y ? 1 : 0);
    const auto order = a <=> b;
    EXPECT_EQ(order < 0 ? -1 : (order > 0 ? 1 : 0), expected) << describe(a, b);
    EXPECT_EQ(a == b, expected == 0) << describe(a, b);
  }
}

TEST(DecimalOracle, TextRoundTrip) {
  std::mt19937_64 rng(20240606);
  for (int i = 0; i < kCases; ++i) {
    const Decimal a = random_decimal(rng);
    const std::string text = to_string(a);
    const auto back = parse_decimal(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(back->mantissa(), a.mantissa()) << text;
    EXPECT_EQ(back->scale(), a.scale()) << text;
    EXPECT_EQ(back->is_negative(), a.is_negative()) << text;
  }
}

// Long digit strings: integer digits that may overflow and fraction digits beyond what fits, against the
// reading rule (keep the longest fraction prefix that fits scale 28 and 96 bits, round the rest half to even,
// one digit fewer if that overflows).
TEST(DecimalOracle, ParseLongDigitStrings) {
  std::mt19937_64 rng(20240707);
  for (int i = 0; i < kCases; ++i) {
    std::string integer_digits, fraction_digits;
    const size_t integer_length = rng() % 31, fraction_length = rng() % 40;
    for (size_t k = 0; k < integer_length; ++k) integer_digits += static_cast<char>('0' + rng() % 10);
    // Runs of 9s, 0s and 5s make the carry and tie cases common.
    const char run = "905"[rng() % 3];
    for (size_t k = 0; k < fraction_length; ++k) {
      fraction_digits += rng() % 3 == 0 ? static_cast<char>('0' + rng() % 10) : run;
    }
    if (integer_digits.empty()) integer_digits = "0";
    const std::string text = integer_digits + (fraction_digits.empty() ? "" : "." + fraction_digits);
    const auto actual = parse_decimal(text);

    const cpp_int integer = from_digits(integer_digits);
    if (integer >= kLimit) {
      EXPECT_EQ(actual.error(), DecimalParseError::OverflowTooManyDigits) << text;
      continue;
    }
    const cpp_int all = fraction_digits.empty() ? integer : from_digits(integer_digits + fraction_digits);
    const uint32_t length = static_cast<uint32_t>(fraction_digits.size());
    uint32_t s = 0;
    while (s < length && s < 28 && all / pow10(length - s - 1) < kLimit) ++s;
    cpp_int q = round_half_even(all, pow10(length - s));
    if (q >= kLimit) {
      if (s == 0) {
        EXPECT_EQ(actual.error(), DecimalParseError::OverflowAfterRounding) << text;
        continue;
      }
      --s;
      q = round_half_even(all, pow10(length - s));
    }
    ASSERT_TRUE(actual.has_value()) << text;
    EXPECT_EQ(big(actual->mantissa()), q) << text;
    EXPECT_EQ(actual->scale(), s) << text;
  }
}

// For integers, and for digit strings below 2^49 with at most 22 fraction digits (10^s is then an exact
// double and v * 10^s lies within a quarter of the digits, so the re-rounding recovers them exactly), the
// recipe lands on the correctly rounded double, which strtod gives.
TEST(DecimalOracle, ToDoubleMatchesCorrectRounding) {
  std::mt19937_64 rng(20240808);
  for (int i = 0; i < kCases; ++i) {
    Decimal d = random_decimal(rng);
    if (i % 2 == 0) {
      d = *Decimal::from_parts(d.mantissa(), 0, d.is_negative());
    } else {
      d = *Decimal::from_parts(d.mantissa() & ((u128{1} << 49) - 1), d.scale() % 23, d.is_negative());
    }
    const std::string text = to_string(d);
    EXPECT_EQ(decimal_to_double(d), std::strtod(text.c_str(), nullptr)) << text;
  }
}

// Doubles of every magnitude in range: the result is close to the double, keeps at most 28 fraction
// digits, and has a mantissa below 2^52 whenever it has fraction digits.
TEST(DecimalOracle, FromDoubleStaysClose) {
  std::mt19937_64 rng(20240909);
  std::uniform_real_distribution<double> exponent(-40.0, 28.9);
  for (int i = 0; i < kCases; ++i) {
    const double sign = (rng() & 1) != 0 ? -1.0 : 1.0;
    const double x = sign * std::pow(10.0, exponent(rng)) * (1.0 + static_cast<double>(rng() % 1000) / 1000.0);
    const auto d = decimal_from_double(x);
    if (std::fabs(x) >= 79228162514264337593543950336.0) {
      EXPECT_FALSE(d.has_value()) << x;
      continue;
    }
    ASSERT_TRUE(d.has_value()) << x;
    EXPECT_LE(d->scale(), 28u);
    if (d->scale() > 0) {
      EXPECT_LT(d->mantissa(), u128{1} << 52) << x;
    }
    EXPECT_NEAR(decimal_to_double(*d), x, std::fabs(x) * 2e-15 + 1e-28) << x;
    if (!d->is_zero()) {
      EXPECT_EQ(d->is_negative(), x < 0) << x;
    }
  }
}

// Decimals of up to 15 significant digits come back unchanged through a double. Leading digits 3 and 4
// are left out: there a 16-digit mantissa stays below 2^52 while the double's error can reach half a unit
// of the 16th digit, and the digit-by-digit rounding may then carry into it.
TEST(DecimalOracle, FromDoubleRecoversShortDecimals) {
  std::mt19937_64 rng(20241010);
  for (int i = 0; i < kCases; ++i) {
    const uint32_t digits = 1 + static_cast<uint32_t>(rng() % 15);
    const char leading[] = "1256789";
    std::string text(1, leading[rng() % 7]);
    for (uint32_t k = 1; k < digits; ++k) text += static_cast<char>('0' + rng() % 10);
    const uint32_t scale = static_cast<uint32_t>(rng() % 29);
    const auto d = Decimal::from_parts(small(from_digits(text)), scale, (rng() & 1) != 0);
    ASSERT_TRUE(d.has_value());
    const std::string shown = to_string(*d);
    const auto back = decimal_from_double(std::strtod(shown.c_str(), nullptr));
    ASSERT_TRUE(back.has_value()) << shown;
    EXPECT_EQ(*back, *d) << shown << " came back as " << to_string(*back);
  }
}

}  // namespace
}  // namespace kelvatro
