// The signal generators on crafted bars that land exactly on each rule's boundary (equal values on the
// previous or the current bar), their parameter checks, the vote of a composition, and the warm-up hint
// texts byte for byte.
#include "engine/generators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "tests/support/checked_values.h"

namespace kelvatro {
namespace {

using testing::dec;

struct Hlc {
  const char* high;
  const char* low;
  const char* close;
};

std::vector<DailyPrice> bars_hlc(std::initializer_list<Hlc> rows) {
  std::vector<DailyPrice> out;
  for (const Hlc& r : rows) {
    DailyPrice bar;
    bar.open = dec(r.close);
    bar.high = dec(r.high);
    bar.low = dec(r.low);
    bar.close = dec(r.close);
    out.push_back(bar);
  }
  return out;
}

std::vector<DailyPrice> bars_closes(std::initializer_list<const char*> closes) {
  std::vector<DailyPrice> out;
  for (const char* c : closes) {
    DailyPrice bar;
    bar.open = bar.high = bar.low = bar.close = dec(c);
    out.push_back(bar);
  }
  return out;
}

// One letter per bar: B, S or H.
std::string letters(const std::vector<Signal>& signals) {
  std::string out;
  for (Signal s : signals) out += s == Signal::Buy ? 'B' : s == Signal::Sell ? 'S' : 'H';
  return out;
}

// Stochastic bars with k_period 1: high 100 and low 0, so each bar's %K is its close.
std::vector<DailyPrice> percent_k_bars(std::initializer_list<const char*> ks) {
  std::vector<DailyPrice> out;
  for (const char* k : ks) {
    DailyPrice bar;
    bar.high = Decimal::from_u64(100);
    bar.low = Decimal{};
    bar.open = bar.close = dec(k);
    out.push_back(bar);
  }
  return out;
}

struct RuleCase {
  const char* name;
  StrategyParams params;
  std::vector<DailyPrice> bars;
  const char* expected;
};

const std::vector<DailyPrice> kBreakoutBars = bars_hlc({{"10", "8", "9"},
                                                        {"11", "9", "10"},
                                                        {"12", "10", "11"},    // close = previous highest: no Buy
                                                        {"13", "11", "12.5"},  // above it (own high 13 irrelevant)
                                                        {"12", "9", "10"},     // close = previous lowest: no Sell
                                                        {"11", "8", "8.5"}});  // below it

const RuleCase kRuleCases[] = {
    // S = close, L = mean of two closes: equal on bar i-1 then apart on bar i crosses; equal on bar i does not.
    {"ma_cross", MovingAverageCrossParams{1, 2}, bars_closes({"10", "10", "11", "11", "10", "10", "9"}), "HHBHSHS"},
    {"breakout", BreakoutParams{2, 2}, kBreakoutBars, "HHHBHS"},
    {"donchian", DonchianBreakoutParams{2}, kBreakoutBars, "HHHBHS"},
    // The sell side needs only the exit channel: a Sell on bar 1 while the entry channel is still absent.
    {"breakout_sides_apart", BreakoutParams{4, 1}, bars_hlc({{"10", "9", "9.5"}, {"10", "8", "8.5"}}), "HS"},
    // Period 2 with unit changes keeps gain + loss at 1, so RSI = 100 x average gain exactly: 0, 50, 75.
    // 0 -> 50 with oversold 50 is no Buy (must end above); 50 -> 75 is (may start at it).
    {"rsi_buy", RsiReversalParams{2, dec("50"), dec("80")}, bars_closes({"102", "101", "100", "101", "102"}), "HHHHB"},
    // RSI 100, 50, 75, 37.5: with overbought 75, 100 -> 50 sells and 75 -> 37.5 does not (must start above).
    {"rsi_sell", RsiReversalParams{2, dec("10"), dec("75")}, bars_closes({"100", "101", "102", "101", "102", "101"}),
     "HHHSHH"},
    // With overbought 50, 100 -> 50 does not sell (must end below); 75 -> 37.5 does.
    {"rsi_sell_ends_at", RsiReversalParams{2, dec("10"), dec("50")},
     bars_closes({"100", "101", "102", "101", "102", "101"}), "HHHHHS"},
    // Period 2, multiplier 1: the bands are the lower and the higher of the last two closes, so a falling
    // close sits exactly on the lower band and a rising one on the upper band.
    {"bollinger", BollingerBandsParams{2, dec("1")}, bars_closes({"10", "11", "11", "12", "11", "10", "10"}),
     "HHBHBHS"},
    // V = (b - a) / (a + b) x 100 for period 2: -25, 0, 25, 0, -25 touch the thresholds exactly.
    {"deviation", DeviationRateParams{2, dec("-25"), dec("25")}, bars_closes({"100", "60", "60", "100", "100", "60"}),
     "HHHSHB"},
    // A zero average gives no value (and no division by zero).
    {"deviation_zero_average", DeviationRateParams{2, dec("-5"), dec("5")}, bars_closes({"0", "0", "1"}), "HHH"},
    {"buy_and_hold", BuyAndHoldParams{}, bars_closes({"1", "2", "3"}), "BHH"},
    {"periodic_buy", PeriodicBuyParams{5}, bars_closes({"1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1"}),
     "BHHHHBHHHHBH"},
    // Closes of 1 keep every average exactly 1 and the histogram exactly 0 until the last bar moves.
    {"macd_up_from_zero", MacdParams{2, 3, 2}, bars_closes({"1", "1", "1", "1", "1", "2"}), "HHHHHB"},
    {"macd_down_from_zero", MacdParams{2, 3, 2}, bars_closes({"1", "1", "1", "1", "1", "0"}), "HHHHHS"},
    {"macd_flat", MacdParams{2, 3, 2}, bars_closes({"1", "1", "1", "1", "1", "1"}), "HHHHHH"},
    // k_period 1, d_period 2: K' = 15 with D' = 18 below oversold 20 crosses up; D' = 20 is not below it.
    {"stochastic_buy", StochasticParams{1, 2, dec("20"), dec("80")}, percent_k_bars({"21", "15", "40"}), "HHB"},
    {"stochastic_buy_d_at_oversold", StochasticParams{1, 2, dec("20"), dec("80")}, percent_k_bars({"25", "15", "40"}),
     "HHH"},
    {"stochastic_buy_from_equal", StochasticParams{1, 2, dec("20"), dec("80")}, percent_k_bars({"15", "15", "40"}),
     "HHB"},
    {"stochastic_sell", StochasticParams{1, 2, dec("20"), dec("80")}, percent_k_bars({"79", "85", "50"}), "HHS"},
    {"stochastic_sell_from_equal", StochasticParams{1, 2, dec("20"), dec("80")}, percent_k_bars({"85", "85", "50"}),
     "HHS"},
    {"stochastic_sell_d_at_overbought", StochasticParams{1, 2, dec("20"), dec("80")},
     percent_k_bars({"75", "85", "50"}), "HHH"},
};

TEST(GenerateSignals, CrossingRulesAtTheirBoundaries) {
  for (const RuleCase& c : kRuleCases) {
    auto signals = generate_signals(c.bars, c.params);
    ASSERT_TRUE(signals) << c.name << ": " << engine_error_text(signals.error());
    EXPECT_EQ(letters(*signals), c.expected) << c.name;
  }
}

TEST(GenerateSignals, SingleBarIsHoldExceptTheBuyingStrategies) {
  const StrategyParams all[] = {
      MovingAverageCrossParams{5, 25},
      BreakoutParams{20, 10},
      RsiReversalParams{14, dec("30"), dec("70")},
      BollingerBandsParams{20, dec("2")},
      DeviationRateParams{25, dec("-5"), dec("5")},
      BuyAndHoldParams{},
      PeriodicBuyParams{5},
      MacdParams{12, 26, 9},
      StochasticParams{14, 3, dec("20"), dec("80")},
      DonchianBreakoutParams{20},
  };
  const std::string expected = "HHHHHBBHHH";
  const auto bars = bars_closes({"100"});
  for (std::size_t i = 0; i < std::size(all); ++i) {
    auto signals = generate_signals(bars, all[i]);
    ASSERT_TRUE(signals) << i;
    EXPECT_EQ(letters(*signals), expected.substr(i, 1)) << strategy_variant_name(all[i]);
  }
}

struct ParamCase {
  StrategyParams params;
  const char* text;
};

TEST(GenerateSignals, ParameterChecks) {
  const ParamCase cases[] = {
      {MovingAverageCrossParams{0, 5}, "MA periods must be > 0"},
      {MovingAverageCrossParams{5, 0}, "MA periods must be > 0"},
      {MovingAverageCrossParams{5, 5}, "short_period must be < long_period"},
      {BreakoutParams{0, 10}, "Breakout periods must be > 0"},
      {BreakoutParams{20, 0}, "Breakout periods must be > 0"},
      {RsiReversalParams{0, dec("30"), dec("70")}, "RSI period must be > 0"},
      {RsiReversalParams{14, dec("0"), dec("70")}, "RSI thresholds: 0 < oversold < overbought < 100"},
      {RsiReversalParams{14, dec("30"), dec("100")}, "RSI thresholds: 0 < oversold < overbought < 100"},
      {RsiReversalParams{14, dec("70"), dec("70.0")}, "RSI thresholds: 0 < oversold < overbought < 100"},
      {BollingerBandsParams{0, dec("2")}, "Bollinger period must be > 0"},
      {BollingerBandsParams{20, dec("0")}, "std_dev_multiplier must be > 0"},
      {BollingerBandsParams{20, dec("-1")}, "std_dev_multiplier must be > 0"},
      {DeviationRateParams{0, dec("-5"), dec("5")}, "Deviation rate period must be > 0"},
      {DeviationRateParams{25, dec("5"), dec("5.00")}, "buy_threshold must be < sell_threshold"},
      {PeriodicBuyParams{0}, "interval_days must be > 0"},
      {MacdParams{12, 26, 0}, "MACD periods must be > 0"},
      {MacdParams{26, 26, 9}, "fast_period must be < slow_period"},
      {StochasticParams{0, 3, dec("20"), dec("80")}, "Stochastic periods must be > 0"},
      {StochasticParams{14, 0, dec("20"), dec("80")}, "Stochastic periods must be > 0"},
      {StochasticParams{14, 3, dec("0"), dec("80")}, "Stochastic thresholds: 0 < oversold < overbought < 100"},
      {StochasticParams{14, 3, dec("20"), dec("100")}, "Stochastic thresholds: 0 < oversold < overbought < 100"},
      {DonchianBreakoutParams{0}, "Donchian period must be > 0"},
  };
  // The checks do not depend on the bars: even no bars at all.
  for (const ParamCase& c : cases) {
    auto signals = generate_signals({}, c.params);
    ASSERT_FALSE(signals) << c.text;
    EXPECT_EQ(engine_error_text(signals.error()), std::string("Invalid parameter: ") + c.text);
  }
  // The bounds just inside are accepted.
  EXPECT_TRUE(generate_signals({}, RsiReversalParams{1, dec("0.01"), dec("99.99")}));
  EXPECT_TRUE(generate_signals({}, MovingAverageCrossParams{1, 2}));
}

struct VoteCase {
  CombiningMode mode;
  std::size_t buys, sells, count;
  Signal expected;
};

TEST(Vote, TruthTable) {
  using enum CombiningMode;
  const VoteCase cases[] = {
      {Unanimous, 3, 0, 3, Signal::Buy},  {Unanimous, 2, 1, 3, Signal::Hold}, {Unanimous, 2, 0, 3, Signal::Hold},
      {Unanimous, 0, 3, 3, Signal::Sell}, {Unanimous, 2, 0, 2, Signal::Buy},  {Unanimous, 1, 1, 2, Signal::Hold},
      {Majority, 2, 1, 3, Signal::Buy},   {Majority, 1, 2, 3, Signal::Sell},  {Majority, 1, 1, 3, Signal::Hold},
      {Majority, 1, 0, 2, Signal::Hold},  {Majority, 2, 0, 2, Signal::Buy},   {Majority, 0, 2, 2, Signal::Sell},
      {Any, 2, 1, 3, Signal::Sell},       {Any, 1, 0, 3, Signal::Buy},        {Any, 0, 0, 3, Signal::Hold},
      {Any, 0, 1, 2, Signal::Sell},
  };
  for (const VoteCase& c : cases) {
    EXPECT_EQ(vote(c.mode, c.buys, c.sells, c.count), c.expected)
        << combining_mode_name(c.mode) << " b=" << c.buys << " s=" << c.sells << " k=" << c.count;
  }
}

TEST(CombineSignals, ThreeStrategiesPerMode) {
  // Bar 0: Buy, Buy, Hold. Bar 1: Buy, Buy, Sell (the close falls below bar 0's low).
  const auto bars = bars_hlc({{"10", "9", "9.5"}, {"10", "8", "8.5"}});
  const std::vector<StrategyParams> strategies = {PeriodicBuyParams{1}, PeriodicBuyParams{1},
                                                  DonchianBreakoutParams{1}};
  const std::pair<CombiningMode, const char*> cases[] = {
      {CombiningMode::Majority, "BB"}, {CombiningMode::Any, "BS"}, {CombiningMode::Unanimous, "HH"}};
  for (const auto& [mode, expected] : cases) {
    auto signals = combine_signals(bars, StrategyComposition{strategies, mode});
    ASSERT_TRUE(signals);
    EXPECT_EQ(letters(*signals), expected) << combining_mode_name(mode);
  }
}

TEST(CombineSignals, EveryBarIsTheVoteOfItsStrategies) {
  // Zigzag closes give every strategy buys and sells; 300 strategies go past the narrow counts.
  std::vector<DailyPrice> bars;
  for (int i = 0; i < 120; ++i) {
    DailyPrice bar;
    bar.close = Decimal::from_i64(100 + (i * 7) % 23 - (i * 5) % 11);
    bar.open = bar.close;
    bar.high = *checked_add(bar.close, Decimal::from_i64(i % 3));
    bar.low = *checked_sub(bar.close, Decimal::from_i64(i % 4));
    bars.push_back(bar);
  }
  const std::vector<StrategyParams> pool = {MovingAverageCrossParams{2, 5},
                                            DonchianBreakoutParams{3},
                                            PeriodicBuyParams{4},
                                            RsiReversalParams{3, dec("30"), dec("70")},
                                            MacdParams{2, 4, 2},
                                            BreakoutParams{4, 2},
                                            BuyAndHoldParams{}};
  for (const std::size_t count : {2u, 3u, 4u, 5u, 7u, 255u, 256u, 300u}) {
    std::vector<StrategyParams> strategies;
    for (std::size_t k = 0; k < count; ++k) strategies.push_back(pool[(k * 3) % pool.size()]);
    for (const CombiningMode mode : {CombiningMode::Unanimous, CombiningMode::Majority, CombiningMode::Any}) {
      std::vector<std::size_t> buys(bars.size()), sells(bars.size());
      for (const auto& strategy : strategies) {
        const auto signals = generate_signals(bars, strategy);
        ASSERT_TRUE(signals);
        for (std::size_t i = 0; i < bars.size(); ++i) {
          buys[i] += (*signals)[i] == Signal::Buy;
          sells[i] += (*signals)[i] == Signal::Sell;
        }
      }
      std::vector<Signal> expected;
      for (std::size_t i = 0; i < bars.size(); ++i) expected.push_back(vote(mode, buys[i], sells[i], count));
      const auto combined = combine_signals(bars, StrategyComposition{strategies, mode});
      ASSERT_TRUE(combined);
      EXPECT_EQ(letters(*combined), letters(expected)) << combining_mode_name(mode) << " of " << count;
    }
  }
}

TEST(CombineSignals, StrategiesSharingTheClosesVoteAsEachAlone) {
  // The moving-average cross, RSI and MACD read one whole-number form of the closes between them in a
  // combination. Random walks at many scales, some with one huge close part-way that sends every fast
  // path back to the decimal one, and some whose closes need 23 or more digits: each combination's
  // signals are the vote of the strategies generated one at a time.
  std::mt19937_64 rng(1612);
  std::size_t bars_checked = 0;
  while (bars_checked < 200000) {
    const std::size_t n = 40 + rng() % 200;
    const std::uint32_t scale = static_cast<std::uint32_t>(rng() % 4 == 0 ? 20 + rng() % 9 : rng() % 4);
    std::int64_t value = 1 + static_cast<std::int64_t>(rng() % 5000);
    std::vector<DailyPrice> bars(n);
    for (std::size_t i = 0; i < n; ++i) {
      value = std::max<std::int64_t>(1, value + static_cast<std::int64_t>(rng() % 21) - 10);
      bars[i].close = *Decimal::from_parts(static_cast<unsigned __int128>(value), scale, false);
      if (rng() % 400 == 0) bars[i].close = dec("92233720368547758.07");
      bars[i].open = bars[i].high = bars[i].low = bars[i].close;
    }
    const std::uint32_t fast = 2 + static_cast<std::uint32_t>(rng() % 8);
    std::vector<StrategyParams> strategies = {
        MovingAverageCrossParams{fast, fast + 1 + static_cast<std::uint32_t>(rng() % 20)},
        RsiReversalParams{2 + static_cast<std::uint32_t>(rng() % 14), dec("30"), dec("70")},
        MacdParams{fast, fast + 2 + static_cast<std::uint32_t>(rng() % 15), 1 + static_cast<std::uint32_t>(rng() % 9)}};
    std::shuffle(strategies.begin(), strategies.end(), rng);
    if (rng() % 3 == 0) strategies.pop_back();
    const CombiningMode mode =
        std::array{CombiningMode::Unanimous, CombiningMode::Majority, CombiningMode::Any}[rng() % 3];
    std::vector<std::size_t> buys(n), sells(n);
    std::string error;
    for (const auto& strategy : strategies) {
      const auto signals = generate_signals(bars, strategy);
      if (!signals) {
        error = engine_error_text(signals.error());
        break;
      }
      for (std::size_t i = 0; i < n; ++i) {
        buys[i] += (*signals)[i] == Signal::Buy;
        sells[i] += (*signals)[i] == Signal::Sell;
      }
    }
    const auto combined = combine_signals(bars, StrategyComposition{strategies, mode});
    if (!error.empty()) {
      ASSERT_FALSE(combined) << bars_checked;
      ASSERT_EQ(engine_error_text(combined.error()), error) << bars_checked;
    } else {
      std::vector<Signal> expected;
      for (std::size_t i = 0; i < n; ++i) expected.push_back(vote(mode, buys[i], sells[i], strategies.size()));
      ASSERT_TRUE(combined) << bars_checked;
      ASSERT_EQ(letters(*combined), letters(expected)) << bars_checked;
    }
    bars_checked += n;
  }
}

TEST(CombineSignals, Failures) {
  const auto bars = bars_closes({"1", "2"});
  auto empty = combine_signals(bars, StrategyComposition{{}, CombiningMode::Any});
  ASSERT_FALSE(empty);
  EXPECT_EQ(engine_error_text(empty.error()), "Invalid parameter: At least one strategy is required");
  // The first failing strategy in list order is reported.
  auto bad = combine_signals(bars, StrategyComposition{{BuyAndHoldParams{}, PeriodicBuyParams{0}, MacdParams{0, 0, 0}},
                                                       CombiningMode::Majority});
  ASSERT_FALSE(bad);
  EXPECT_EQ(engine_error_text(bad.error()), "Invalid parameter: interval_days must be > 0");
}

struct HintCase {
  std::vector<StrategyParams> strategies;
  std::size_t bar_count;
  std::vector<std::string> expected;
};

TEST(WarmupHints, Texts) {
  const HintCase cases[] = {
      {{RsiReversalParams{14, dec("30"), dec("70")}}, 30, {"RSI(14): 42本推奨（現在30本）"}},
      {{RsiReversalParams{14, dec("30"), dec("70")}}, 42, {}},
      {{MacdParams{12, 26, 9}}, 50, {"MACD(slow=26): 87本推奨（現在50本）"}},
      {{MacdParams{12, 26, 9}}, 87, {}},
      {{RsiReversalParams{14, dec("30"), dec("70")}, MovingAverageCrossParams{5, 25}, MacdParams{12, 26, 9}},
       30,
       {"RSI(14): 42本推奨（現在30本）", "MACD(slow=26): 87本推奨（現在30本）"}},
      {{BuyAndHoldParams{}, StochasticParams{14, 3, dec("20"), dec("80")}}, 1, {}},
      // Counted in 64 bits: three times the largest period does not wrap.
      {{RsiReversalParams{4294967295u, dec("30"), dec("70")}}, 5, {"RSI(4294967295): 12884901885本推奨（現在5本）"}},
  };
  for (const auto& c : cases) EXPECT_EQ(format_warmup_hints(c.strategies, c.bar_count), c.expected);
}

TEST(WarmupHints, ParenthesesAreAsciiAroundTheParameterAndFullWidthAroundTheCount) {
  const std::vector<StrategyParams> rsi = {RsiReversalParams{14, dec("30"), dec("70")}};
  EXPECT_EQ(format_warmup_hints(rsi, 30).at(0),
            "RSI(14): 42\xE6\x9C\xAC\xE6\x8E\xA8\xE5\xA5\xA8\xEF\xBC\x88\xE7\x8F\xBE\xE5\x9C\xA8"
            "30\xE6\x9C\xAC\xEF\xBC\x89");
}

}  // namespace
}  // namespace kelvatro
