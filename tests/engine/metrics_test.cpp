// The metrics step on small equity curves and trade lists: the worked figures (Sharpe 4.58257569495584,
// growth rate 0.1000718113835106), texts that keep their scale, drawdown measured only under a positive
// peak, the 9999 profit factor, and the zero that every guarded division gives.
#include "engine/metrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "account_fixture.h"

namespace kelvatro {
namespace {

using testing::dec;
using testing::text;

std::vector<Decimal> curve(std::initializer_list<const char*> values) {
  std::vector<Decimal> out;
  for (const char* v : values) out.push_back(dec(v));
  return out;
}

std::vector<Trade> trades_with_profits(std::initializer_list<const char*> profits) {
  std::vector<Trade> out;
  for (const char* p : profits) {
    Trade t;
    t.net_profit = dec(p);
    out.push_back(t);
  }
  return out;
}

struct CurveCase {
  std::vector<Decimal> equity;
  const char* expected;
};

TEST(SharpeRatio, MeanOverSampleDeviationAnnualised) {
  const CurveCase cases[] = {
      {curve({"100", "110", "99", "108.9"}), "4.58257569495584"},
      {curve({"100", "110", "121"}), "0"},  // equal returns: no deviation
      {curve({"100", "110"}), "0"},         // fewer than three values
      {curve({"100"}), "0"},
      {curve({"0", "0", "10", "20"}), "9.16515138991168"},  // returns 0, 0, 1: sqrt(84)
      {curve({"100", "100", "100"}), "0"},
  };
  for (const auto& c : cases) {
    auto sharpe = sharpe_ratio(c.equity);
    ASSERT_TRUE(sharpe.has_value());
    EXPECT_EQ(text(*sharpe), c.expected) << c.equity.size();
  }
}

// The Sharpe ratio with every return from the exact quotient: what sharpe_ratio must give although most
// of its returns skip the quotient's last digits.
Decimal sharpe_by_exact_division(const std::vector<Decimal>& equity) {
  const std::size_t n = equity.size();
  if (n < 3) return Decimal{};
  std::vector<double> returns(n - 1, 0.0);
  for (std::size_t i = 1; i < n; ++i) {
    if (equity[i - 1].is_zero()) continue;
    returns[i - 1] = decimal_to_double(*checked_div(*checked_sub(equity[i], equity[i - 1]), equity[i - 1]));
  }
  double sum = 0.0;
  for (double r : returns) sum += r;
  const double mean = sum / static_cast<double>(n - 1);
  double squares = 0.0;
  for (double r : returns) squares += (r - mean) * (r - mean);
  const double deviation = std::sqrt(squares / static_cast<double>(n - 2));
  if (deviation < 1e-15) return Decimal{};
  return decimal_from_double(mean / deviation * 15.874507866387544).value_or(Decimal{});
}

// The same digits at the same scale with the same sign.
void expect_same_digits(const Decimal& actual, const Decimal& expected, const std::string& what) {
  EXPECT_TRUE(actual.mantissa() == expected.mantissa() && actual.scale() == expected.scale() &&
              actual.is_negative() == expected.is_negative())
      << what << ": " << text(actual) << " against " << text(expected);
}

void expect_sharpe_by_exact_division(const std::vector<Decimal>& equity, const std::string& what) {
  auto sharpe = sharpe_ratio(equity);
  ASSERT_TRUE(sharpe.has_value()) << what;
  expect_same_digits(*sharpe, sharpe_by_exact_division(equity), what);
}

// 250 runs of 1,000 bars: equities of 10^4 to 10^9 at scales 0 to 6, moving up to 4% a bar in changes
// that often end in zeros, with flat stretches, as a run's curve does.
TEST(SharpeRatio, RandomCurvesGiveTheExactDivisionsRatio) {
  std::mt19937_64 rng{1217};
  for (int run = 0; run < 250; ++run) {
    const uint32_t scale = static_cast<uint32_t>(rng() % 7);
    int64_t value = static_cast<int64_t>((10'000 + rng() % 999'990'000) * static_cast<uint64_t>(std::pow(10, scale)));
    std::vector<Decimal> equity;
    for (int bar = 0; bar < 1000; ++bar) {
      if (rng() % 4 != 0) {
        int64_t change = static_cast<int64_t>(rng() % static_cast<uint64_t>(value / 25 + 1)) - value / 50;
        if (rng() % 2 == 0) change = change / 1000 * 1000;
        value += change;
      }
      equity.push_back(*Decimal::from_parts(static_cast<uint64_t>(value), scale, false));
    }
    expect_sharpe_by_exact_division(equity, "run " + std::to_string(run));
  }
}

// Curves whose mantissas pass 2^64 and come back, so that returns leave the shortcut and the exact
// division's 64-bit path mid-series and return to them; exact quotients and zero values among them.
TEST(SharpeRatio, CurvesCrossing64BitMantissasGiveTheExactDivisionsRatio) {
  struct Start {
    unsigned __int128 mantissa;
    uint32_t scale;
  };
  const Start starts[] = {{100000012345, 5}, {700000000, 0}, {123456789012345678, 10}, {5000000000, 10}};
  for (const Start& start : starts) {
    // 40 bars up 93%, 40 down 49%, 40 up again, at one scale.
    std::vector<Decimal> equity;
    unsigned __int128 m = start.mantissa;
    for (int bar = 0; bar < 120; ++bar) {
      equity.push_back(*Decimal::from_parts(m, start.scale, false));
      m = (bar / 40) % 2 == 0 ? m * 193 / 100 + 7 : m * 51 / 100 + 3;
    }
    const std::string what = std::to_string(static_cast<uint64_t>(start.mantissa));
    ASSERT_GT(std::ranges::max(equity).mantissa() >> 64, 0u) << what;
    ASSERT_EQ(equity[80].mantissa() >> 64, 0u) << what;
    expect_sharpe_by_exact_division(equity, what);
  }
  expect_sharpe_by_exact_division(curve({"100", "110", "99", "0", "5", "5.5", "4.4", "4.4"}), "exact steps");
  expect_sharpe_by_exact_division(curve({"100", "-50", "25.5", "-10.25", "30", "30.0", "29.99"}), "signs and scales");
}

// Curves of 28-digit values, as a run on adjusted prices makes them: each value a product rounded to 96
// bits, so its scale moves by a digit wherever it passes a power of ten or its mantissa 2^96, with whole
// amounts (cash between trades) among them, scales as far as 28 digits apart, and changes large enough
// to leave 96 bits at the common scale.
TEST(SharpeRatio, CurvesOfMovingScalesGiveTheExactDivisionsRatio) {
  std::mt19937_64 rng{2812};
  int near_scales = 0, far_scales = 0;
  for (int run = 0; run < 60; ++run) {
    Decimal value = dec(run % 2 == 0 ? "950000" : "7.9");
    std::vector<Decimal> equity;
    for (int bar = 0; bar < 400; ++bar) {
      const uint64_t roll = rng() % 16;
      if (roll == 0) {
        value = Decimal::from_i64(static_cast<int64_t>(*floor_to_i64(value)) + 1);  // a whole amount
      } else if (roll == 1) {
        value = *checked_mul(value, dec(rng() % 2 == 0 ? "3" : "0.3"));  // a change of two thirds or more
      } else if (roll != 2) {
        // A factor of 28 digits within 5 % of one.
        const uint64_t low = rng() % 10'000'000'000'000'000'000ull;
        const unsigned __int128 factor =
            (static_cast<unsigned __int128>(950'000'000ull + rng() % 100'000'000ull) * 10'000'000'000'000'000'000ull) +
            low;
        value = *checked_mul(value, *Decimal::from_parts(factor, 28, false));
      }
      if (!equity.empty() && equity.back().scale() != value.scale()) {
        const uint32_t apart = equity.back().scale() > value.scale() ? equity.back().scale() - value.scale()
                                                                     : value.scale() - equity.back().scale();
        (apart <= 9 ? near_scales : far_scales) += 1;
      }
      equity.push_back(value);
    }
    expect_sharpe_by_exact_division(equity, "run " + std::to_string(run));
  }
  EXPECT_GT(near_scales, 500);
  EXPECT_GT(far_scales, 100);
}

// The returns live in a buffer kept between calls: a curve after a longer one, whose unchanged values and
// zero values give returns of 0.0 where the longer one had moves, gives its own ratio.
TEST(SharpeRatio, ACurveAfterALongerOneGivesItsOwnRatio) {
  std::vector<Decimal> moving;
  for (int bar = 0; bar < 300; ++bar) moving.push_back(Decimal::from_i64(1000 + (bar % 7) * 13 - (bar % 3) * 29));
  const std::vector<Decimal> curves[] = {
      curve({"0", "0", "10", "20", "20", "0", "0", "5"}),
      curve({"100", "100", "100", "100", "101", "101"}),
      curve({"100", "0", "0", "100", "100", "250"}),
  };
  for (const auto& later : curves) {
    ASSERT_TRUE(sharpe_ratio(moving).has_value());
    expect_sharpe_by_exact_division(later, text(later.back()) + " after 300 moves");
  }
}

TEST(MaxDrawdown, DeepestFallFromAPositivePeak) {
  const CurveCase cases[] = {
      {curve({"100", "110", "99", "108.9"}), "0.1"},
      {curve({"100", "101", "102"}), "0"},
      {curve({"100", "50", "200", "150"}), "0.5"},  // the earlier, deeper fall wins
      {curve({"100", "90.00", "90"}), "0.10"},      // equal later value keeps the first text
      {curve({"-10", "-20", "5", "4"}), "0.2"},     // nothing measured while the peak is negative
      {curve({"0", "-5", "0", "10", "5"}), "0.5"},  // nor while it is zero
      {curve({"-10", "-20", "-30"}), "0"},
      {curve({"100", "110", "55", "60", "50"}), "0.5454545454545454545454545455"},
  };
  for (const auto& c : cases) {
    auto drawdown = max_drawdown(c.equity);
    ASSERT_TRUE(drawdown.has_value());
    EXPECT_EQ(text(*drawdown), c.expected) << c.equity.size();
  }
}

// The drawdown bar by bar under a positive peak, in decimal comparisons: what max_drawdown must give
// although it compares most curves' mantissas in registers and divides only at new lows.
Decimal drawdown_bar_by_bar(const std::vector<Decimal>& equity) {
  Decimal peak = equity.front(), maximum;
  for (const Decimal& value : equity) {
    if (value > peak) peak = value;
    if (peak <= Decimal{}) continue;
    const Decimal drawdown = *checked_div(*checked_sub(peak, value), peak);
    if (drawdown > maximum) maximum = drawdown;
  }
  return maximum;
}

void expect_drawdown_bar_by_bar(const std::vector<Decimal>& equity, const std::string& what) {
  auto drawdown = max_drawdown(equity);
  ASSERT_TRUE(drawdown.has_value()) << what;
  expect_same_digits(*drawdown, drawdown_bar_by_bar(equity), what);
}

// Where the comparisons in registers must hand over to the decimal ones, or change their scale.
TEST(MaxDrawdown, CurvesLeavingOneScaleOr64BitsGiveTheBarByBarResult) {
  const std::vector<Decimal> curves[] = {
      curve({"100", "90.5", "120.25", "80.125", "130", "60"}),       // the scale rises twice
      curve({"100.00", "90", "95.5", "70", "101", "50.000"}),        // coarser values lifted
      curve({"100", "50", "-20", "200", "150", "-5", "300", "10"}),  // a negative value mid-series
      curve({"100", "80", "18446744073709551616", "9", "1"}),        // a 65-bit value mid-series
      curve({"1844674407370955161", "1000", "2000.5", "10.1"}),      // the scale cannot rise
      curve({"5", "4", "0.00000000000000000001", "6", "3"}),         // 20 digits finer
      curve({"0", "0", "5", "4", "4.00", "3.999"}),                  // from a zero peak
      curve({"-3", "-1", "2", "1"}),                                 // a negative start
      curve({"7", "7.0", "6.50", "6.5", "8", "4"}),                  // equal values at other scales
      curve({"10", "10.00", "0.00"}),                                // the first of equal peaks: 1.00
      curve({"10.0", "10", "0.00"}),                                 // 1.0
      curve({"10", "10.0", "5", "-1", "0.00"}),                      // and after the hand-over
      curve({"10", "10.0", "18446744073709551616", "1", "0.000"}),   // a 65-bit peak
  };
  for (const auto& equity : curves) expect_drawdown_bar_by_bar(equity, text(equity[1]));
}

// 250 runs of 1,000 bars at mixed scales (one for the most part, as a run's curve is once it has traded),
// with falls deep and shallow.
TEST(MaxDrawdown, RandomCurvesGiveTheBarByBarResult) {
  std::mt19937_64 rng{4711};
  for (int run = 0; run < 250; ++run) {
    std::vector<Decimal> equity;
    int64_t value = static_cast<int64_t>(1'000'000 + rng() % 1'000'000'000);
    const uint32_t scale = static_cast<uint32_t>(rng() % 7);
    for (int bar = 0; bar < 1000; ++bar) {
      value += static_cast<int64_t>(rng() % 2'000'001) - 1'000'000;
      if (value < 1) value = 1 + static_cast<int64_t>(rng() % 1000);
      const uint32_t at = rng() % 20 == 0 ? static_cast<uint32_t>(rng() % 9) : scale;
      equity.push_back(*Decimal::from_parts(static_cast<uint64_t>(value) * 1000, at, false));
    }
    expect_drawdown_bar_by_bar(equity, "run " + std::to_string(run));
  }
}

// Curves as a run on adjusted prices makes them: whole cash at scale 0 until the first fill, then cash of
// 28 digits (a 96-bit mantissa at scale 20 or so) plus whole shares at six-digit closes, flat between
// trades, the scale now and then one digit coarser where a sum needs it.
std::vector<Decimal> adjusted_run_curve(std::mt19937_64& rng) {
  std::vector<Decimal> equity(20 + rng() % 50, dec("10000000"));
  const auto wide = [&](uint32_t bits) { return ((unsigned __int128){rng()} << 64 | rng()) >> (128 - bits); };
  int64_t close = 100'000'000 + static_cast<int64_t>(rng() % 100'000'000);
  while (equity.size() < 1500) {
    const Decimal cash = *Decimal::from_parts(wide(90 + static_cast<uint32_t>(rng() % 7)), 20 + rng() % 3, false);
    const int64_t shares = static_cast<int64_t>(rng() % 70'000);
    for (int bar = 0, bars = 5 + static_cast<int>(rng() % 60); bar < bars; ++bar) {
      close = std::max<int64_t>(1'000'000, close + static_cast<int64_t>(rng() % 4'000'001) - 2'000'000);
      const Decimal held = *checked_mul(Decimal::from_i64(shares), *Decimal::from_parts(close, 6, false));
      equity.push_back(*checked_add(cash, held));
    }
    for (int bar = 0, bars = static_cast<int>(rng() % 30); bar < bars; ++bar) equity.push_back(cash);
  }
  return equity;
}

TEST(SharpeRatioAndMaxDrawdown, AdjustedRunCurvesGiveTheExactResults) {
  std::mt19937_64 rng{3528};
  for (int run = 0; run < 60; ++run) {
    const std::vector<Decimal> equity = adjusted_run_curve(rng);
    expect_sharpe_by_exact_division(equity, "run " + std::to_string(run));
    expect_drawdown_bar_by_bar(equity, "run " + std::to_string(run));
  }
}

struct GrowthCase {
  const char* initial;
  const char* final_equity;
  Date first;
  Date last;
  const char* total;
  const char* cagr;
};

TEST(TotalReturnAndGrowthRate, FractionsWithTheirScaleAndGuardedZeros) {
  const Date jan1_2023 = Date::from_ymd(2023, 1, 1);
  const Date jan1_2024 = Date::from_ymd(2024, 1, 1);
  const GrowthCase cases[] = {
      {"1000000", "1100000", jan1_2023, jan1_2024, "0.1", "0.1000718113835106"},
      {"1000000", "1100000.000", jan1_2023, jan1_2024, "0.100", "0.1000718113835106"},
      {"1000000", "0", jan1_2023, jan1_2024, "-1", "0"},
      {"1000000", "-5", jan1_2023, jan1_2024, "-1.000005", "0"},
      {"0", "1100000", jan1_2023, jan1_2024, "0", "0"},
      {"1000000", "1100000", jan1_2024, jan1_2024, "0.1", "0"},  // no day between the bars
  };
  for (const auto& c : cases) {
    auto total = total_return(dec(c.initial), dec(c.final_equity));
    auto cagr = compound_annual_growth_rate(dec(c.initial), dec(c.final_equity), c.first, c.last);
    ASSERT_TRUE(total.has_value() && cagr.has_value());
    EXPECT_EQ(text(*total), c.total) << c.initial << " -> " << c.final_equity;
    EXPECT_EQ(text(*cagr), c.cagr) << c.initial << " -> " << c.final_equity;
  }
}

struct TradeCase {
  std::vector<Trade> trades;
  std::int32_t count;
  const char* win_rate;
  const char* profit_factor;
  const char* avg_profit;
  const char* avg_loss;
};

TEST(TradeFigures, CountsSumsAndTheNoLossSentinel) {
  const TradeCase cases[] = {
      {trades_with_profits({"300", "-100", "200", "0"}), 4, "0.5", "5", "250", "-100"},
      {trades_with_profits({"300", "200"}), 2, "1", "9999", "250", "0"},
      {trades_with_profits({"10", "20", "-5"}), 3, "0.6666666666666666666666666667", "6", "15", "-5"},
      {trades_with_profits({"0", "0"}), 2, "0", "0", "0", "0"},
      {trades_with_profits({"-1.50", "-2.50"}), 2, "0", "0", "0", "-2.00"},
      {{}, 0, "0", "0", "0", "0"},
  };
  for (const auto& c : cases) {
    auto figures = trade_figures(c.trades);
    ASSERT_TRUE(figures.has_value());
    EXPECT_EQ(figures->trade_count, c.count);
    EXPECT_EQ(text(figures->win_rate), c.win_rate) << c.count;
    EXPECT_EQ(text(figures->profit_factor), c.profit_factor) << c.count;
    EXPECT_EQ(text(figures->avg_profit), c.avg_profit) << c.count;
    EXPECT_EQ(text(figures->avg_loss), c.avg_loss) << c.count;
  }
}

TEST(ComputeMetrics, ASingleBarGivesZerosAndKeepsTheInputs) {
  auto output = compute_metrics(curve({"1000000"}), {}, dec("1000000"), Date::from_ymd(2024, 1, 4),
                                Date::from_ymd(2024, 1, 4), 9);
  ASSERT_TRUE(output.has_value());
  for (const Decimal* figure :
       {&output->total_return, &output->cagr, &output->max_drawdown, &output->win_rate, &output->sharpe_ratio,
        &output->profit_factor, &output->avg_profit, &output->avg_loss}) {
    EXPECT_EQ(text(*figure), "0");
  }
  EXPECT_EQ(output->equity_curve.size(), 1u);
  EXPECT_EQ(output->backtest_id, 9);
  EXPECT_EQ(output->trade_count, 0);
  EXPECT_EQ(output->benchmark_return, std::nullopt);
  EXPECT_EQ(output->excess_return, std::nullopt);
}

TEST(ComputeMetrics, OverflowingProfitSumsFailTheStep) {
  auto output = compute_metrics(curve({"1", "1"}), trades_with_profits({"79228162514264337593543950335", "1"}),
                                dec("1"), Date::from_ymd(2024, 1, 4), Date::from_ymd(2024, 1, 5), 9);
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(engine_error_text(output.error()), "Calculation error: Addition overflowed");
}

}  // namespace
}  // namespace kelvatro
