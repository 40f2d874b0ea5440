// The metrics step on small equity curves and trade lists: the worked figures (Sharpe 4.58257569495584,
// growth rate 0.1000718113835106), texts that keep their scale, drawdown measured only under a positive
// peak, the 9999 profit factor, and the zero that every guarded division gives.
#include "engine/metrics.h"

#include <gtest/gtest.h>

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

TEST(MaxDrawdown, DeepestFallFromAPositivePeak) {
  const CurveCase cases[] = {
      {curve({"100", "110", "99", "108.9"}), "0.1"},
      {curve({"100", "101", "102"}), "0"},
      {curve({"100", "50", "200", "150"}), "0.5"},      // the earlier, deeper fall wins
      {curve({"100", "90.00", "90"}), "0.10"},          // equal later value keeps the first text
      {curve({"-10", "-20", "5", "4"}), "0.2"},         // nothing measured while the peak is negative
      {curve({"0", "-5", "0", "10", "5"}), "0.5"},      // nor while it is zero
      {curve({"-10", "-20", "-30"}), "0"},
      {curve({"100", "110", "55", "60", "50"}), "0.5454545454545454545454545455"},
  };
  for (const auto& c : cases) {
    auto drawdown = max_drawdown(c.equity);
    ASSERT_TRUE(drawdown.has_value());
    EXPECT_EQ(text(*drawdown), c.expected) << c.equity.size();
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
  for (const Decimal* figure : {&output->total_return, &output->cagr, &output->max_drawdown, &output->win_rate,
                                &output->sharpe_ratio, &output->profit_factor, &output->avg_profit,
                                &output->avg_loss}) {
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
