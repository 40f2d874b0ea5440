// rounded_quotient_to_double against the exact division it stands in front of: whenever it answers, its
// double is decimal_to_double of checked_div's quotient bit for bit. A table of the edges where it must
// leave the answer to the exact division (exact quotients, whole parts, wide mantissas, tiny quotients,
// doubles at a rounding midpoint) and random operands, equity-like and wide.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "core/decimal.h"

namespace kelvatro {
namespace {

using u128 = unsigned __int128;

constexpr int kCases = 200000;

Decimal dec(const char* text) { return *parse_decimal(text); }

// The long form: the exact quotient, then its double; NaN when the division fails.
double exact_quotient_double(Decimal a, Decimal b) {
  const auto q = checked_div(a, b);
  return q ? decimal_to_double(*q) : std::nan("");
}

// True when the shortcut declined or gave exactly the long form's bits.
bool agrees(Decimal a, Decimal b, bool& settled) {
  const double fast = rounded_quotient_to_double(a, b);
  settled = !std::isnan(fast);
  return !settled || std::bit_cast<uint64_t>(fast) == std::bit_cast<uint64_t>(exact_quotient_double(a, b));
}

TEST(RoundedQuotientToDouble, EdgesOfTheShortcut) {
  struct Case {
    const char* dividend;
    const char* divisor;
    bool settled;
  };
  const Case cases[] = {
      {"-25584.00000", "8373692.07600", true},  // a day's change of a run's equity
      {"25584.00000", "-8373692.07600", true},
      {"1", "3", true},
      {"-2", "3", true},
      {"3", "12", false},                   // 0.25: exact, its gained zeros removed
      {"0.123", "3", false},                // 0.041: exact although 3 ends no quotient
      {"1599", "2093423019", true},         // n' = 1599 < d' = 2093423019: never exact
      {"2093423019", "4186846038", false},  // n' = d': exact (0.5)
      {"1", "8", false},                    // a divisor that ends every quotient
      {"1", "6250", false},
      {"5", "3", false},  // a whole part
      {"3", "3.0000000001", true},
      {"0", "3", false},
      {"1", "0", false},
      {"18446744073709551616", "3", false},                    // a 65-bit dividend
      {"1", "18446744073709551629", false},                    // a 65-bit divisor
      {"1", "0.00000000000000000003", false},                  // lifting the dividend 20 digits
      {"1", "18446744073709551557", false},                    // 5.4e-20: fewer than 63 bits at scale 28
      {"1", "1844674407370955.1557", false},                   // 5.4e-16: still too few
      {"1", "184467440.73709551557", true},                    // 5.4e-9: enough
      {"18446744073709551556", "18446744073709551557", true},  // 1 - 5.4e-20: still no whole part
      // Found by search: the quotient's double lies at a rounding midpoint as far as its leading 64 bits
      // tell.
      {"245.62314", "9775604.30064", false},
      {"159.19664", "9782590.75463", false},
      {"-171.90495", "6249525.16602", false},
      {"-0.70714", "8508476.95127", false},
      {"0.00997", "7866323.90871", false},
      // The decimal quotient itself is a midpoint between two doubles: its 28th digit rounded down onto
      // it, then up onto it from an exact quotient below the midpoint (twice rounded).
      {"0.0000000000000173649034090", "0.002643", false},
      {"0.0000000000000173649034094", "0.002643", false},
      {"-0.00000183457689", "21006.562363243", false},
      {"-0.0000000030", "478", false},
      // Two units of the quotient from a midpoint, yet outside the undecided window: answered.
      {"-0.001271353409", "598880.20173448", true},
      {"0.000000000004955378505416", "0.00221942178684725", true},
      // 96-bit mantissas: an adjusted run's equity change, 65-bit divisors, a dividend lifted past 64
      // bits, and an exact quotient of wide operands.
      {"-2513.0455873906153220", "10025480.8762549127830040", true},
      {"9223372036854775807", "18446744073709551629", true},
      {"18446744073709551628", "18446744073709551629", false},  // 1 - 5.4e-20: too near a whole part
      {"0.1234567", "3.0000000000000000000000000001", true},
      {"3626777458843887524118528", "4835703278458516698824704", false},  // 3 x 2^80 / 2^82
      // Runs of 9s and 0s in the quotient, just below 1 and just below one half.
      {"0.9999999999", "1.0000000001", true},
      {"99999999999999999", "100000000000000001", true},
      {"4999999999", "10000000001", true},
      {"99999", "100001", true},
  };
  for (const Case& c : cases) {
    const Decimal a = dec(c.dividend), b = dec(c.divisor);
    bool settled = false;
    EXPECT_TRUE(agrees(a, b, settled)) << c.dividend << " / " << c.divisor;
    EXPECT_EQ(settled, c.settled) << c.dividend << " / " << c.divisor;
  }
}

// Changes of up to 5% of equities of 10^4 to 10^10 at scales 0 to 6: nearly all settled.
TEST(RoundedQuotientToDouble, RandomEquityChangesAgreeWithTheExactDivision) {
  std::mt19937_64 rng{20261217};
  int settled_count = 0;
  for (int i = 0; i < kCases; ++i) {
    const uint32_t scale = static_cast<uint32_t>(rng() % 7);
    const uint64_t unit = static_cast<uint64_t>(std::pow(10.0, scale));
    const uint64_t equity = (10'000 + rng() % 9'999'990'000ull) * unit + rng() % unit;
    const uint64_t change = 1 + rng() % (equity / 20 + 1);
    // Whole lots at whole prices give changes ending in zeros, as a run's do.
    const uint64_t rounded = rng() % 3 == 0 ? change / 1000 * 1000 + 1000 : change;
    const Decimal a = *Decimal::from_parts(rounded, scale, rng() % 2 == 0);
    const Decimal b = *Decimal::from_parts(equity, scale, false);
    bool settled = false;
    ASSERT_TRUE(agrees(a, b, settled)) << to_string(a) << " / " << to_string(b);
    settled_count += settled;
  }
  EXPECT_GT(settled_count, kCases * 9 / 10);
  EXPECT_LT(settled_count, kCases);
}

// Any 64-bit mantissas at any scales, with bit lengths drawn so that every size of quotient occurs.
TEST(RoundedQuotientToDouble, RandomWideOperandsAgreeWithTheExactDivision) {
  std::mt19937_64 rng{6402};
  int settled_count = 0;
  for (int i = 0; i < kCases; ++i) {
    const uint64_t n = rng() >> (rng() % 64), d = rng() >> (rng() % 64);
    const Decimal a = *Decimal::from_parts(n, static_cast<uint32_t>(rng() % 29), rng() % 2 == 0);
    const Decimal b = *Decimal::from_parts(d, static_cast<uint32_t>(rng() % 29), rng() % 2 == 0);
    bool settled = false;
    ASSERT_TRUE(agrees(a, b, settled)) << to_string(a) << " / " << to_string(b);
    settled_count += settled;
  }
  EXPECT_GT(settled_count, kCases / 10);
}

// Mantissas of up to 96 bits, as a run on adjusted prices holds them: a day's change of an equity of
// 28 digits over that equity, and any wide operands at any scales (lifted dividends included). The
// 128-bit steps must answer for most of the first and agree with the exact division on all.
TEST(RoundedQuotientToDouble, RandomNinetySixBitOperandsAgreeWithTheExactDivision) {
  std::mt19937_64 rng{9628};
  auto bits_of = [&](uint32_t bits) { return ((u128{rng()} << 64) | rng()) >> (128 - bits); };
  int equity_settled = 0, wide_settled = 0;
  for (int i = 0; i < kCases; ++i) {
    const uint32_t scale = 14 + static_cast<uint32_t>(rng() % 15);
    const u128 equity = bits_of(80 + static_cast<uint32_t>(rng() % 17)) | 1;
    const u128 change = 1 + bits_of(96) % (equity / 20 + 1);
    const Decimal a = *Decimal::from_parts(change, scale, rng() % 2 == 0);
    const Decimal b = *Decimal::from_parts(equity, scale, false);
    bool settled = false;
    ASSERT_TRUE(agrees(a, b, settled)) << to_string(a) << " / " << to_string(b);
    equity_settled += settled;
  }
  for (int i = 0; i < kCases; ++i) {
    const u128 n = bits_of(1 + static_cast<uint32_t>(rng() % 96)), d = bits_of(1 + static_cast<uint32_t>(rng() % 96));
    const Decimal a = *Decimal::from_parts(n, static_cast<uint32_t>(rng() % 29), rng() % 2 == 0);
    const Decimal b = *Decimal::from_parts(d, static_cast<uint32_t>(rng() % 29), rng() % 2 == 0);
    bool settled = false;
    ASSERT_TRUE(agrees(a, b, settled)) << to_string(a) << " / " << to_string(b);
    wide_settled += settled;
  }
  EXPECT_GT(equity_settled, kCases * 9 / 10);
  EXPECT_GT(wide_settled, kCases / 20);
}

// Where the whole part's bound is taken from 2n < d and the fives of a divisor are looked for only when
// 5 divides it: dividends at d / 2 and its neighbours and near d itself, over divisors of 64 and of 65 to
// 96 bits carrying up to 27 factors 5 (and 2), at one scale and at lifted ones. All agree, and those at
// scales that leave the quotient its digits settle.
TEST(RoundedQuotientToDouble, QuotientsNearOneHalfAndOneAgreeWithTheExactDivision) {
  std::mt19937_64 rng{5050};
  auto bits_of = [&](uint32_t bits) { return ((u128{rng()} << 64) | rng()) >> (128 - bits); };
  int settled_count = 0, tried = 0;
  for (int i = 0; i < kCases / 40; ++i) {
    const uint32_t bits =
        rng() % 2 == 0 ? 20 + static_cast<uint32_t>(rng() % 45) : 65 + static_cast<uint32_t>(rng() % 32);
    u128 d = bits_of(bits) | 1;
    const uint32_t fives = static_cast<uint32_t>(rng() % 28);
    for (uint32_t k = 0; k < fives && d * 5 >> (bits + 1) == 0; ++k) d *= 5;
    if (rng() % 2 == 0 && (d >> 95) == 0) d <<= 1;
    const u128 half = d / 2;
    const u128 dividends[] = {half - 1, half, half + 1, (d - 1) / 2, d - 1, d - 2, d - d / 1000, d / 3, 1};
    for (const u128 n : dividends) {
      if (n == 0) continue;
      const uint32_t scale = static_cast<uint32_t>(rng() % 29);
      const uint32_t lift = rng() % 4 == 0 ? static_cast<uint32_t>(rng() % 5) : 0;
      const Decimal a = *Decimal::from_parts(n, scale < lift ? 0 : scale - lift, rng() % 2 == 0);
      const Decimal b = *Decimal::from_parts(d, scale, false);
      bool settled = false;
      ASSERT_TRUE(agrees(a, b, settled)) << to_string(a) << " / " << to_string(b);
      ++tried;
      settled_count += settled;
    }
  }
  EXPECT_GT(settled_count, tried / 3);
}

// Operands whose quotient lands within a few units of a midpoint between two doubles, where the leading
// bits alone cannot tell and the decimal rounding of the quotient may move it onto the midpoint: for a
// random dividend, the dividend that puts the quotient on the nearest midpoint, and its neighbours.
TEST(RoundedQuotientToDouble, QuotientsAtDoubleMidpointsAgreeWithTheExactDivision) {
  // The bits of a quotient's mantissa below a double's 53, and whether they are exactly one half.
  auto bits_below_double = [](u128 m) {
    const int bits =
        (m >> 64) != 0 ? 64 + std::bit_width(static_cast<uint64_t>(m >> 64)) : std::bit_width(static_cast<uint64_t>(m));
    return bits - 53;
  };
  auto at_midpoint = [&](u128 m) {
    const int below = bits_below_double(m);
    return below > 0 && (m & ((u128{1} << below) - 1)) == u128{1} << (below - 1);
  };
  std::mt19937_64 rng{1712};
  int settled_count = 0, declined_count = 0, on_midpoint = 0;
  for (int group = 0; group < kCases / 20; ++group) {
    const uint64_t d = (rng() >> (rng() % 62)) | 3;
    const uint32_t scale = static_cast<uint32_t>(rng() % 29);
    const uint64_t n = (rng() >> (rng() % 64)) | 1;
    const auto q = checked_div(*Decimal::from_parts(n, scale, false), *Decimal::from_parts(d, scale, false));
    if (!q || bits_below_double(q->mantissa()) < 2) continue;
    // q = n * 10^e / d, so moving n by one moves q by about q / n.
    const u128 m = q->mantissa();
    const int below = bits_below_double(m);
    const u128 midpoint = (m >> below << below) | (u128{1} << (below - 1));
    const u128 moved = (midpoint > m ? midpoint - m : m - midpoint) * n / m;
    const int64_t centre = static_cast<int64_t>(n) + (midpoint > m ? 1 : -1) * static_cast<int64_t>(moved);
    for (int64_t k = -20; k <= 20; ++k) {
      if (centre + k <= 0) continue;
      const Decimal a = *Decimal::from_parts(static_cast<uint64_t>(centre + k), scale, rng() % 2 == 0);
      const Decimal b = *Decimal::from_parts(d, scale, false);
      bool settled = false;
      ASSERT_TRUE(agrees(a, b, settled)) << to_string(a) << " / " << to_string(b);
      settled_count += settled;
      declined_count += !settled;
      const auto exact = checked_div(a, b);
      on_midpoint += exact && at_midpoint(exact->mantissa());
    }
  }
  EXPECT_GT(settled_count, kCases / 10);
  EXPECT_GT(declined_count, kCases / 10);
  EXPECT_GT(on_midpoint, 100);
}

}  // namespace
}  // namespace kelvatro
