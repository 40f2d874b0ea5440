// The running sum of squares of the Bollinger bands against an integer reference window by window, and
// the bands against the per-bar loop it replaces (the bands with the shortcuts switched off): a table of
// the windows at the edges of where it is taken, then random series (flat stretches, mixed scales, band
// touches, values that outgrow it mid-series) compared band for band, scale for scale, error for error,
// and signal for signal through the generator.
#include "engine/bollinger_squares.h"

#include <gtest/gtest.h>
#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <optional>

#include <random>
#include <string>
#include <vector>

#include "engine/decimal_ops.h"
#include "engine/generators.h"
#include "engine/indicators.h"
#include "engine/rules.h"
#include "tests/support/checked_values.h"

namespace kelvatro {
namespace {

using testing::dec;

using boost::multiprecision::cpp_int;

cpp_int big(unsigned __int128 value) {
  return (cpp_int(static_cast<std::uint64_t>(value >> 64)) << 64) | static_cast<std::uint64_t>(value);
}

cpp_int signed_units(const Decimal& value, std::uint32_t scale) {
  const cpp_int units = big(value.mantissa()) * boost::multiprecision::pow(cpp_int(10), scale - value.scale());
  return value.is_negative() ? cpp_int(-units) : units;
}

// The window's sum of squared differences from `middle` by integers, in the form the per-bar products
// give it where none of them rounds: each difference at the finer scale of its close and the middle, so
// the sum at twice the finest scale among them. nullopt when that scale passes 28 (a product would round).
struct ExactSum {
  cpp_int units;
  std::uint32_t scale = 0;
};
std::optional<ExactSum> integer_squares(std::span<const Decimal> closes, std::size_t i, std::uint32_t period,
                                        Decimal middle) {
  std::uint32_t finest = middle.scale();
  for (std::size_t j = i + 1 - period; j <= i; ++j) finest = std::max(finest, closes[j].scale());
  if (2 * finest > kDecimalMaxScale) return std::nullopt;
  ExactSum out{0, 2 * finest};
  for (std::size_t j = i + 1 - period; j <= i; ++j) {
    const cpp_int diff = signed_units(closes[j], finest) - signed_units(middle, finest);
    out.units += diff * diff;
  }
  return out;
}

// The bands of the per-bar loop alone: bollinger_bands with its exact shortcuts switched off.
EngineResult<BollingerBandsSeries> loop_bands(std::span<const Decimal> closes, std::uint32_t period,
                                              Decimal multiplier) {
  return bollinger_bands(closes, period, multiplier, ExactShortcuts::Off);
}

std::string text_of(const EngineResult<BollingerBandsSeries>& r) {
  if (!r) return "error: " + r.error().text;
  std::string out;
  for (std::size_t i = 0; i < r->upper.size(); ++i) {
    out += r->upper[i] ? to_string(*r->upper[i]) + "/" + to_string(*r->lower[i]) : "-";
    out += ' ';
  }
  return out;
}

std::vector<Decimal> decs(std::initializer_list<const char*> texts) {
  std::vector<Decimal> out;
  for (const char* t : texts) out.push_back(dec(t));
  return out;
}

// How many windows the running form took; every one it took must equal the exact sum by integers, digit
// and scale.
std::int64_t windows_taken(const std::vector<Decimal>& closes, std::uint32_t period) {
  auto middle = simple_moving_average(closes, period);
  if (!middle) return -1;
  ExactSquares window = start_exact_squares(closes, period);
  std::int64_t taken = 0;
  for (std::size_t i = period - 1; i < closes.size(); ++i) {
    const Decimal mid = *(*middle)[i];
    const auto exact = next_exact_squares(window, i, mid);
    if (!exact) continue;
    ++taken;
    const auto reference = integer_squares(closes, i, period, mid);
    EXPECT_TRUE(reference.has_value()) << "window " << i;
    if (reference) {
      EXPECT_FALSE(exact->is_negative()) << "window " << i;
      EXPECT_EQ(big(exact->mantissa()), reference->units) << "window " << i << ": " << to_string(*exact);
      EXPECT_EQ(exact->scale(), reference->scale) << "window " << i << ": " << to_string(*exact);
    }
  }
  return taken;
}

struct BoundaryCase {
  const char* name;
  std::vector<Decimal> closes;
  std::uint32_t period;
  int taken;  // windows summed by the running form
};

// 2D^2 is the largest sum of two squares below 2^96 of this shape: D = floor(sqrt(2^95)).
constexpr std::uint64_t kD = 199032864766430;

TEST(ExactSquares, TakesExactlyTheWindowsItCanProve) {
  const std::vector<BoundaryCase> cases = {
      {"flat window, zero at twice the scale", decs({"5.00", "5.00", "5.00"}), 3, 1},
      {"period 1: 1.5 below the working scale", decs({"1.5", "-2.25", "3"}), 1, 2},
      {"negative closes", decs({"-10.5", "-11.25", "-9.75", "-10"}), 2, 3},
      {"mixed scales: only the middle at the finest scale", decs({"100", "100.5", "100.25", "99", "101.125"}), 3, 1},
      {"middle at scale 14, squares at 28", decs({"1.0000000000001", "1.0000000000002"}), 2, 1},
      {"middle at scale 15: squares would pass 28",
       decs({"1.0000000000001", "1.0000000000001", "1.0000000000001", "1.0000000000002"}), 4, 0},
      {"a close at scale 15 anywhere", decs({"1", "2", "3", "0.000000000000001"}), 2, 0},
      {"windows below the working scale", decs({"1", "3", "5", "4.5"}), 2, 1},
      {"period 7: the middle's 28 digits", decs({"1", "2", "3", "4", "5", "6", "8"}), 7, 0},
      {"sum of squares just below 2^96", {Decimal{}, Decimal::from_u64(2 * kD)}, 2, 1},
      {"sum of squares at 2^96", {Decimal{}, Decimal::from_u64(2 * kD + 2)}, 2, 0},
      {"a close of 51 bits", {Decimal::from_u64(1), Decimal::from_u64(std::uint64_t{1} << 50)}, 2, 0},
      {"a close beyond 64 bits",
       {Decimal::from_u64(1), *Decimal::from_parts(static_cast<unsigned __int128>(1) << 70, 0, false)},
       2,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(windows_taken(c.closes, c.period), c.taken);
    EXPECT_EQ(text_of(bollinger_bands(c.closes, c.period, dec("2"))),
              text_of(loop_bands(c.closes, c.period, dec("2"))));
  }
}

TEST(ExactSquares, AnOverflowLeftToTheLoopIsReportedAsBefore) {
  const std::vector<Decimal> closes = {Decimal{}, Decimal::from_u64(2 * kD + 2)};
  const auto bands = bollinger_bands(closes, 2, dec("2"));
  ASSERT_FALSE(bands.has_value());
  EXPECT_EQ(bands.error().text, "Addition overflowed");
  EXPECT_EQ(text_of(bands), text_of(loop_bands(closes, 2, dec("2"))));
}

// Random closes in cents around a level, with flat stretches, a few other scales and, in some series,
// a level that grows past what the running form holds part way through.
struct SeriesShape {
  std::uint32_t scale;
  std::int64_t level;
  std::int64_t step;
  bool grows;
};

std::vector<Decimal> random_series(std::mt19937_64& rng, std::size_t n, const SeriesShape& shape) {
  std::vector<Decimal> out;
  out.reserve(n);
  std::int64_t units = shape.level;
  __int128 growth = 1;
  for (std::size_t i = 0; i < n; ++i) {
    const auto roll = rng() % 100;
    if (roll < 20) {
      // Flat: the close repeats.
    } else if (roll < 25) {
      units = shape.level;  // back to the level: touches of earlier bands
    } else {
      units += static_cast<std::int64_t>(rng() % (2 * shape.step + 1)) - shape.step;
    }
    if (shape.grows && i > n / 2 && growth < (__int128{1} << 70)) growth *= 2;
    const __int128 value = static_cast<__int128>(units) * growth;
    const bool negative = value < 0;
    const auto magnitude = static_cast<unsigned __int128>(negative ? -value : value);
    // A close now and then one digit finer than the rest (2.5 among 2.50-style closes).
    const std::uint32_t scale = (rng() % 50 == 0 && shape.scale < 28) ? shape.scale + 1 : shape.scale;
    const auto finer = scale == shape.scale ? magnitude : magnitude * 10;
    out.push_back(*Decimal::from_parts(finer, scale, negative));
  }
  return out;
}

TEST(ExactSquares, RandomSeriesGiveTheLoopsBandsAndErrors) {
  std::mt19937_64 rng{20261216};
  const std::vector<SeriesShape> shapes = {{2, 250000, 2000, false},
                                           {0, 100, 3, false},
                                           {2, 1000, 1, false},
                                           {4, 10, 5, false},
                                           {3, -5000, 40, false},
                                           {2, 250000, 2000, true},
                                           {1, 1ll << 40, 1000, false},
                                           {6, 123456789, 9999, false},
                                           {2, 0, 1, false},
                                           {8, 1ll << 45, 1ll << 30, false}};
  const std::vector<std::uint32_t> periods = {1, 2, 3, 4, 5, 7, 10, 20, 25, 50};
  const std::vector<Decimal> multipliers = decs({"2", "1.5", "0.5", "3.25"});
  std::size_t bars = 0, windows = 0, failed = 0;
  std::int64_t taken = 0;
  int series = 0;
  while (bars < 220000) {
    const SeriesShape& shape = shapes[series % shapes.size()];
    const std::uint32_t period = periods[rng() % periods.size()];
    const Decimal multiplier = multipliers[rng() % multipliers.size()];
    const std::vector<Decimal> closes = random_series(rng, 200 + rng() % 400, shape);
    SCOPED_TRACE("series " + std::to_string(series) + " period " + std::to_string(period));
    const auto bands = bollinger_bands(closes, period, multiplier);
    ASSERT_EQ(text_of(bands), text_of(loop_bands(closes, period, multiplier)));
    taken += windows_taken(closes, period);
    windows += closes.size() + 1 - period;
    failed += bands.has_value() ? 0 : 1;
    bars += closes.size();
    ++series;
  }
  // Both ways of summing, and runs that fail, must really occur.
  EXPECT_GT(taken, static_cast<std::int64_t>(windows / 2)) << "of " << windows << ", failed " << failed;
  EXPECT_LT(taken, static_cast<std::int64_t>(windows * 9 / 10)) << "of " << windows;
  EXPECT_GT(failed, 10u);
}

// The BollingerBands rule on the loop's bands.
std::vector<Signal> loop_signals(const std::vector<Decimal>& closes, std::uint32_t period, Decimal multiplier) {
  std::vector<Signal> out(closes.size(), Signal::Hold);
  const auto b = loop_bands(closes, period, multiplier);
  if (!b) return {};
  for (std::size_t i = 1; i < closes.size(); ++i) {
    const auto &u0 = b->upper[i - 1], &u1 = b->upper[i], &d0 = b->lower[i - 1], &d1 = b->lower[i];
    if (!u0 || !u1 || !d0 || !d1) continue;
    out[i] = bollinger_bands_rule(ExactKit{}, closes[i - 1] <=> *d0, closes[i] <=> *d1, closes[i - 1] <=> *u0,
                                  closes[i] <=> *u1);
  }
  return out;
}

TEST(ExactSquares, RandomSeriesGiveTheLoopsSignals) {
  std::mt19937_64 rng{7};
  std::size_t bars = 0, touches = 0;
  int series = 0;
  while (bars < 210000) {
    // Small steps around a level the series keeps returning to: flat windows and closes exactly on a band.
    const SeriesShape shape{static_cast<std::uint32_t>(rng() % 3), 100, 1 + static_cast<std::int64_t>(rng() % 3),
                            false};
    const std::uint32_t period = 2 + static_cast<std::uint32_t>(rng() % 6);
    const Decimal multiplier = rng() % 2 == 0 ? dec("1") : dec("2");
    const std::vector<Decimal> closes = random_series(rng, 500, shape);
    std::vector<DailyPrice> prices(closes.size());
    for (std::size_t i = 0; i < closes.size(); ++i) {
      prices[i].close = prices[i].open = prices[i].high = prices[i].low = closes[i];
      prices[i].date = Date::from_ymd(2000, 1, 3);
      prices[i].date.days += std::chrono::days(static_cast<int>(i));
    }
    const auto expected = loop_signals(closes, period, multiplier);
    const auto signals = generate_signals(prices, BollingerBandsParams{period, multiplier});
    ASSERT_TRUE(signals.has_value());
    ASSERT_EQ(*signals, expected) << "series " << series;
    const auto b = loop_bands(closes, period, multiplier);
    for (std::size_t i = 0; i < closes.size(); ++i) {
      if (b->lower[i] && (closes[i] == *b->lower[i] || closes[i] == *b->upper[i])) ++touches;
    }
    bars += closes.size();
    ++series;
  }
  // The series must really put closes on the bands, or the comparison proves little about ties.
  EXPECT_GT(touches, 10000u);
}

}  // namespace
}  // namespace kelvatro
