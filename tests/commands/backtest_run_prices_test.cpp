// A run's bars: adjusted rows when they cover every raw day of the period (labelled by the file's
// adjusted closes or by every corporate action of the instrument), raw rows otherwise, with the reason
// when an adjusted series was there but did not cover the period, inclusive period bounds, and no
// fallback when the adjusted read fails; and the warm-up advice with its exact Japanese text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backtest_run_fixture.h"
#include "commands/backtest/run_prices.h"

namespace kelvatro {
namespace {

using testing::add_action;
using testing::add_instrument;
using testing::add_raw_days;
using testing::add_source;
using testing::day;
using testing::set_adjusted_days;

class LoadBacktestPrices : public testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    instrument = add_instrument(db, "7203");
    source = add_source(db);
  }

  // "method: first..last (n)" with the first bar's id, or the error text.
  std::string load(std::string_view from, std::string_view to) {
    auto loaded = load_backtest_prices(db, instrument, day(from), day(to));
    if (!loaded) return "error: " + loaded.error().text;
    std::string out = std::string(adjustment_method_text(loaded->adjustment_method)) + ": ";
    if (loaded->bars.empty()) return out + "no bars";
    out += format_date(loaded->bars.front().date) + ".." + format_date(loaded->bars.back().date) + " (" +
           std::to_string(loaded->bars.size()) + ") first id " + std::to_string(loaded->bars.front().id) + " close " +
           to_string(loaded->bars.front().close);
    if (loaded->price_warning) out += " (" + *loaded->price_warning + ")";
    return out;
  }

  std::int64_t instrument = 0;
  std::int64_t source = 0;
};

TEST_F(LoadBacktestPrices, AdjustedWhenThePeriodHasAnyRawOtherwise) {
  add_raw_days(db, instrument, source, "2024-01-01", {"10.0", "11.0", "12.0", "13.0", "14.0"});
  EXPECT_EQ(load("2024-01-02", "2024-01-04"), "none: 2024-01-02..2024-01-04 (3) first id 2 close 11.0");
  EXPECT_EQ(load("2024-02-01", "2024-02-28"), "none: no bars");

  // Adjusted days only before the period: the raw rows inside it are used.
  set_adjusted_days(db, instrument, "2023-12-01", {"5.5", "6.5"});
  EXPECT_EQ(load("2024-01-02", "2024-01-04"), "none: 2024-01-02..2024-01-04 (3) first id 2 close 11.0");

  // Adjusted days for only part of the period's raw days: the raw rows, with the reason.
  set_adjusted_days(db, instrument, "2024-01-04", {"6.50", "7.00"});
  EXPECT_EQ(load("2024-01-01", "2024-01-05"),
            "none: 2024-01-01..2024-01-05 (5) first id 1 close 10.0 (The adjusted prices cover 2 of the 5 trading "
            "days of the period; the run used unadjusted prices)");
  // A period they cover whole reads them.
  EXPECT_EQ(load("2024-01-04", "2024-01-05"), "none: 2024-01-04..2024-01-05 (2) first id -1 close 6.50");
}

// Which series a period of raw days 2024-01-01..05 reads when some days carry a file's adjusted close.
TEST_F(LoadBacktestPrices, AFileAdjustedSeriesIsReadOnlyWhereItCoversThePeriodWhole) {
  add_raw_days(db, instrument, source, "2024-01-01", {"10.0", "11.0", "12.0", "13.0", "14.0"});
  set_adjusted_days(db, instrument, "2024-01-01", {"5.0", "5.5", "6.0", "6.5", "7.0"});
  exec(
      "INSERT INTO file_adjusted_closes (instrument_id, date, adj_close) SELECT instrument_id, date, adj_close "
      "FROM daily_prices_adjusted WHERE date >= '2024-01-03'");
  struct Case {
    const char* from;
    const char* to;
    bool with_action;
    std::string expected;
  };
  const Case cases[] = {
      {"2024-01-03", "2024-01-05", false, "file_adjusted: 2024-01-03..2024-01-05 (3) first id -1 close 6.0"},
      {"2024-01-03", "2024-01-05", true, "file_adjusted_and_actions: 2024-01-03..2024-01-05 (3) first id -1 close 6.0"},
      {"2024-01-01", "2024-01-05", false,
       "none: 2024-01-01..2024-01-05 (5) first id 1 close 10.0 (The file's adjusted closes cover 3 of the 5 "
       "trading days of the period; the run used unadjusted prices)"},
      {"2024-01-01", "2024-01-02", true, "split_only: 2024-01-01..2024-01-02 (2) first id -1 close 5.0"},
  };
  for (const Case& c : cases) {
    exec("DELETE FROM corporate_actions");
    if (c.with_action) add_action(db, instrument, CorporateActionType::Split, "2024-01-02");
    EXPECT_EQ(load(c.from, c.to), c.expected) << c.from << " " << c.with_action;
  }
}

TEST_F(LoadBacktestPrices, BoundsAreInclusive) {
  add_raw_days(db, instrument, source, "2024-03-01", {"1", "2", "3"});
  EXPECT_EQ(load("2024-03-01", "2024-03-03"), "none: 2024-03-01..2024-03-03 (3) first id 1 close 1");
  set_adjusted_days(db, instrument, "2024-03-01", {"1", "2", "3"});
  EXPECT_EQ(load("2024-03-01", "2024-03-03"), "none: 2024-03-01..2024-03-03 (3) first id -1 close 1");
  EXPECT_EQ(load("2024-03-02", "2024-03-02"), "none: 2024-03-02..2024-03-02 (1) first id -1 close 2");
}

TEST_F(LoadBacktestPrices, AdjustedBarsCarryNoRawIdentity) {
  set_adjusted_days(db, instrument, "2024-03-01", {"1.25"});
  auto loaded = load_backtest_prices(db, instrument, day("2024-03-01"), day("2024-03-01"));
  ASSERT_TRUE(loaded.has_value());
  ASSERT_EQ(loaded->bars.size(), 1u);
  const DailyPrice& bar = loaded->bars.front();
  EXPECT_EQ(bar.id, -1);
  EXPECT_EQ(bar.instrument_id, instrument);
  EXPECT_EQ(bar.source_id, 0);
  EXPECT_EQ(bar.imported_at, DateTime{});
  EXPECT_EQ(bar.volume, 2000);
}

TEST_F(LoadBacktestPrices, MethodFromEveryActionOfTheInstrument) {
  set_adjusted_days(db, instrument, "2024-03-01", {"1", "2", "3"});
  struct Case {
    std::vector<std::pair<CorporateActionType, const char*>> actions;
    const char* method;
  };
  const Case cases[] = {
      {{}, "none"},
      {{{CorporateActionType::Dividend, "2024-03-02"}}, "dividend_only"},
      {{{CorporateActionType::Split, "2024-03-02"}}, "split_only"},
      // Dated after the period, the split still names the series.
      {{{CorporateActionType::Split, "2025-06-01"}}, "split_only"},
      {{{CorporateActionType::ReverseSplit, "2020-01-01"}, {CorporateActionType::Dividend, "2024-03-02"}},
       "split_and_dividend"},
  };
  for (const Case& c : cases) {
    exec("DELETE FROM corporate_actions");
    for (const auto& [type, date] : c.actions) add_action(db, instrument, type, date);
    EXPECT_EQ(load("2024-03-01", "2024-03-03"),
              std::string(c.method) + ": 2024-03-01..2024-03-03 (3) first id -1 close 1")
        << c.method;
  }
  // The raw path reads no action: it is always "none".
  exec("DELETE FROM daily_prices_adjusted");
  add_raw_days(db, instrument, source, "2024-03-01", {"1"});
  EXPECT_EQ(load("2024-03-01", "2024-03-03"), "none: 2024-03-01..2024-03-01 (1) first id 1 close 1");
}

TEST_F(LoadBacktestPrices, AStoredValueThatDoesNotReadFailsTheLoad) {
  add_raw_days(db, instrument, source, "2024-03-01", {"1", "2"});
  set_adjusted_days(db, instrument, "2024-03-01", {"1", "2"});
  exec("UPDATE daily_prices_adjusted SET adj_close = 'abc' WHERE date = '2024-03-02'");
  // No fallback to the raw rows: the adjusted read's failure is the answer.
  EXPECT_EQ(load("2024-03-01", "2024-03-02").substr(0, 7), "error: ");
  EXPECT_EQ(load("2024-03-01", "2024-03-01"), "none: 2024-03-01..2024-03-01 (1) first id -1 close 1");
}

std::string warning_of(std::vector<StrategyParams> strategies, std::size_t bars) {
  return build_warmup_warning(strategies, bars).value_or("<none>");
}

TEST(BuildWarmupWarning, SentenceAndHints) {
  const std::string sentence =
      "EMAベース指標のウォームアップが不足しています。シグナルの精度が低下する可能性があります。";
  const RsiReversalParams rsi{14, {}, {}};
  const MacdParams macd{12, 26, 9};
  struct Case {
    std::vector<StrategyParams> strategies;
    std::size_t bars;
    std::string expected;
  };
  const Case cases[] = {
      {{rsi}, 30, sentence + "RSI(14): 42本推奨（現在30本）"},
      {{rsi}, 41, sentence + "RSI(14): 42本推奨（現在41本）"},
      {{rsi}, 42, "<none>"},
      {{macd}, 60, sentence + "MACD(slow=26): 87本推奨（現在60本）"},
      {{macd}, 87, "<none>"},
      {{rsi, macd}, 40, sentence + "RSI(14): 42本推奨（現在40本）, MACD(slow=26): 87本推奨（現在40本）"},
      // Only the strategies still short of their own count give a hint.
      {{rsi, macd}, 50, sentence + "MACD(slow=26): 87本推奨（現在50本）"},
      {{MovingAverageCrossParams{5, 25}}, 26, "<none>"},
      {{MovingAverageCrossParams{5, 25}}, 10, "<none>"},
      {{MovingAverageCrossParams{5, 100}, rsi}, 50, "<none>"},
      {{}, 0, "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(warning_of(c.strategies, c.bars), c.expected) << c.bars;
}

}  // namespace
}  // namespace kelvatro
