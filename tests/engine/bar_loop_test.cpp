// The order loop of a run bar by bar: the checks before it, cancellation, protective exits (stop first,
// at the open on a gap, at the level on a touch, skipping the order steps of that bar), resting orders
// and their validity, new orders from the previous bar's signal, shorts that never reverse, pyramiding,
// the end-of-run close replacing the last equity value, and decimal overflow as an error.
#include "engine/signals.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/decimal_ops.h"
#include "engine/fills.h"

#include "account_fixture.h"

namespace kelvatro {
namespace {

using testing::bars_of;
using testing::day;
using testing::dec;
using testing::flat_bars;
using testing::plain_config;
using testing::signals_of;
using testing::text;

const CancelFlag kNeverCancelled = make_cancel_flag();

BacktestOutput run_ok(std::span<const DailyPrice> bars, std::string_view letters, const EngineConfig& config) {
  const auto signals = signals_of(letters);
  auto output = run_bar_loop(bars, signals, config, kNeverCancelled);
  EXPECT_TRUE(output.has_value()) << (output ? "" : engine_error_text(output.error()));
  return output ? std::move(*output) : BacktestOutput{};
}

std::vector<std::string> equity_texts(const BacktestOutput& output) {
  std::vector<std::string> out;
  for (const Decimal& value : output.equity_curve) out.push_back(text(value));
  return out;
}

// --- before the loop ---------------------------------------------------------------------------------

EngineConfig buy_and_hold_config() {
  EngineConfig config = plain_config();
  config.strategy_composition = {{BuyAndHoldParams{}}, CombiningMode::Unanimous};
  return config;
}

TEST(RunBacktestEngine, ChecksDatesThenCountThenStrategies) {
  auto repeated = flat_bars(3, "100");
  repeated[2].date = repeated[1].date;
  auto backwards = flat_bars(3, "100");
  backwards[0].date = day(10);
  EngineConfig no_strategy = plain_config();
  struct Case {
    const char* name;
    std::vector<DailyPrice> bars;
    EngineConfig config;
    const char* expected;
  } cases[] = {
      {"repeated date", repeated, buy_and_hold_config(), "Price data is not sorted by date ascending"},
      {"dates before strategies", backwards, no_strategy, "Price data is not sorted by date ascending"},
      {"no bars", {}, buy_and_hold_config(), "Insufficient data: need 1 bars, got 0"},
      {"no strategy", flat_bars(3, "100"), no_strategy, "Invalid parameter: At least one strategy is required"},
  };
  for (const auto& c : cases) {
    auto output = run_backtest_engine(c.bars, c.config, kNeverCancelled);
    ASSERT_FALSE(output.has_value()) << c.name;
    EXPECT_EQ(engine_error_text(output.error()), c.expected) << c.name;
  }
}

TEST(RunBacktestEngine, ASetFlagStopsTheRunAtBarZero) {
  const CancelFlag flag = make_cancel_flag();
  request_cancel(flag);
  auto output = run_backtest_engine(flat_bars(3, "100"), buy_and_hold_config(), flag);
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(output.error(), EngineError::cancelled());
}

TEST(RunBacktestEngine, ASingleBarOnlyRecordsTheInitialCash) {
  auto output = run_backtest_engine(flat_bars(1, "100"), buy_and_hold_config(), kNeverCancelled);
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(equity_texts(*output), std::vector<std::string>{"1000000"});
  EXPECT_TRUE(output->trades.empty());
  EXPECT_EQ(output->backtest_id, 7);
}

// The nine-lot case end to end: BuyAndHold signals on bar 0, the Market order fills at bar 1's open.
TEST(RunBacktestEngine, AllInBuysNineHundredSharesAndClosesAtTheEnd) {
  EngineConfig config = buy_and_hold_config();
  config.commission = {dec("0.001"), dec("0")};
  config.slippage = {dec("0.001")};
  config.lot_size = 100;
  auto output = run_backtest_engine(flat_bars(3, "1000"), config, kNeverCancelled);
  ASSERT_TRUE(output.has_value());
  ASSERT_EQ(output->trades.size(), 1u);
  const Trade& t = output->trades[0];
  EXPECT_EQ(t.quantity, 900);
  EXPECT_EQ(t.entry_date, day(1));
  EXPECT_EQ(t.exit_date, day(2));
  EXPECT_EQ(text(t.net_profit), "-3600.000");
  // Bar 2 would hold 98 200 + 900 x 1000; the close replaces it with the cash after the exit costs.
  EXPECT_EQ(equity_texts(*output), (std::vector<std::string>{"1000000", "998200.000", "996400.000"}));
  EXPECT_EQ(text(output->total_return), "-0.0036");
  EXPECT_EQ(output->trade_count, 1);
}

// A held long's equity on every bar is the cash plus the shares at the close, as checked_add and
// checked_mul give it, digit for digit and scale for scale: over closes at one scale and at others,
// closes beyond 64 bits, cash of 28 digits, and sums that reach 96 bits and must round.
TEST(RunBacktestEngine, AHeldLongIsWorthItsCashPlusItsSharesAtTheClose) {
  std::mt19937_64 rng{96};
  const auto wide = [&](std::uint32_t bits) {
    return (static_cast<unsigned __int128>(rng()) << 64 | rng()) >> (128 - bits);
  };
  int compared = 0;
  for (int series = 0; series < 300; ++series) {
    const int kind = series % 3;  // whole cash, 28-digit cash, cash near the mantissa's limit
    const unsigned __int128 top_bit = static_cast<unsigned __int128>(1) << 95;
    const Decimal cash = kind == 0   ? dec("10000000")
                         : kind == 1 ? *Decimal::from_parts(wide(93), 21, false)
                                     : *Decimal::from_parts(wide(96) | top_bit, 4, false);
    const std::uint32_t usual_scale = static_cast<std::uint32_t>(rng() % 7);
    std::vector<DailyPrice> bars(40);
    for (std::size_t i = 0; i < bars.size(); ++i) {
      const int pick = static_cast<int>(rng() % 10);
      const std::uint32_t scale = pick == 0 ? static_cast<std::uint32_t>(rng() % 9) : usual_scale;
      const unsigned __int128 mantissa = pick == 1 ? wide(70) : 1 + wide(20 + static_cast<std::uint32_t>(rng() % 20));
      bars[i].date = day(static_cast<int>(i));
      bars[i].close = *Decimal::from_parts(mantissa, scale, false);
      bars[i].open = bars[i].high = bars[i].low = bars[i].close;
    }
    EngineConfig config = plain_config();
    config.initial_cash = cash;
    config.commission = {dec("0.001"), dec("0")};
    config.slippage = {dec("0.0005")};
    config.position_sizing = {SizingType::FixedShares, static_cast<std::int64_t>(1 + rng() % 5000), std::nullopt};
    const std::string letters = "B" + std::string(bars.size() - 1, 'H');
    auto output = run_bar_loop(bars, signals_of(letters), config, kNeverCancelled);
    ASSERT_TRUE(output.has_value()) << engine_error_text(output.error());
    if (output->trades.empty()) continue;
    const std::int64_t q = output->trades[0].quantity;
    DecimalOps ops;
    const Decimal cost = compute_entry_cost(ops, q, bars[1].open, config.commission, config.slippage);
    const Decimal held_cash = ops.sub(cash, cost);
    ASSERT_FALSE(ops.failed());
    // Bar 1 fills; the last bar's value is the cash after the end-of-run close.
    for (std::size_t i = 1; i + 1 < bars.size(); ++i) {
      const auto expected = checked_add(held_cash, *checked_mul(Decimal::from_i64(q), bars[i].close));
      ASSERT_TRUE(expected.has_value());
      const Decimal& actual = output->equity_curve[i];
      ASSERT_TRUE(actual.mantissa() == expected->mantissa() && actual.scale() == expected->scale() &&
                  actual.is_negative() == expected->is_negative())
          << "series " << series << ", bar " << i << ": " << text(actual) << " against " << text(*expected);
      ++compared;
    }
  }
  EXPECT_GT(compared, 5000);
}

// Bars with no step to run (no signal from the bar before, no resting order, no protective level) take a
// shorter way to their equity; a protective level that no bar reaches send every held bar through the
// steps instead, and the curves, trades and figures must agree. Signal lists shorter than the bars, longs
// that end and start again, shorts, and closes whose scale or width the held terms do not take.
TEST(RunBacktestEngine, BarsWithoutStepsAreWorthWhatTheStepsGive) {
  const char* closes[] = {"100",    "101.5",   "99.25",  "99.25", "102",   "0.0301000000000000000000000001",
                          "103.75", "98.1234", "97",     "97",    "104.5", "12345678901234567890123.45",
                          "101",    "100.01",  "100.02", "99.99", "100.5", "101"};
  std::vector<DailyPrice> bars;
  for (const char* close : closes) {
    DailyPrice bar;
    bar.date = day(static_cast<int>(bars.size()));
    bar.open = bar.high = bar.low = bar.close = dec(close);
    bars.push_back(bar);
  }
  const char* letter_cases[] = {"B",          "HHB",           "BHHHHHSHHBHHHHHHH",       "BSBSBSBS",
                                "SHHHHBHHSB", "HHHHHHHBHHHHS", "BHHHHHHHHHHHHHHHHHHHHHHH"};
  for (const char* letters : letter_cases) {
    EngineConfig config = plain_config();
    config.commission = {dec("0.001"), dec("0")};
    config.slippage = {dec("0.0005")};
    config.position_sizing = {SizingType::FixedShares, 30, std::nullopt};
    config.allow_short = true;
    const BacktestOutput quiet = run_ok(bars, letters, config);
    config.stop_loss_pct = dec("0.9999999999");
    const BacktestOutput stepped = run_ok(bars, letters, config);
    EXPECT_EQ(equity_texts(quiet), equity_texts(stepped)) << letters;
    ASSERT_EQ(quiet.trades.size(), stepped.trades.size()) << letters;
    for (std::size_t t = 0; t < quiet.trades.size(); ++t) {
      EXPECT_EQ(text(quiet.trades[t].net_profit), text(stepped.trades[t].net_profit)) << letters << " trade " << t;
    }
    EXPECT_EQ(text(quiet.sharpe_ratio), text(stepped.sharpe_ratio)) << letters;
    EXPECT_EQ(text(quiet.max_drawdown), text(stepped.max_drawdown)) << letters;
  }
}

TEST(EngineConfigFromRequest, DefaultsLotAndValidityToOne) {
  RunBacktestRequest request;
  request.instrument_id = 4;
  request.initial_cash = dec("500");
  request.allow_short = true;
  request.stop_loss_pct = dec("0.05");
  request.order_type = {OrderTypeKind::Limit, dec("0.01")};
  EngineConfig config = engine_config_from_request(request, 12);
  EXPECT_EQ(config.backtest_id, 12);
  EXPECT_EQ(config.instrument_id, 4);
  EXPECT_EQ(config.lot_size, 1u);
  EXPECT_EQ(config.order_validity_days, 1u);
  EXPECT_TRUE(config.allow_short);
  EXPECT_EQ(config.stop_loss_pct, dec("0.05"));
  EXPECT_EQ(config.take_profit_pct, std::nullopt);
  EXPECT_EQ(config.order_type, request.order_type);
  request.lot_size = 0;
  request.order_validity_days = 5;
  config = engine_config_from_request(request, 12);
  EXPECT_EQ(config.lot_size, 0u);
  EXPECT_EQ(config.order_validity_days, 5u);
}

// --- protective exits --------------------------------------------------------------------------------

struct ExitCase {
  const char* name;
  bool is_short;
  const char* stop_loss;    // nullptr: none
  const char* take_profit;  // nullptr: none
  testing::Ohlc bar;        // bar 2, the first bar the position is tested on
  const char* exit_price;   // exit on bar 2 at this price; nullptr: held to the end (close 1000)
};

TEST(ProtectiveExits, GapExitsAtTheOpenTouchesAtTheLevel) {
  const ExitCase cases[] = {
      {"long stop gap", false, "0.05", nullptr, {"940", "960", "930", "950"}, "940"},
      {"long stop touch", false, "0.05", nullptr, {"1000", "1010", "950", "990"}, "950.00"},
      {"long stop missed", false, "0.05", nullptr, {"1000", "1010", "950.01", "990"}, nullptr},
      {"long target gap", false, nullptr, "0.1", {"1120", "1130", "1110", "1120"}, "1120"},
      {"long target touch", false, nullptr, "0.1", {"1000", "1100", "990", "1050"}, "1100.0"},
      {"long stop before target", false, "0.05", "0.1", {"1000", "1200", "900", "1000"}, "950.00"},
      {"short stop gap", true, "0.05", nullptr, {"1060", "1070", "1055", "1060"}, "1060"},
      {"short stop touch", true, "0.05", nullptr, {"1000", "1050", "990", "1000"}, "1050.00"},
      {"short target gap", true, nullptr, "0.1", {"880", "890", "870", "880"}, "880"},
      {"short target touch", true, nullptr, "0.1", {"1000", "1010", "900", "950"}, "900.0"},
      {"short target missed", true, nullptr, "0.1", {"1000", "1010", "900.01", "950"}, nullptr},
  };
  for (const auto& c : cases) {
    EngineConfig config = testing::fixed_shares_config(100);
    config.allow_short = c.is_short;
    if (c.stop_loss) config.stop_loss_pct = dec(c.stop_loss);
    if (c.take_profit) config.take_profit_pct = dec(c.take_profit);
    const auto bars = bars_of(
        {{"1000", "1000", "1000", "1000"}, {"1000", "1000", "1000", "1000"}, c.bar, {"1000", "1000", "1000", "1000"}});
    const BacktestOutput output = run_ok(bars, c.is_short ? "SHHH" : "BHHH", config);
    ASSERT_EQ(output.trades.size(), 1u) << c.name;
    const Trade& t = output.trades[0];
    EXPECT_EQ(t.entry_date, day(1)) << c.name;
    if (c.exit_price) {
      EXPECT_EQ(t.exit_date, day(2)) << c.name;
      EXPECT_EQ(text(t.exit_price), c.exit_price) << c.name;
    } else {
      EXPECT_EQ(t.exit_date, day(3)) << c.name;
      EXPECT_EQ(text(t.exit_price), "1000") << c.name;
    }
  }
}

TEST(ProtectiveExits, ABarWithAnExitNeitherFillsNorAgesOrders) {
  EngineConfig config = testing::fixed_shares_config(100);
  config.stop_loss_pct = dec("0.05");
  // Bar 1 buys; bar 2 stops out, so bar 1's Buy signal places nothing on bar 2; bar 3 acts on bar 2's Hold.
  const auto bars = bars_of({{"1000", "1000", "1000", "1000"},
                             {"1000", "1000", "1000", "1000"},
                             {"1000", "1000", "900", "950"},
                             {"950", "950", "950", "950"}});
  const BacktestOutput output = run_ok(bars, "BBHH", config);
  ASSERT_EQ(output.trades.size(), 1u);
  EXPECT_EQ(output.trades[0].exit_date, day(2));
  EXPECT_EQ(output.trades[0].legs_json, std::nullopt);
  EXPECT_EQ(equity_texts(output), (std::vector<std::string>{"1000000", "1000000", "995000.00", "995000.00"}));
}

// --- resting orders ----------------------------------------------------------------------------------

// Bars of close 1000 whose lows stay at 995, except the bar `dip` whose low reaches 990.
std::vector<DailyPrice> bars_dipping_at(std::size_t count, std::size_t dip) {
  std::vector<DailyPrice> bars = flat_bars(count, "1000");
  for (std::size_t i = 0; i < count; ++i) bars[i].low = dec(i == dip ? "990" : "995");
  return bars;
}

TEST(RestingOrders, ValidityTwoTriesTheBarItWasPlacedAndTwoMore) {
  // A Limit buy 1 % under bar 4's close is placed on bar 5 and tried on bars 5, 6 and 7.
  struct Case {
    std::uint32_t validity;
    std::size_t dip;
    std::optional<int> fill_day;
  } cases[] = {
      {2, 5, 5}, {2, 6, 6},
      {2, 7, 7}, {2, 8, std::nullopt},
      {0, 5, 5}, {0, 6, std::nullopt},
      {1, 6, 6}, {1, 7, std::nullopt},
  };
  for (const auto& c : cases) {
    EngineConfig config = testing::fixed_shares_config(100);
    config.order_type = {OrderTypeKind::Limit, dec("0.01")};
    config.order_validity_days = c.validity;
    const BacktestOutput output = run_ok(bars_dipping_at(10, c.dip), "HHHHBHHHHH", config);
    if (c.fill_day) {
      ASSERT_EQ(output.trades.size(), 1u) << c.validity << "/" << c.dip;
      EXPECT_EQ(output.trades[0].entry_date, day(*c.fill_day)) << c.validity << "/" << c.dip;
      EXPECT_EQ(text(output.trades[0].entry_price), "990.00") << c.validity << "/" << c.dip;
    } else {
      EXPECT_TRUE(output.trades.empty()) << c.validity << "/" << c.dip;
    }
  }
}

TEST(RestingOrders, AFilledRestingOrderSkipsTheNewOrder) {
  EngineConfig config = testing::fixed_shares_config(100);
  config.order_type = {OrderTypeKind::Limit, dec("0.01")};
  config.order_validity_days = 2;
  // Bar 5 places a limit at 990 that misses; bar 6 fills it, and bar 5's Buy is dropped.
  auto bars = bars_dipping_at(8, 6);
  bars[6].low = dec("900");
  const BacktestOutput output = run_ok(bars, "HHHHBBHH", config);
  ASSERT_EQ(output.trades.size(), 1u);
  EXPECT_EQ(output.trades[0].quantity, 100);
  EXPECT_EQ(output.trades[0].entry_date, day(6));
}

TEST(RestingOrders, ANewOrderFillingAtOnceLeavesTheRestingOneInPlace) {
  EngineConfig config = testing::fixed_shares_config(100);
  config.order_type = {OrderTypeKind::Limit, dec("0.01")};
  config.order_validity_days = 2;
  // Bar 4 closes 1000 (limit 990, misses on bar 5); bar 5 closes 1100 (limit 1089, fills on bar 6 while
  // the 990 order ages); bar 7 reaches 990 and the old order adds a second leg.
  const auto bars = bars_of({{"1000", "1000", "1000", "1000"},
                             {"1000", "1000", "1000", "1000"},
                             {"1000", "1000", "1000", "1000"},
                             {"1000", "1000", "1000", "1000"},
                             {"1000", "1000", "1000", "1000"},
                             {"1100", "1100", "995", "1100"},
                             {"1100", "1100", "1000", "1000"},
                             {"1000", "1000", "985", "1000"},
                             {"1000", "1000", "1000", "1000"}});
  const BacktestOutput output = run_ok(bars, "HHHHBBHHH", config);
  ASSERT_EQ(output.trades.size(), 1u);
  EXPECT_EQ(output.trades[0].quantity, 200);
  EXPECT_EQ(output.trades[0].legs_json, R"([{"date":"2024-01-07","price":"1089.00","quantity":100},)"
                                        R"({"date":"2024-01-08","price":"990.00","quantity":100}])");
}

// --- shorts, pyramiding, end of run -----------------------------------------------------------------

TEST(ShortSelling, OpensOnlyWhenAllowedAndACoverNeverReverses) {
  const auto bars = bars_of({{"1000", "1000", "1000", "1000"},
                             {"1000", "1000", "1000", "1000"},
                             {"1000", "1000", "1000", "1000"},
                             {"900", "900", "900", "900"},
                             {"900", "900", "900", "900"}});
  EngineConfig config = testing::fixed_shares_config(100);
  const BacktestOutput not_allowed = run_ok(bars, "SHBHH", config);
  EXPECT_EQ(equity_texts(not_allowed).back(), "1000000");
  ASSERT_EQ(not_allowed.trades.size(), 1u);  // bar 3 buys on bar 2's signal
  EXPECT_EQ(not_allowed.trades[0].direction, TradeDirection::Long);

  config.allow_short = true;
  const BacktestOutput allowed = run_ok(bars, "SHBHH", config);
  ASSERT_EQ(allowed.trades.size(), 1u);
  const Trade& t = allowed.trades[0];
  EXPECT_EQ(t.direction, TradeDirection::Short);
  EXPECT_EQ(t.entry_date, day(1));
  EXPECT_EQ(t.exit_date, day(3));
  EXPECT_EQ(text(t.net_profit), "10000");
  // Short equity is cash less the buy-back value; flat again from bar 3 on.
  EXPECT_EQ(equity_texts(allowed), (std::vector<std::string>{"1000000", "1000000", "1000000", "1010000", "1010000"}));
}

TEST(Pyramiding, EachBuyAddsALegAndTheLastCloseEndsTheTrade) {
  const auto bars = bars_of({{"1000.00", "1000.00", "1000.00", "1000.00"},
                             {"1000.00", "1000.00", "1000.00", "1000.00"},
                             {"1100.00", "1100.00", "1100.00", "1100.00"},
                             {"1200.00", "1200.00", "1200.00", "1200.00"},
                             {"1300.00", "1300.00", "1300.00", "1300.00"}});
  const BacktestOutput output = run_ok(bars, "BBBHH", testing::fixed_shares_config(100));
  ASSERT_EQ(output.trades.size(), 1u);
  const Trade& t = output.trades[0];
  EXPECT_EQ(t.quantity, 300);
  EXPECT_EQ(text(t.entry_price), "1100.00");
  EXPECT_EQ(t.entry_date, day(1));
  EXPECT_EQ(t.exit_date, day(4));
  EXPECT_EQ(text(t.net_profit), "60000.00");
  EXPECT_EQ(t.legs_json, R"([{"date":"2024-01-02","price":"1000.00","quantity":100},)"
                         R"({"date":"2024-01-03","price":"1100.00","quantity":100},)"
                         R"({"date":"2024-01-04","price":"1200.00","quantity":100}])");
  EXPECT_EQ(equity_texts(output).back(), "1060000.00");
}

TEST(EndOfRun, TheLastSignalIsNeverActedOnAndARestingOrderIsDropped) {
  EngineConfig config = testing::fixed_shares_config(100);
  config.order_type = {OrderTypeKind::Limit, dec("0.01")};
  config.order_validity_days = 5;
  const BacktestOutput output = run_ok(flat_bars(4, "1000"), "HHBB", config);
  EXPECT_TRUE(output.trades.empty());
  EXPECT_EQ(equity_texts(output), (std::vector<std::string>{"1000000", "1000000", "1000000", "1000000"}));
}

// --- overflow ----------------------------------------------------------------------------------------

TEST(CalculationErrors, AnOverflowingEntryCostEndsTheRun) {
  EngineConfig config = testing::fixed_shares_config(1'000'000'000'000'000'000);
  const auto signals = signals_of("BH");
  auto output = run_bar_loop(flat_bars(2, "100000000000"), signals, config, kNeverCancelled);
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(engine_error_text(output.error()), "Calculation error: Multiplication overflowed");
}

TEST(CalculationErrors, RatesSummingToMinusOneEndTheRunOnTheFirstOrder) {
  EngineConfig config = plain_config();
  config.commission = {dec("-0.4"), dec("0")};
  config.slippage = {dec("-0.6")};
  const auto signals = signals_of("HBH");
  auto output = run_bar_loop(flat_bars(3, "100"), signals, config, kNeverCancelled);
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(engine_error_text(output.error()), "Calculation error: Division by zero");
}

}  // namespace
}  // namespace kelvatro
