// The decimal operations against the plain reference arithmetic of decimal_reference.h, bit for bit: the
// same mantissa, scale and sign, or the same error, in every case. Operands come from the shapes the fast
// paths treat apart (prices, money, 28-digit values, the 64- and 96-bit boundaries, powers of ten, exact
// halves, divisors 2^a * 5^b, divisors of two 64-bit limbs) with fixed seeds, and the rare roundings that
// carry into bit 96 are built on purpose, since random operands almost never reach them.
#include "decimal_reference.h"

#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_int.hpp>
#include <random>
#include <string>
#include <vector>

namespace kelvatro {
namespace {

using boost::multiprecision::cpp_int;
using u128 = unsigned __int128;

constexpr int kCases = 200000;
constexpr u128 kMax = (u128{1} << 96) - 1;

u128 pow10(uint32_t n) { return reference::pow10(n); }

cpp_int big(u128 v) { return (cpp_int(static_cast<uint64_t>(v >> 64)) << 64) | cpp_int(static_cast<uint64_t>(v)); }

u128 small(const cpp_int& v) {
  return (static_cast<u128>(static_cast<uint64_t>(v >> 64)) << 64) | static_cast<uint64_t>(v & UINT64_MAX);
}

std::string shown(const std::expected<Decimal, DecimalError>& r) {
  if (!r) return std::string(decimal_error_text(r.error()));
  return reference::to_string(*r) + " (scale " + std::to_string(r->scale()) + ")";
}

bool same(const std::expected<Decimal, DecimalError>& a, const std::expected<Decimal, DecimalError>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return a.error() == b.error();
  return a->mantissa() == b->mantissa() && a->scale() == b->scale() && a->is_negative() == b->is_negative();
}

std::string describe(const char* op, Decimal a, Decimal b) {
  return reference::to_string(a) + " " + op + " " + reference::to_string(b);
}

u128 random_bits(std::mt19937_64& rng, uint32_t bits) {
  const u128 v = (static_cast<u128>(rng()) << 64) | rng();
  return bits == 0 ? 0 : v >> (128 - bits);
}

// Mantissas of the shapes below, each about equally often.
u128 random_mantissa(std::mt19937_64& rng) {
  const uint32_t k = static_cast<uint32_t>(rng() % 29);
  switch (rng() % 14) {
    case 0:
      return 0;
    case 1:
      return 1 + rng() % 999;
    case 2:
      return rng() % 10000000;  // a price in hundredths
    case 3:
      return rng() % 10000000000000u;  // money in hundredths
    case 4:
      return random_bits(rng, static_cast<uint32_t>(rng() % 97));
    case 5:
      return (u128{1} << 64) + rng() % 2001 - 1000;  // around the 64-bit boundary
    case 6:
      return kMax - rng() % 1000;  // just below 2^96
    case 7:
      return pow10(k) + rng() % 3 - 1;  // 10^k and its neighbours
    case 8:
      return pow10(k) - 1;  // all nines
    case 9:
      return k == 0 ? 5 : (rng() % (kMax / pow10(k))) * pow10(k) + 5 * pow10(k - 1);  // ...5000
    case 10:
      return pow10(27) + random_bits(rng, 96) % (kMax - pow10(27));  // 28 and 29 digits
    case 11:
      return kMax / pow10(k) - rng() % 3;
    case 12: {  // 2^a * 5^b
      u128 v = u128{1} << (rng() % 40);
      for (uint64_t b = rng() % 24; b > 0 && v <= kMax / 5; --b) v *= 5;
      return v;
    }
    default:
      return rng();
  }
}

uint32_t random_scale(std::mt19937_64& rng) {
  switch (rng() % 8) {
    case 0:
    case 1:
      return 0;
    case 2:
      return 1 + static_cast<uint32_t>(rng() % 2);
    case 3:
      return 28;
    case 4:
      return 26 + static_cast<uint32_t>(rng() % 2);
    default:
      return static_cast<uint32_t>(rng() % 29);
  }
}

Decimal random_decimal(std::mt19937_64& rng) {
  return *Decimal::from_parts(random_mantissa(rng), random_scale(rng), (rng() & 1) != 0);
}

// Divisors: the random shapes, and as often the ones the indicators divide by (a period, n + 1, 2).
Decimal random_divisor(std::mt19937_64& rng) {
  if (rng() % 2 == 0) return random_decimal(rng);
  const uint32_t scale = rng() % 4 == 0 ? random_scale(rng) : 0;
  return *Decimal::from_parts(1 + rng() % 300, scale, (rng() & 1) != 0);
}

TEST(DecimalAgainstReference, AddAndSubtract) {
  std::mt19937_64 rng(7001);
  for (int i = 0; i < kCases; ++i) {
    const Decimal a = random_decimal(rng), b = random_decimal(rng);
    ASSERT_TRUE(same(checked_add(a, b), reference::checked_add(a, b)))
        << describe("+", a, b) << ": " << shown(checked_add(a, b)) << " vs " << shown(reference::checked_add(a, b));
    ASSERT_TRUE(same(checked_sub(a, b), reference::checked_sub(a, b)))
        << describe("-", a, b) << ": " << shown(checked_sub(a, b)) << " vs " << shown(reference::checked_sub(a, b));
  }
}

TEST(DecimalAgainstReference, Multiply) {
  std::mt19937_64 rng(7002);
  for (int i = 0; i < kCases; ++i) {
    const Decimal a = random_decimal(rng), b = random_decimal(rng);
    ASSERT_TRUE(same(checked_mul(a, b), reference::checked_mul(a, b)))
        << describe("*", a, b) << ": " << shown(checked_mul(a, b)) << " vs " << shown(reference::checked_mul(a, b));
  }
}

TEST(DecimalAgainstReference, Divide) {
  std::mt19937_64 rng(7003);
  for (int i = 0; i < kCases; ++i) {
    const Decimal a = random_decimal(rng), b = random_divisor(rng);
    ASSERT_TRUE(same(checked_div(a, b), reference::checked_div(a, b)))
        << describe("/", a, b) << ": " << shown(checked_div(a, b)) << " vs " << shown(reference::checked_div(a, b));
  }
}

// Quotients that end: a multiple of the divisor, over divisors that end every quotient (2^a * 5^b), that
// end none but this one (3, 7, 12, 14), and powers of ten, at assorted scales.
TEST(DecimalAgainstReference, DivideExactQuotients) {
  const std::vector<u128> divisors = {
      1,  2,  3,   4,   5,   7,   8,   10,   12,   14,     16,       20,         25,        32,        40,       50,
      64, 80, 100, 125, 128, 200, 625, 1024, 3125, 390625, 1u << 30, 1220703125, pow10(19), pow10(20), pow10(28)};
  std::mt19937_64 rng(7004);
  for (int i = 0; i < kCases; ++i) {
    u128 d = divisors[rng() % divisors.size()];
    if (rng() % 4 == 0 && d <= kMax / 1000) d *= pow10(static_cast<uint32_t>(rng() % 4));
    const u128 q = random_mantissa(rng) % (kMax / d + 1);
    const Decimal a = *Decimal::from_parts(q * d, random_scale(rng), (rng() & 1) != 0);
    const Decimal b = *Decimal::from_parts(d, random_scale(rng), (rng() & 1) != 0);
    ASSERT_TRUE(same(checked_div(a, b), reference::checked_div(a, b)))
        << describe("/", a, b) << ": " << shown(checked_div(a, b)) << " vs " << shown(reference::checked_div(a, b));
  }
}

// Ties: an odd last digit times 0.5, 0.25, ... 2^-28 (5^j at scale j) leaves a dropped tail of exactly one
// half whenever the product runs past 28 digits or past 96 bits; likewise an odd dividend over 2^j.
TEST(DecimalAgainstReference, ExactHalves) {
  std::mt19937_64 rng(7005);
  for (int i = 0; i < kCases; ++i) {
    const Decimal a = *Decimal::from_parts(random_mantissa(rng) | 1, random_scale(rng), (rng() & 1) != 0);
    const uint32_t j = 1 + static_cast<uint32_t>(rng() % 28);
    u128 five = 1;
    for (uint32_t n = 0; n < j; ++n) five *= 5;
    const Decimal half_power = *Decimal::from_parts(five, j, (rng() & 1) != 0);
    const Decimal two_power = *Decimal::from_parts(u128{1} << j, static_cast<uint32_t>(rng() % 3), false);
    ASSERT_TRUE(same(checked_mul(a, half_power), reference::checked_mul(a, half_power)))
        << describe("*", a, half_power);
    ASSERT_TRUE(same(checked_div(a, two_power), reference::checked_div(a, two_power))) << describe("/", a, two_power);
  }
}

// Products x = a * b with floor(x / 10^k) = 2^96 - 1 and a dropped tail of at least one half: rounding
// reaches 2^96, so the product gives up one more digit (or overflows when its scale has none left).
// b is picked just above x / 2^96 and the tail r so that b divides x = (2^96 - 1) * 10^k + r.
TEST(DecimalAgainstReference, MultiplyRoundingCarriesIntoBit96) {
  std::mt19937_64 rng(7006);
  const cpp_int top = big(kMax);
  int built = 0;
  for (int attempt = 0; built < 3000; ++attempt) {
    ASSERT_LT(attempt, 1000000);
    const uint32_t k = 1 + static_cast<uint32_t>(rng() % 28);
    const cpp_int p = big(pow10(k));
    const cpp_int b = p + big(random_bits(rng, 96)) % (3 * p);
    if (b > top) continue;
    const cpp_int r = (b - (top * p) % b) % b;
    if (r * 2 < p || r >= p) continue;
    const cpp_int x = top * p + r;
    const cpp_int a = x / b;
    if (a > top) continue;
    // Scales that allow exactly k dropped digits, one more, or none beyond k.
    const uint32_t scale = k + static_cast<uint32_t>(rng() % 29);
    const uint32_t scale_a = std::min<uint32_t>(28, scale - static_cast<uint32_t>(rng() % (std::min(scale, 28u) + 1)));
    if (scale - scale_a > 28) continue;
    Decimal da = *Decimal::from_parts(small(a), scale_a, (rng() & 1) != 0);
    Decimal db = *Decimal::from_parts(small(b), scale - scale_a, (rng() & 1) != 0);
    if (rng() & 1) std::swap(da, db);
    ++built;
    ASSERT_TRUE(same(checked_mul(da, db), reference::checked_mul(da, db)))
        << describe("*", da, db) << ": " << shown(checked_mul(da, db)) << " vs "
        << shown(reference::checked_mul(da, db));
  }
}

// Quotients whose last digit that fits rounds up to 2^96: n * 10^e = d * (2^96 - 1) + r with d / 2 <= r < d.
// With e gained digits the quotient gives one back; with none (the divisor's scale lifts the dividend) the
// division overflows. The remainder r is fixed by n * 10^e being a multiple of 10^e.
TEST(DecimalAgainstReference, DivideRoundingCarriesIntoBit96) {
  std::mt19937_64 rng(7007);
  const cpp_int top = big(kMax);
  int built = 0;
  for (int attempt = 0; built < 3000; ++attempt) {
    ASSERT_LT(attempt, 1000000);
    const uint32_t e = 1 + static_cast<uint32_t>(rng() % 28);
    const cpp_int p = big(pow10(e));
    const cpp_int d = p / 2 + big(random_bits(rng, 96)) % (p / 2);
    const cpp_int r = (p - (d * top) % p) % p;
    if (r * 2 < d || r >= d) continue;
    const u128 n = small((d * top + r) / p);
    const bool gained = (rng() & 1) != 0;
    Decimal dividend, divisor;
    if (gained) {
      // e digits gained past the base scale, which leaves room for them below 28.
      const uint32_t base = static_cast<uint32_t>(rng() % (29 - e));
      const uint32_t scale_d = static_cast<uint32_t>(rng() % (29 - base));
      dividend = *Decimal::from_parts(n, base + scale_d, (rng() & 1) != 0);
      divisor = *Decimal::from_parts(small(d), scale_d, (rng() & 1) != 0);
    } else {
      // The divisor's extra e fraction digits lift n to n * 10^e: the base-scale quotient is 2^96 - 1.
      const uint32_t scale_n = static_cast<uint32_t>(rng() % (29 - e));
      dividend = *Decimal::from_parts(n, scale_n, (rng() & 1) != 0);
      divisor = *Decimal::from_parts(small(d), scale_n + e, (rng() & 1) != 0);
    }
    ++built;
    const auto actual = checked_div(dividend, divisor);
    ASSERT_TRUE(same(actual, reference::checked_div(dividend, divisor)))
        << describe("/", dividend, divisor) << ": " << shown(actual) << " vs "
        << shown(reference::checked_div(dividend, divisor));
    if (!gained) {
      EXPECT_EQ(actual.error(), DecimalError::DivisionOverflow) << describe("/", dividend, divisor);
    }
  }
}

TEST(DecimalAgainstReference, CompareAndWholeNumbers) {
  std::mt19937_64 rng(7008);
  for (int i = 0; i < kCases; ++i) {
    const Decimal a = random_decimal(rng);
    // Half the time the same value at another scale, so that equality across scales is exercised.
    Decimal b = random_decimal(rng);
    if (i % 2 == 0) {
      const Decimal n = reference::normalize(a);
      const uint32_t extra = static_cast<uint32_t>(rng() % (29 - n.scale()));
      if (n.mantissa() <= kMax / pow10(extra)) {
        b = *Decimal::from_parts(n.mantissa() * pow10(extra), n.scale() + extra, n.is_negative());
      }
    }
    const int expected = reference::compare(a, b);
    const auto order = a <=> b;
    ASSERT_EQ(order < 0 ? -1 : (order > 0 ? 1 : 0), expected) << describe("<=>", a, b);
    ASSERT_EQ(a == b, expected == 0) << describe("==", a, b);

    const std::string what = reference::to_string(a);
    ASSERT_TRUE(same(normalize(a), reference::normalize(a))) << what;
    ASSERT_TRUE(same(trunc(a), reference::trunc(a))) << what;
    ASSERT_EQ(floor_to_i64(a), reference::floor_to_i64(a)) << what;
    ASSERT_EQ(round_half_even_to_i64(a), reference::round_half_even_to_i64(a)) << what;
    ASSERT_EQ(to_string(a), what);
  }
}

}  // namespace
}  // namespace kelvatro
