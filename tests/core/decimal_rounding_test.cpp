// Rounding a wide exact result to the 96-bit mantissa: the reciprocal division by 10^k that products, sums
// and whole-number views use, against Boost's integers and against the two-step division it replaced;
// then the operations themselves on the shapes the indicators produce (96-bit mantissas at scales 20 to
// 28, either sign, near 2^96 and near rounding ties), each against an oracle re-derived from the rules.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/decimal.h"
#include "core/decimal_wide.h"
#include "tests/core/decimal_oracle.h"

namespace kelvatro::decimal_detail {
namespace {

using oracle::big;
using oracle::cpp_int;
using oracle::Expected;
using oracle::fit;
using oracle::kLimit;
using oracle::pow10;
using oracle::round_half_even;

constexpr int kCases = 200000;

U192 wide(const cpp_int& v) {
  return U192{{static_cast<uint64_t>(v & UINT64_MAX), static_cast<uint64_t>((v >> 64) & UINT64_MAX),
               static_cast<uint64_t>(v >> 128)}};
}

std::string text(const cpp_int& v) { return v.str(); }

u128 random_bits(std::mt19937_64& rng, uint32_t bits) {
  const u128 v = (static_cast<u128>(rng()) << 64) | rng();
  return bits == 0 ? 0 : v >> (128 - bits);
}

// ---- The division itself.

TEST(DecimalRounding, ReciprocalsOfPowersOfTen) {
  for (uint32_t k = 20; k < kPow10Reciprocals.size(); ++k) {
    const cpp_int p = big(kPow10[k]);
    const uint32_t shift = kPow10Reciprocals[k].shift;
    EXPECT_LE(cpp_int(1) << shift, p) << k;
    EXPECT_GT(cpp_int(1) << (shift + 1), p) << k;
    EXPECT_EQ(text(big(kPow10Reciprocals[k].reciprocal)), text((cpp_int(1) << (shift + 128)) / p)) << k;
  }
}

const cpp_int kTwo192 = cpp_int(1) << 192;

// x below 2^192 (a quotient near 2^100 at the largest k passes it and is skipped).
void expect_division(const cpp_int& x, uint32_t k) {
  if (x >= kTwo192) return;
  const QuotientRemainder got = divide_by_pow10_narrow(wide(x), k);
  const QuotientRemainder before = divide_by_pow10(wide(x), k);
  const cpp_int p = big(kPow10[k]);
  ASSERT_EQ(text(big(got.quotient)), text(x / p)) << text(x) << " / 10^" << k;
  ASSERT_EQ(text(big(got.remainder)), text(x % p)) << text(x) << " / 10^" << k;
  ASSERT_EQ(got.quotient, before.quotient) << text(x) << " / 10^" << k;
  ASSERT_EQ(got.remainder, before.remainder) << text(x) << " / 10^" << k;
}

// Every k (0 to 29, the most a product of two mantissas drops) against quotients at the limb and mantissa edges and the
// largest allowed (2^100 - 1), each with remainders at zero, around half (the rounding tie) and at the top.
TEST(DecimalRounding, DivisionByPowersOfTenAtTheEdges) {
  const std::vector<cpp_int> quotients = {
      0,          1,      2,          (cpp_int(1) << 64) - 1, cpp_int(1) << 64, kLimit - 2,
      kLimit - 1, kLimit, kLimit + 1, (cpp_int(1) << 100) - 1};
  for (uint32_t k = 0; k < kPow10Reciprocals.size(); ++k) {
    const cpp_int p = big(kPow10[k]), half = p / 2;
    std::vector<cpp_int> remainders = {0, p - 1, half};
    if (k > 0) remainders.insert(remainders.end(), {cpp_int(1), half - 1, half + 1, p - 2});
    for (const cpp_int& q : quotients) {
      for (const cpp_int& r : remainders) expect_division(q * p + r, k);
    }
  }
}

TEST(DecimalRounding, DivisionByPowersOfTenAtRandom) {
  std::mt19937_64 rng(9101);
  for (int i = 0; i < kCases; ++i) {
    const uint32_t k = static_cast<uint32_t>(rng() % kPow10Reciprocals.size());
    const cpp_int p = big(kPow10[k]);
    // Quotients of every length up to 100 bits, a quarter of them just below 2^96; remainders anywhere,
    // a quarter of them next to half of 10^k.
    cpp_int q = big(random_bits(rng, 1 + static_cast<uint32_t>(rng() % 100)));
    if (rng() % 4 == 0) q = kLimit - 1 - big(rng() % 1000);
    cpp_int r = big(random_bits(rng, 128)) % p;
    if (rng() % 4 == 0) r = p / 2 + big(rng() % 3) - (k > 0 ? 1 : 0);
    expect_division(q * p + r, k);
  }
}

// ---- The operations on wide shapes, against the rules.

using Result = std::expected<Decimal, DecimalError>;

std::string show(const Decimal& d) { return to_string(d) + " (scale " + std::to_string(d.scale()) + ")"; }

void expect_result(const Result& actual, const std::optional<Expected>& expected, DecimalError error,
                   const std::string& what) {
  ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
  if (!expected) {
    ASSERT_EQ(actual.error(), error) << what;
    return;
  }
  ASSERT_EQ(text(big(actual->mantissa())), text(expected->magnitude)) << what;
  ASSERT_EQ(actual->scale(), expected->scale) << what;
  ASSERT_EQ(actual->is_negative(), expected->negative) << what;
}

std::optional<Expected> expected_product(const Decimal& a, const Decimal& b) {
  const uint32_t scale = a.scale() + b.scale();
  return fit(big(a.mantissa()) * big(b.mantissa()), scale, scale > kDecimalMaxScale ? scale - kDecimalMaxScale : 0,
             a.is_negative() != b.is_negative());
}

cpp_int signed_value(const Decimal& d, uint32_t at_scale) {
  const cpp_int v = big(d.mantissa()) * pow10(at_scale - d.scale());
  return d.is_negative() ? cpp_int(-v) : v;
}

std::optional<Expected> expected_sum(const Decimal& a, const Decimal& b) {
  const uint32_t scale = std::max(a.scale(), b.scale());
  const cpp_int exact = signed_value(a, scale) + signed_value(b, scale);
  return fit(exact < 0 ? cpp_int(-exact) : exact, scale, 0, exact < 0);
}

// A 96-bit-wide value at scale 20 to 28: most of them above 2^90, some at 2^96 - 1 or just under.
Decimal wide_decimal(std::mt19937_64& rng) {
  u128 m = random_bits(rng, 90 + static_cast<uint32_t>(rng() % 7));
  if (rng() % 8 == 0) m = kMantissaLimit - 1 - rng() % 16;
  return *Decimal::from_parts(m, 20 + static_cast<uint32_t>(rng() % 9), (rng() & 1) != 0);
}

// The other factor of an indicator step: another wide value, a period, a factor whose products end in 5
// (0.5, 1.5, 2.5, 0.25, 12.5 ...) so that dropped digits are often an exact half, or any small value.
Decimal factor(std::mt19937_64& rng) {
  const bool negative = (rng() & 1) != 0;
  switch (rng() % 4) {
    case 0:
      return wide_decimal(rng);
    case 1:
      return *Decimal::from_parts(2 + rng() % 199, 0, negative);
    case 2: {
      const u128 fives[] = {5, 15, 25, 125, 625, 3125};
      return *Decimal::from_parts(fives[rng() % 6], static_cast<uint32_t>(rng() % 6), negative);
    }
    default:
      return *Decimal::from_parts(random_bits(rng, 1 + static_cast<uint32_t>(rng() % 64)),
                                  static_cast<uint32_t>(rng() % 29), negative);
  }
}

TEST(DecimalRounding, WideProductsAtRandom) {
  std::mt19937_64 rng(9102);
  for (int i = 0; i < kCases; ++i) {
    const Decimal a = wide_decimal(rng), b = factor(rng);
    expect_result(mul_general(a, b), expected_product(a, b), DecimalError::MultiplicationOverflow,
                  show(a) + " * " + show(b));
  }
}

TEST(DecimalRounding, WideSumsAtRandom) {
  std::mt19937_64 rng(9103);
  for (int i = 0; i < kCases; ++i) {
    const Decimal a = wide_decimal(rng);
    // Sums that pass 2^96 and give up a digit (same signs, large mantissas), and ones that do not.
    const Decimal b = rng() % 2 == 0 ? wide_decimal(rng) : factor(rng);
    expect_result(add_general(a, b), expected_sum(a, b), DecimalError::AdditionOverflow, show(a) + " + " + show(b));
  }
}

// Truncation, floor and rounding to a whole number divide by 10^scale too.
TEST(DecimalRounding, WholeNumberViewsAtRandom) {
  std::mt19937_64 rng(9104);
  const cpp_int kMin = -(cpp_int(1) << 63), kMax = (cpp_int(1) << 63) - 1;
  const auto in_range = [&](const cpp_int& v) -> std::optional<int64_t> {
    if (v < kMin || v > kMax) return std::nullopt;
    return static_cast<int64_t>(v);
  };
  for (int i = 0; i < kCases; ++i) {
    // Mantissas of any length, so that every whole part from 0 to 96 bits turns up, at any scale.
    const bool negative = (rng() & 1) != 0;
    const uint32_t scale = static_cast<uint32_t>(rng() % 29);
    u128 m = random_bits(rng, static_cast<uint32_t>(rng() % 97));
    if (rng() % 4 == 0 && scale > 0) m = (m / kPow10[scale]) * kPow10[scale] + kPow10[scale] / 2;  // a tie
    if (m >= kMantissaLimit) m = kMantissaLimit - 1;
    const Decimal d = *Decimal::from_parts(m, scale, negative);
    const cpp_int p = pow10(scale), q = big(m) / p, r = big(m) % p;
    const cpp_int truncated = d.is_negative() ? cpp_int(-q) : q;
    const cpp_int floored = d.is_negative() && r != 0 ? cpp_int(truncated - 1) : truncated;
    const cpp_int rounded_magnitude = round_half_even(big(m), p);
    const cpp_int rounded = d.is_negative() ? cpp_int(-rounded_magnitude) : rounded_magnitude;
    const Decimal t = trunc(d);
    ASSERT_EQ(text(big(t.mantissa())), text(q)) << show(d);
    ASSERT_EQ(t.scale(), 0u) << show(d);
    ASSERT_EQ(floor_to_i64(d), in_range(floored)) << show(d);
    ASSERT_EQ(round_half_even_to_i64(d), in_range(rounded)) << show(d);
  }
}

// Products and sums at the edges: exact halves either way, rounding that carries into 2^96 and costs a
// digit more (or overflows when no digit is left), scale 28 limits, and results just inside 96 bits.
TEST(DecimalRounding, EdgesOfProductsAndSums) {
  const struct {
    const char* a;
    const char* b;
  } products[] = {
      {"7.9228162514264337593543950335", "0.5"},   // (2^96 - 1) * 5: the dropped digit is a tie, kept odd
      {"7.9228162514264337593543950334", "0.5"},   // a tie, kept even
      {"-7.9228162514264337593543950335", "1.5"},  // a tie with a sign
      {"79228162514264337593543950335", "1"},      // 2^96 - 1 fits as it is
      {"79228162514264337593543950335", "1.0"},    // one digit too many, dropped exactly
      {"79228162514264337593543950335", "1.1"},    // no digit to drop: overflow
      {"79228162514264337593543950335", "-1.1"},   // the same, negative
      {"39614081257132168796771975167.5", "2"},    // 2^96 - 1 exactly
      {"660234687618869479946199586.13", "12"},    // rounds to 2^96 at scale 1, so drops a second digit
      {"6602346876188694799461995861.3", "12"},    // the same with no second digit: overflow
      {"0.0000000000000000000000000001", "0.0000000000000000000000000001"},  // scale 56: all dropped
      {"0.0000000000000000000000000005", "0.1"},  // scale 29, a tie at the last place, kept even (zero)
      {"0.0000000000000000000000000015", "0.1"},  // a tie, rounded up to even
      {"7.9228162514264337593543950335", "7.9228162514264337593543950335"},  // both at the limit, scale 56
      {"2519.654385964912280701754386", "0.8461538461538461538461538462"},   // an EMA step
      {"12.345678901234567890123456789", "13"},                              // an RSI carry
      {"0.6666666666666666666666666667", "1234.5678"},
  };
  for (const auto& c : products) {
    const Decimal a = *parse_decimal(c.a), b = *parse_decimal(c.b);
    expect_result(mul_general(a, b), expected_product(a, b), DecimalError::MultiplicationOverflow,
                  std::string(c.a) + " * " + c.b);
  }
  const struct {
    const char* a;
    const char* b;
  } sums[] = {
      {"39614081257132168796771975168", "39614081257132168796771975167"},    // 2^96 - 1
      {"39614081257132168796771975168", "39614081257132168796771975168"},    // 2^96 at scale 0: overflow
      {"3961408125713216879677197516.8", "3961408125713216879677197516.7"},  // 2^96 - 1 at scale 1
      {"3961408125713216879677197516.8", "3961408125713216879677197516.8"},  // 2^96: one digit dropped
      {"7922816251426433759354395033.5", "0.1"},   // 2^96 at scale 1 exactly: drops a digit, a tie
      {"7922816251426433759354395033.5", "0.05"},  // drops two digits
      {"2519.654385964912280701754386", "388.13076923076923076923076923"},     // an indicator's wide sum
      {"-7.9228162514264337593543950335", "-0.0000000000000000000000000005"},  // a tie, negative
  };
  for (const auto& c : sums) {
    const Decimal a = *parse_decimal(c.a), b = *parse_decimal(c.b);
    expect_result(add_general(a, b), expected_sum(a, b), DecimalError::AdditionOverflow,
                  std::string(c.a) + " + " + c.b);
  }
}

}  // namespace
}  // namespace kelvatro::decimal_detail
