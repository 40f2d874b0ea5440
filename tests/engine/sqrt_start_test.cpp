// decimal_sqrt from its proven start against the iteration from x / 2 it replaces (decimal_sqrt with the
// start switched off), the roots also checked against the true root by integers: a table of the edges
// of where the start is given (the scale bands of the root, tiny and huge x, perfect squares, roots on a
// half-way point), then 240,000 random values of every kind compared digit for digit and scale for scale;
// the 64-bit form of the start against the 256-bit one (its edges, then 300,000 random x); and the
// answer whether a start is given, found without it, against the start itself (edges, 300,000 random x).
#include "engine/sqrt_start.h"

#include <gtest/gtest.h>
#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>

#include <random>
#include <string>
#include <vector>

#include "engine/decimal_ops.h"
#include "engine/indicators.h"
#include "tests/support/checked_values.h"

namespace kelvatro {
namespace {

using testing::dec;
using u128 = unsigned __int128;

using boost::multiprecision::cpp_int;

// The iteration from x / 2 (x when that is 0) alone: decimal_sqrt with its proven start switched off.
EngineResult<Decimal> sqrt_from_half(Decimal x) { return decimal_sqrt(x, kMaxSqrtRefinements, ExactShortcuts::Off); }

cpp_int big(u128 value) {
  return (cpp_int(static_cast<std::uint64_t>(value >> 64)) << 64) | static_cast<std::uint64_t>(value);
}

// Whether `root` lies within four units of its last digit of the true square root of x > 0, by integers:
// (R - 4)^2 10^sx <= X 10^2s <= (R + 4)^2 10^sx (R - 4 taken as 0 below 4) for x = X / 10^sx and root = R / 10^s. Where
// the iteration stops, the guess g is (g + x / g) / 2 but for roundings: the quotient and the halving half a unit each,
// and the sum up to five when it needs a digit fewer to fit 96 bits; so g and x / g differ by at most 6.5
// units, and g and the root by at most 3.25.
bool near_the_root(Decimal x, Decimal root) {
  const cpp_int big_x = big(x.mantissa()) * boost::multiprecision::pow(cpp_int(10), 2 * root.scale());
  const cpp_int r = big(root.mantissa());
  const cpp_int x_scale = boost::multiprecision::pow(cpp_int(10), x.scale());
  const cpp_int below = r > 4 ? cpp_int(r - 4) : cpp_int(0);
  return below * below * x_scale <= big_x && big_x <= (r + 4) * (r + 4) * x_scale;
}

std::string text_of(const EngineResult<Decimal>& r) {
  if (!r) return "error: " + r.error().text;
  return to_string(*r) + (r->is_negative() ? " (negative)" : "");
}

Decimal parts(u128 mantissa, std::uint32_t scale) { return *Decimal::from_parts(mantissa, scale, false); }

constexpr u128 kLimit = u128{1} << 96;

struct RootCase {
  const char* name;
  Decimal x;
  bool proven;  // the start is given (else the iteration from x / 2 runs alone)
};

TEST(ProvenSqrtStart, EdgesOfWhereItIsGiven) {
  const std::vector<RootCase> cases = {
      {"smallest x", parts(1, 28), true},
      {"x = 1", dec("1"), true},
      {"perfect square 4", dec("4"), true},
      {"perfect square 2.25 at scale 2", dec("2.25"), true},
      {"perfect square with trailing zeros", dec("6.2500"), true},
      {"2", dec("2"), true},
      {"variance of cents", dec("1234.5678"), true},
      {"largest x at scale 0", parts(kLimit - 1, 0), true},
      {"largest x at scale 28", parts(kLimit - 1, 28), true},
      {"root at the top of scale 28's band", dec("62.771017353866807638357894231"), false},
      {"root just below that band's top", dec("62.77"), true},
      {"root just above it", dec("62.78"), true},
      {"root 10^7 (the band of 10^7 x 7.9)", dec("100000000000000"), true},
      {"root exactly on the last digit: (1.5 x 10^-13)^2", parts(225, 28), true},
      // 2r/u a hair below a half-way point: (2k+1)^2 - 4x/u^2 = 1 for k = 13380022607743740081787109375
      // and k = 53380022607743740081787109375 (k(k+1) = 4 x 10^28 X).
      {"twice the root next to a half-way point",
       parts(u128{4475625124593339866ull} * 1000000000ull + 641006353ull, 28), false},
      {"the next such x", parts((u128{7123567034008082003ull} * 10000000000ull) + 215225104ull, 28), false},
      {"x = 0.25 x 10^-26, root 0.5 x 10^-13", parts(25, 28), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(proven_sqrt_start(c.x).has_value(), c.proven) << to_string(c.x);
    const auto root = decimal_sqrt(c.x);
    EXPECT_EQ(text_of(root), text_of(sqrt_from_half(c.x))) << to_string(c.x);
    if (root) {
      EXPECT_TRUE(near_the_root(c.x, *root)) << to_string(c.x) << ", root " << to_string(*root);
    }
  }
}

// Its root sits where the last digit changes size (2^96 / 10^28 = 7.9228...): the guesses alternate
// between 7.9228162514264337593543950335 (28 digits) and 7.922816251426433759354395034 (27) for ever.
// No start is given there, and the root fails as before.
TEST(ProvenSqrtStart, RootsThatNeverSettleGetNoStartAndStayErrors) {
  // A root on the edge of two scales, and one whose twice lands on a half-way point: both alternate for
  // ever between two guesses from x / 2.
  for (const char* text : {"62.771017353866807638357894231", "4.0000000000000000000000000003"}) {
    const Decimal x = dec(text);
    EXPECT_FALSE(proven_sqrt_start(x).has_value()) << text;
    EXPECT_EQ(text_of(decimal_sqrt(x)), "error: Square root did not converge") << text;
  }
}

// x of every kind: any mantissa length and scale, perfect squares and their neighbours, squares of
// numbers ending in 5 (the root half-way between two last digits of a shorter root), tiny and huge.
Decimal random_x(std::mt19937_64& rng) {
  const auto kind = rng() % 6;
  const auto scale = static_cast<std::uint32_t>(rng() % 29);
  auto bits = [&](unsigned n) { return n == 0 ? u128{0} : ((static_cast<u128>(rng()) << 64) | rng()) >> (128 - n); };
  u128 m = 0;
  switch (kind) {
    case 0:
      m = bits(1 + static_cast<unsigned>(rng() % 96));
      break;
    case 1: {
      const u128 a = bits(1 + static_cast<unsigned>(rng() % 48));
      m = a * a;
      break;
    }
    case 2: {
      const u128 a = bits(2 + static_cast<unsigned>(rng() % 47));
      m = a * a + (rng() % 2 == 0 ? 1 : -1) * static_cast<__int128>(rng() % 3);
      break;
    }
    case 3: {
      const u128 a = bits(1 + static_cast<unsigned>(rng() % 44)) * 10 + 5;
      m = a * a;
      break;
    }
    case 4:
      m = bits(1 + static_cast<unsigned>(rng() % 12));
      break;  // tiny at high scales
    default:
      m = kLimit - 1 - bits(static_cast<unsigned>(rng() % 64));
      break;  // huge mantissas
  }
  if (m == 0 || m >= kLimit) m = 1;
  return parts(m, scale);
}

TEST(ProvenSqrtStart, RandomValuesGiveTheIterationFromHalfDigitForDigit) {
  std::mt19937_64 rng{16122026};
  int proven = 0;
  constexpr int kCases = 240000;
  for (int i = 0; i < kCases; ++i) {
    const Decimal x = random_x(rng);
    const auto expected = sqrt_from_half(x);
    const auto got = decimal_sqrt(x);
    ASSERT_EQ(text_of(got), text_of(expected)) << "x = " << to_string(x);
    // The two paths agree; each root must also be one, by integers alone.
    if (got) {
      ASSERT_TRUE(near_the_root(x, *got)) << "x = " << to_string(x) << ", root " << to_string(*got);
    }
    if (proven_sqrt_start(x)) ++proven;
  }
  // The comparison must mostly be of the proven start, not of the fallback with itself.
  EXPECT_GT(proven, kCases * 3 / 4);
}

TEST(ProvenSqrtStart, VariancesOfPriceWindowsGiveTheIterationFromHalf) {
  // The values Bollinger bands take roots of: sums of squares of cent differences over 20.
  std::mt19937_64 rng{42};
  DecimalOps ops;
  for (int i = 0; i < 20000; ++i) {
    const u128 squares = static_cast<u128>(rng() % 100000000000ull) * (1 + rng() % 1000);
    const Decimal variance =
        ops.div(parts(squares, 4 + 2 * static_cast<std::uint32_t>(rng() % 3)), Decimal::from_u64(20));
    ASSERT_EQ(text_of(decimal_sqrt(variance)), text_of(sqrt_from_half(variance))) << to_string(variance);
  }
}

// The 64-bit form of proven_sqrt_start against the 256-bit form, which decides every mantissa: the edges
// of the 64-bit form (the largest mantissa it takes and the first it leaves, tiny and huge x, roots at
// the top of a scale band, perfect squares and their neighbours), then random x compared start for start.
std::string start_text(const std::optional<Decimal>& start) { return start ? to_string(*start) : "none"; }

TEST(ProvenSqrtStart, SixtyFourBitFormGivesTheGeneralStart) {
  const u128 top64 = ~std::uint64_t{0};
  const std::vector<Decimal> edges = {
      parts(top64, 0),
      parts(top64, 14),
      parts(top64, 28),
      parts(top64 + 1, 0),
      parts(top64 + 1, 28),
      parts(1, 28),
      parts(1, 0),
      parts(2, 27),
      dec("62.77"),
      dec("62.78"),
      dec("62.7710173538668076"),
      dec("62.7710173538668077"),
      dec("6.277101735386680763"),
      dec("627.71017353866807"),
      parts(4, 0),
      parts(u128{3037000499} * 3037000499, 0),
      parts(u128{3037000499} * 3037000499 + 1, 0),
      parts(u128{3037000499} * 3037000499 - 1, 0),
      dec("1234.5678"),
      dec("0.0000000000000000000000000225"),
      parts(top64, 1),
      parts(top64 - 1, 27),
      // Roots next to 2^96 x 10^-s, where the double estimate of the scale gives way to the long double one.
      dec("62.771017353866807"),
      dec("62.771017353866808"),
      dec("0.62771017353866807"),
      dec("0.0062771017353866808"),
      dec("6277101735386680.7"),
      dec("6277101735386680.8"),
      dec("62771017.353866807"),
      dec("62.77101735386680"),
  };
  for (const Decimal& x : edges) {
    EXPECT_EQ(start_text(proven_sqrt_start(x)), start_text(sqrt_start_detail::proven_sqrt_start_general(x)))
        << to_string(x);
  }
}

// x with a mantissa within 64 bits (mostly) at any scale: any length, squares and their neighbours, sums
// of squares over 20, and now and then one of any width.
Decimal random_sixty_four_bit_x(std::mt19937_64& rng) {
  const auto scale = static_cast<std::uint32_t>(rng() % 29);
  const auto kind = rng() % 5;
  u128 m = 0;
  switch (kind) {
    case 0:
      m = rng() >> (rng() % 64);
      break;
    case 1: {
      const u128 a = rng() >> (32 + rng() % 32);
      m = a * a;
      break;
    }
    case 2: {
      const u128 a = (rng() >> (32 + rng() % 32)) | 1;
      m = a * a + (rng() % 2 == 0 ? 1 : u128{0} - 1);
      break;
    }
    case 3:
      m = static_cast<u128>(rng() % 100000000000ull) * 5;
      break;  // sums of squares over 20
    default:
      m = random_x(rng).mantissa();
      break;  // any width, both forms
  }
  if (m == 0) m = 1;
  return parts(m, scale);
}

TEST(ProvenSqrtStart, RandomSixtyFourBitMantissasGiveTheGeneralStart) {
  std::mt19937_64 rng{20261217};
  int given = 0;
  constexpr int kCases = 300000;
  for (int i = 0; i < kCases; ++i) {
    const Decimal x = random_sixty_four_bit_x(rng);
    const auto got = proven_sqrt_start(x);
    ASSERT_EQ(start_text(got), start_text(sqrt_start_detail::proven_sqrt_start_general(x))) << to_string(x);
    if (got) ++given;
  }
  EXPECT_GT(given, kCases / 2);
}

// has_proven_sqrt_start against proven_sqrt_start itself: zero and negative x, both mantissa forms, the
// bands of scale 28 on either side of the first tie-free exponent, x on and around the edges of the
// scale bands (where the quick answer gives way), and the half-way roots that get no start.
TEST(HasProvenSqrtStart, EdgesGiveTheAnswerOfTheStart) {
  const u128 top64 = ~std::uint64_t{0};
  const std::vector<Decimal> edges = {
      dec("0"),
      dec("-4"),
      dec("-0.0001"),
      parts(1, 28),
      dec("1"),
      dec("4"),
      dec("2"),
      dec("1234.5678"),
      parts(top64, 0),
      parts(top64, 14),
      parts(top64, 28),
      parts(top64 + 1, 0),
      parts(top64 + 1, 28),
      parts(kLimit - 1, 0),
      parts(kLimit - 1, 28),
      // Root in scale 28's band: 2s - sx is 34 at scale 22, 33 at scale 23.
      dec("0.0012345678901234567890"),
      dec("0.00012345678901234567890"),
      dec("0.0000000000000000000000000225"),
      // Around 2^192 10^-56 = 62.771017353866807638..., the top of scale 28's band, and 10^2 and 10^4 of it.
      dec("62.771017353866807638357894231"),
      dec("62.77101735386680"),
      dec("62.7710173538668076"),
      dec("62.7710173538668077"),
      dec("62.77101735386"),
      dec("62.7710173538"),
      dec("62.771017353"),
      dec("62.771017354"),
      dec("62.77101736"),
      dec("62.77"),
      dec("62.78"),
      dec("6277.1017353866807"),
      dec("6277.1017353866808"),
      dec("6277.101735"),
      dec("627710.17353866807"),
      dec("627710.1735386681"),
      // Twice the root next to a half-way point (no start).
      dec("4.0000000000000000000000000003"),
      parts(u128{4475625124593339866ull} * 1000000000ull + 641006353ull, 28),
  };
  for (const Decimal& x : edges) EXPECT_EQ(has_proven_sqrt_start(x), proven_sqrt_start(x).has_value()) << to_string(x);
}

// floor(2^192 / 10^e) for 39 <= e <= 56: the mantissa at scale 2s - e of the edge of scale s's band.
u128 band_edge_mantissa(std::uint32_t e) {
  const boost::multiprecision::cpp_int edge =
      (boost::multiprecision::cpp_int(1) << 192) / boost::multiprecision::pow(boost::multiprecision::cpp_int(10), e);
  return static_cast<std::uint64_t>(edge);
}

TEST(HasProvenSqrtStart, RandomValuesGiveTheAnswerOfTheStart) {
  std::mt19937_64 rng{17122026};
  constexpr int kCases = 300000;
  for (int i = 0; i < kCases; ++i) {
    Decimal x;
    switch (i % 3) {
      case 0:
        x = random_x(rng);
        break;
      case 1:
        x = random_sixty_four_bit_x(rng);
        break;
      default: {
        // Within 4e-12 of a band's edge either way, both sides of the quick answer's margin.
        const auto e = static_cast<std::uint32_t>(39 + rng() % 18);
        const std::uint32_t lowest_s = (e + 1) / 2, highest_s = std::min<std::uint32_t>(28, (e + 28) / 2);
        const std::uint32_t s = lowest_s + static_cast<std::uint32_t>(rng() % (highest_s - lowest_s + 1));
        const u128 edge = band_edge_mantissa(e);
        const auto reach = static_cast<std::int64_t>(static_cast<double>(edge) * 4e-12) + 2;
        const auto offset = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(2 * reach + 1)) - reach;
        x = parts(static_cast<u128>(static_cast<__int128>(edge) + offset), 2 * s - e);
        break;
      }
    }
    ASSERT_EQ(has_proven_sqrt_start(x), proven_sqrt_start(x).has_value()) << to_string(x);
  }
}

}  // namespace
}  // namespace kelvatro
