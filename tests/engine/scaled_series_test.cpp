// The integer fast path of the moving-average cross against the decimal path it stands in for: boundary
// tables for when it applies, the bound on the digits a quotient keeps checked against the division
// itself, random series with many exact ties, and series that leave the fast path (values too large for
// 64-bit sums, quotients too short for the gap between averages) still giving the decimal path's signals.
#include "engine/fast/scaled_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/generators.h"
#include "engine/indicators.h"

namespace kelvatro {
namespace {

using u128 = unsigned __int128;

Decimal dec(const char* text) { return *parse_decimal(text); }

std::vector<DailyPrice> bars_of(const std::vector<Decimal>& closes) {
  std::vector<DailyPrice> out(closes.size());
  for (std::size_t i = 0; i < closes.size(); ++i) out[i].open = out[i].high = out[i].low = out[i].close = closes[i];
  return out;
}

// The exact path's signals (the rule on the two moving averages as the decimal arithmetic computes them).
std::vector<Signal> decimal_cross(const std::vector<Decimal>& closes, std::uint32_t short_period,
                                  std::uint32_t long_period) {
  return *generate_signals(bars_of(closes), MovingAverageCrossParams{short_period, long_period}, FastPaths::Off);
}

std::string letters(const std::vector<Signal>& signals) {
  std::string out;
  for (Signal s : signals) out += s == Signal::Buy ? 'B' : s == Signal::Sell ? 'S' : 'H';
  return out;
}

TEST(ScaledSeries, RaisesEveryValueToTheLargestScale) {
  const auto bars = bars_of({dec("12"), dec("-1.5"), dec("0.125"), dec("3.10")});
  const auto scaled = scale_column(bars, &DailyPrice::close, std::uint64_t{1} << 62);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->scale, 3u);
  EXPECT_EQ(scaled->values, (std::vector<std::int64_t>{12000, -1500, 125, 3100}));
  EXPECT_EQ(scaled->max_magnitude, 12000u);
}

TEST(ScaledSeries, RefusesAValueAtOrAboveTheLimitOnceRaised) {
  struct Case {
    std::vector<const char*> texts;
    std::uint64_t limit;
    bool fits;
  };
  const Case cases[] = {
      {{"999"}, 1000, true},
      {{"1000"}, 1000, false},
      {{"-999"}, 1000, true},
      {{"-1000"}, 1000, false},
      {{"99.9"}, 1000, true},
      {{"100.0"}, 1000, false},
      {{"99", "0.5"}, 1000, true},    // 99 raised to 990
      {{"100", "0.5"}, 1000, false},  // 100 raised to 1000
      {{"9223372036854775807"}, std::uint64_t{1} << 63, true},
      {{"9223372036854775808"}, std::uint64_t{1} << 63, false},
      {{"79228162514264337593543950335"}, std::uint64_t{1} << 63, false},
      {{"0.0000000000000000000000000001", "1"}, std::uint64_t{1} << 63, false},  // 1 raised to 10^28
  };
  for (const Case& c : cases) {
    std::vector<Decimal> values;
    for (const char* text : c.texts) values.push_back(dec(text));
    EXPECT_EQ(scale_column(bars_of(values), &DailyPrice::close, c.limit).has_value(), c.fits) << c.texts.front();
  }
}

// The column measured value by value: the largest scale first, then every value raised to it.
std::optional<ColumnShape> measured_value_by_value(std::span<const DailyPrice> bars, std::uint64_t limit) {
  ColumnShape shape;
  for (const DailyPrice& bar : bars) shape.scale = std::max(shape.scale, bar.close.scale());
  for (const DailyPrice& bar : bars) {
    u128 raised = bar.close.mantissa();
    for (std::uint32_t k = bar.close.scale(); k < shape.scale; ++k) {
      if (raised >= limit) return std::nullopt;
      raised *= 10;
    }
    if (raised >= limit) return std::nullopt;
    shape.max_magnitude = std::max(shape.max_magnitude, static_cast<std::uint64_t>(raised));
  }
  return shape;
}

TEST(ScaledSeries, MeasuringAColumnMatchesMeasuringEachValue) {
  // Few values of mixed scales and signs, mantissas from a digit to past 2^64, limits from tiny to 2^63:
  // the refusal and the shape must be those of raising each value on its own.
  std::mt19937_64 rng(1216);
  const std::uint64_t limits[] = {1,
                                  2,
                                  1000,
                                  1001,
                                  std::uint64_t{1} << 40,
                                  (std::uint64_t{1} << 62) / 30,
                                  std::uint64_t{1} << 62,
                                  std::uint64_t{1} << 63};
  int refused = 0;
  for (int round = 0; round < 200000; ++round) {
    const std::size_t n = rng() % 6;
    std::vector<Decimal> values;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t scale = static_cast<std::uint32_t>(rng() % 3 == 0 ? rng() % 29 : rng() % 4);
      const int width = static_cast<int>(rng() % 90);
      const u128 mantissa = width == 0 ? 0 : ((static_cast<u128>(rng()) << 64 | rng()) >> (128 - width));
      values.push_back(*Decimal::from_parts(mantissa, scale, rng() % 2 == 0));
    }
    const std::uint64_t limit = limits[rng() % std::size(limits)];
    const auto bars = bars_of(values);
    const auto expected = measured_value_by_value(bars, limit);
    const auto shape = measure_column(bars, &DailyPrice::close, limit);
    ASSERT_EQ(shape.has_value(), expected.has_value()) << round;
    if (!shape) {
      ++refused;
      continue;
    }
    ASSERT_EQ(shape->scale, expected->scale) << round;
    ASSERT_EQ(shape->max_magnitude, expected->max_magnitude) << round;
  }
  EXPECT_GT(refused, 10000);
  EXPECT_LT(refused, 190000);
}

TEST(ScaledSeries, FewestQuotientDigitsBoundsWhatADivisionKeeps) {
  struct Case {
    std::uint64_t max_magnitude;
    std::uint32_t scale;
    std::uint32_t digits;
  };
  // 2^96 is about 7.92e28: a quotient of 1 keeps 28 digits, of 8 only 27, of 2500 only 25; one less for a
  // rounding that carries.
  const Case cases[] = {{1, 0, 27},  {7, 0, 27}, {8, 0, 26}, {250000, 2, 24}, {10000000000000000000u, 0, 8},
                        {1, 28, 27}, {0, 0, 27}};
  for (const Case& c : cases) EXPECT_EQ(fewest_quotient_digits(c.max_magnitude, c.scale), c.digits) << c.max_magnitude;

  // Against the division: a quotient that must round, of magnitude up to the bound, keeps at least that
  // many digits. A divisor with no factor 2 or 5 that does not divide the numerator never ends.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200000; ++i) {
    const std::uint32_t scale = static_cast<std::uint32_t>(rng() % 6);
    const std::uint64_t bound = (rng() >> (rng() % 63)) | 1;
    const std::uint64_t numerator = rng() % bound + 1;
    const std::uint64_t divisor = std::array<std::uint64_t, 6>{3, 7, 9, 11, 13, 999}[rng() % 6];
    if (numerator % divisor == 0) continue;
    const Decimal q = *checked_div(*Decimal::from_parts(numerator, scale, false), Decimal::from_u64(divisor));
    EXPECT_GE(q.scale(), fewest_quotient_digits(bound, scale)) << numerator << " / " << divisor;
  }
}

struct CrossCase {
  const char* name;
  std::vector<Decimal> closes;
  std::uint32_t short_period;
  std::uint32_t long_period;
  bool fast;  // whether the integer path takes the series
};

const CrossCase kCrossCases[] = {
    {"typical prices", {dec("100"), dec("101.5"), dec("99.25"), dec("102"), dec("98"), dec("103")}, 1, 2, true},
    {"averages equal on the bar before", {dec("1"), dec("3"), dec("2"), dec("2"), dec("3"), dec("1")}, 1, 3, true},
    {"repeating averages", {dec("1"), dec("2"), dec("2"), dec("1"), dec("3"), dec("0")}, 2, 3, true},
    {"negative values", {dec("-1"), dec("-3"), dec("2"), dec("-2"), dec("3"), dec("-1")}, 1, 2, true},
    {"fewer bars than the long period", {dec("1"), dec("2")}, 2, 3, true},
    {"sums beyond 64 bits", {dec("4611686018427387904"), dec("1"), dec("2"), dec("3")}, 1, 2, false},
    {"fits before it is raised", {dec("230584300921369395"), dec("1.0"), dec("2"), dec("1")}, 1, 2, true},
    {"too large once raised", {dec("230584300921369396"), dec("1.0"), dec("2"), dec("1")}, 1, 2, false},
    // With a long period of 2 every close must stay below 2^62 / 2 = 2305843009213693952.
    {"just below the long period's limit", {dec("2305843009213693951"), dec("1"), dec("2"), dec("1")}, 1, 2, true},
    {"at the long period's limit", {dec("2305843009213693952"), dec("1"), dec("2"), dec("1")}, 1, 2, false},
    // 28-digit values leave quotients too few digits to tell apart averages that differ in the last one.
    {"quotients too short for the gap",
     {dec("0.0000000000000000000000000001"), dec("0.0000000000000000000000000003"),
      dec("0.0000000000000000000000000002"), dec("0.0000000000000000000000000001")},
     1,
     3,
     false},
};

TEST(MovingAverageCrossExact, TakesTheSeriesItCanDecideAndMatchesTheDecimalPath) {
  for (const CrossCase& c : kCrossCases) {
    const auto bars = bars_of(c.closes);
    const auto fast = moving_average_cross_exact(bars, c.short_period, c.long_period);
    EXPECT_EQ(fast.has_value(), c.fast) << c.name;
    const std::string expected = letters(decimal_cross(c.closes, c.short_period, c.long_period));
    if (fast) {
      EXPECT_EQ(letters(*fast), expected) << c.name;
    }
    const auto generated = generate_signals(bars, MovingAverageCrossParams{c.short_period, c.long_period});
    ASSERT_TRUE(generated) << c.name;
    EXPECT_EQ(letters(*generated), expected) << c.name;
  }
}

TEST(MovingAverageCrossExact, RandomSeriesMatchTheDecimalPath) {
  // Few distinct values, so averages tie often; mixed scales and repeating quotients throughout.
  std::mt19937_64 rng(2024);
  int compared = 0;
  while (compared < 200000) {
    const std::uint32_t short_period = 1 + static_cast<std::uint32_t>(rng() % 6);
    const std::uint32_t long_period = short_period + 1 + static_cast<std::uint32_t>(rng() % 8);
    const std::size_t n = 1 + rng() % 60;
    const std::uint32_t spread = 1 + static_cast<std::uint32_t>(rng() % 3 == 0 ? rng() % 1000000000 : rng() % 8);
    std::vector<Decimal> closes;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t scale = static_cast<std::uint32_t>(rng() % 4);
      const u128 mantissa = (100 + rng() % spread) * [&] {
        u128 p = 1;
        for (std::uint32_t k = 0; k < scale; ++k) p *= 10;
        return p;
      }();
      closes.push_back(*Decimal::from_parts(mantissa + (rng() % 5 == 0 ? rng() % 10 : 0), scale, rng() % 7 == 0));
    }
    const auto fast = moving_average_cross_exact(bars_of(closes), short_period, long_period);
    ASSERT_TRUE(fast);
    ASSERT_EQ(letters(*fast), letters(decimal_cross(closes, short_period, long_period)))
        << short_period << "/" << long_period;
    compared += static_cast<int>(n);
  }
}

TEST(MovingAverageCrossExact, WindowProductsEitherSideOfSixtyThreeBitsMatchTheDecimalPath) {
  // The largest close times both periods just below 2^63 (products in 64 bits) and at it or above (in
  // 128), and series about as long as the windows; the values wander from a few units below the bound
  // up to the largest, so the averages cross and tie and the products lie on both sides of 2^63.
  struct Case {
    std::uint32_t short_period;
    std::uint32_t long_period;
    std::int64_t above;  // the largest close minus the 64-bit bound (2^63 - 1) / (short x long)
    std::size_t bars;
  };
  const Case cases[] = {{3, 7, 0, 300},  {3, 7, 1, 300},   {3, 7, -1, 300},    {10, 30, 0, 400}, {10, 30, 1, 400},
                        {3, 4, 1, 100},  {3, 4, 0, 100},   {10, 30, 1, 29},    {10, 30, 1, 30},  {10, 30, 1, 31},
                        {10, 30, 0, 31}, {29, 30, 1, 200}, {10, 30, 5000, 300}};
  std::mt19937_64 rng(6363);
  for (const Case& c : cases) {
    const std::int64_t bound = static_cast<std::int64_t>(((u128{1} << 63) - 1) / (c.short_period * c.long_period));
    const std::int64_t largest = bound + c.above;
    std::vector<Decimal> closes;
    for (std::size_t i = 0; i < c.bars; ++i) {
      const std::int64_t value =
          i == c.bars / 2 ? largest
                          : bound - 3 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(c.above + 4));
      closes.push_back(Decimal::from_i64(value));
    }
    const std::string name = std::to_string(c.short_period) + "/" + std::to_string(c.long_period) + " " +
                             std::to_string(c.above) + " " + std::to_string(c.bars);
    const auto fast = moving_average_cross_exact(bars_of(closes), c.short_period, c.long_period);
    ASSERT_TRUE(fast) << name;
    EXPECT_EQ(letters(*fast), letters(decimal_cross(closes, c.short_period, c.long_period))) << name;
  }
}

TEST(MovingAverageCrossExact, ASeriesThatOutgrowsTheFastPathLateStillMatches) {
  // Ordinary prices, then one bar whose value no 64-bit window sum holds: the whole series goes the
  // decimal way and its signals are the decimal path's.
  std::vector<Decimal> closes;
  std::mt19937_64 rng(5);
  for (int i = 0; i < 200; ++i) closes.push_back(*Decimal::from_parts(250000 + rng() % 4001, 2, false));
  closes.push_back(dec("92233720368547758.07"));
  for (int i = 0; i < 20; ++i) closes.push_back(*Decimal::from_parts(250000 + rng() % 4001, 2, false));
  const auto bars = bars_of(closes);
  EXPECT_FALSE(moving_average_cross_exact(bars, 5, 25));
  const auto generated = generate_signals(bars, MovingAverageCrossParams{5, 25});
  ASSERT_TRUE(generated);
  EXPECT_EQ(letters(*generated), letters(decimal_cross(closes, 5, 25)));
  EXPECT_NE(letters(*generated).find_first_not_of('H'), std::string::npos);
}

}  // namespace
}  // namespace kelvatro
