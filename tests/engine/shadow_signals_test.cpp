// The double-precision shadows of RSI, MACD and the stochastic oscillator against the decimal indicators they stand in
// for: a table of series where the shadow must decide or must decline (flat, exact threshold hits, huge and tiny
// prices, period 1, too few bars), random series with many exact ties checked signal for signal, and
// series that leave the shadow part-way (an RS quotient growing past the decimal range) still giving
// the decimal path's signals and error.
#include "engine/fast/shadow_signals.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "engine/generators.h"
#include "engine/indicators.h"
#include "tests/support/daily_bars.h"

namespace kelvatro {
namespace {

using u128 = unsigned __int128;

// Dereferences the parse result unchecked, so the text must be a valid decimal literal. That holds
// for the constants in these tests; do not pass it computed or outside text.
Decimal dec(const char* text) { return *parse_decimal(text); }

std::vector<DailyPrice> bars_of(const std::vector<Decimal>& closes) { return testing::daily_bars_of(closes); }

std::vector<Decimal> closes_of(std::span<const DailyPrice> bars) {
  std::vector<Decimal> out;
  for (const auto& bar : bars) out.push_back(bar.close);
  return out;
}

// The exact path's signals: each strategy's rule on the decimal indicators.
EngineResult<std::vector<Signal>> decimal_rsi_signals(std::span<const DailyPrice> bars, const RsiReversalParams& p) {
  // FastPaths::Off makes this the reference side. The tests compare it with the same generator
  // called without that argument, so dropping it here would leave both sides running the same way
  // and prove nothing.
  return generate_signals(bars, p, FastPaths::Off);
}
EngineResult<std::vector<Signal>> decimal_macd_signals(std::span<const DailyPrice> bars, const MacdParams& p) {
  return generate_signals(bars, p, FastPaths::Off);
}
EngineResult<std::vector<Signal>> decimal_stochastic_signals(std::span<const DailyPrice> bars,
                                                             const StochasticParams& p) {
  return generate_signals(bars, p, FastPaths::Off);
}

// Turns a result into one comparable string, a letter per bar, so a mismatch shows the position of
// the differing bar. A failure becomes its error text, which lets a single comparison cover both
// outcomes: two failures match only when their messages match, and no signal string can equal one
// because it holds only B, S and H.
std::string letters(const EngineResult<std::vector<Signal>>& signals) {
  if (!signals) return "error: " + engine_error_text(signals.error());
  std::string out;
  for (Signal s : *signals) out += s == Signal::Buy ? 'B' : s == Signal::Sell ? 'S' : 'H';
  return out;
}

// A table case: the shadow decides the series or not as the case says, and its signals where it does
// and the generator's always are the decimal rule's.
void expect_case(const char* name, const std::optional<std::vector<Signal>>& shadow, bool decided,
                 const EngineResult<std::vector<Signal>>& generated,
                 const EngineResult<std::vector<Signal>>& expected) {
  // Checked in both directions: a case marked as declined also fails once the shadow starts to
  // decide it. The check does not stop the test, so the next block still has to test the optional
  // before reading it.
  EXPECT_EQ(shadow.has_value(), decided) << name;
  if (shadow) {
    EXPECT_EQ(letters(*shadow), letters(expected)) << name;
  }
  EXPECT_EQ(letters(generated), letters(expected)) << name;
}

std::vector<Decimal> decimals(std::initializer_list<const char*> texts) {
  std::vector<Decimal> out;
  for (const char* t : texts) out.push_back(dec(t));
  return out;
}

std::vector<Decimal> repeated(const char* text, std::size_t count) { return std::vector<Decimal>(count, dec(text)); }

// Takes the first list by value and appends to that copy, so the caller's own list is left as it
// was.
std::vector<Decimal> concat(std::vector<Decimal> a, const std::vector<Decimal>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// From `start`, `count` closes each `step` above the one before.
std::vector<Decimal> ramp(std::int64_t start, std::int64_t step, std::size_t count, std::uint32_t scale) {
  std::vector<Decimal> out;
  for (std::size_t i = 0; i < count; ++i) {
    // The step counts units of the last digit, not whole prices: ramp(1, 3, 10, 6) runs 0.000001,
    // 0.000004, up to 0.000028. The sum is plain 64-bit arithmetic, so start + step * (count - 1)
    // has to fit; the starts of 10^18 used below leave room.
    const std::int64_t v = start + step * static_cast<std::int64_t>(i);
    // Magnitude and sign go in separately, so a negative value is negated first; casting it
    // directly to the unsigned type would give a huge number.
    out.push_back(*Decimal::from_parts(static_cast<unsigned __int128>(v < 0 ? -v : v), scale, v < 0));
  }
  return out;
}

struct RsiCase {
  const char* name;
  std::vector<Decimal> closes;
  RsiReversalParams params;
  bool decided;  // whether the shadow decides this series itself
};

TEST(RsiReversalShadow, DecidesOrDeclinesAndAlwaysMatchesTheDecimalRule) {
  const RsiReversalParams standard{3, dec("30"), dec("70")};
  // Having too few bars counts as decided: three closes give two changes, less than period 3
  // needs. The threshold case declines because closes 10, 11, 10 with period 2 average a gain of
  // 0.5 and a loss of 0.5, an RSI of exactly 50, equal to the oversold level. In the last case the
  // common scale is 10, where 1000000000.0000000001 becomes 10^19 + 1, past the signed 64-bit
  // limit of about 9.22 * 10^18.
  const RsiCase cases[] = {
      {"too few bars", decimals({"10", "9", "8"}), standard, true},
      {"flat: RSI exactly 100 throughout", repeated("25.5", 12), standard, true},
      {"rising: loss exactly zero", ramp(100, 1, 12, 0), standard, true},
      {"falling: gain exactly zero", ramp(100, -1, 12, 0), standard, true},
      {"zigzag", decimals({"10", "12", "9", "13", "8", "14", "7", "15", "6", "16"}), standard, true},
      {"period 1", decimals({"10", "11", "10", "10", "12", "9", "9", "13"}), {1, dec("30"), dec("70")}, true},
      {"period 1, the average loss back to zero after a loss",
       decimals({"5", "4", "6", "6", "3", "7"}),
       {1, dec("50"), dec("60")},
       true},
      {"RSI exactly at the oversold threshold",
       decimals({"10", "11", "10", "11", "10", "11"}),
       {2, dec("50"), dec("70")},
       false},
      {"six fraction digits", ramp(1, 3, 10, 6), standard, true},
      {"tiny prices", decimals({"0.000003", "0.000001", "0.000004", "0.000001", "0.000005", "0.000002"}), standard,
       true},
      {"prices above 10^17", ramp(1'000'000'000'000'000'000, -7, 8, 0), standard, false},
      {"prices too wide for 64 bits at one scale", concat(ramp(1, 1, 5, 0), decimals({"1000000000.0000000001"})),
       standard, false},
  };
  for (const RsiCase& c : cases) {
    const auto bars = bars_of(c.closes);
    const auto shadow = rsi_reversal_shadow(bars, c.params.period, c.params.oversold, c.params.overbought);
    const auto expected = decimal_rsi_signals(bars, c.params);
    expect_case(c.name, shadow, c.decided, generate_signals(bars, c.params), expected);
  }
}

TEST(RsiReversalShadow, LeavesTheShadowWhenTheAverageLossFallsTowardZeroAndKeepsTheDivisionOverflow) {
  // One loss, then a long rise: the decimal average loss sinks to 10^-28 and RS = gain / loss leaves the
  // decimal range ("Division overflowed"); the shadow decides the early bars but cannot the late ones.
  const auto closes = concat(decimals({"100", "99"}), ramp(100, 100, 1200, 0));
  // With period 14 the single loss of 1 seeds an average of 1/14, which each later rise multiplies
  // by 13/14. The average gain tends to 100 over the same bars, so the quotient grows without
  // limit until the decimal division fails.
  const auto bars = bars_of(closes);
  const RsiReversalParams p{14, dec("30"), dec("70")};
  // The shadow answers for a whole series or not at all, so late bars it cannot settle make it
  // decline even though the early ones are clear.
  EXPECT_FALSE(rsi_reversal_shadow(bars, p.period, p.oversold, p.overbought));
  const auto expected = decimal_rsi_signals(bars, p);
  // Fatal, because the next line reads the error, which exists only when the result failed.
  ASSERT_FALSE(expected);
  EXPECT_EQ(engine_error_text(expected.error()), "Calculation error: Division overflowed");
  EXPECT_EQ(letters(generate_signals(bars, p)), letters(expected));
  // The first 300 bars alone stay inside the range and the shadow decides them.
  const std::span<const DailyPrice> early(bars.data(), 300);
  // After 300 bars the average loss is still about 5 * 10^-11 and the quotient about 2 * 10^12,
  // far inside the decimal range. The fatal check protects the dereference that follows.
  ASSERT_TRUE(rsi_reversal_shadow(early, p.period, p.oversold, p.overbought));
  EXPECT_EQ(letters(*rsi_reversal_shadow(early, p.period, p.oversold, p.overbought)),
            letters(decimal_rsi_signals(early, p)));
}

struct MacdCase {
  const char* name;
  std::vector<Decimal> closes;
  MacdParams params;
  bool decided;
};

TEST(MacdShadow, DecidesOrDeclinesAndAlwaysMatchesTheDecimalRule) {
  // Periods are fast, slow, signal. The slow average needs four closes and the signal line two
  // MACD values, so the first histogram value comes at the fifth bar; this is why a list of four
  // closes is still too short for the signal.
  const MacdParams small{2, 4, 2};
  std::vector<Decimal> zigzag;
  std::vector<Decimal> tiny_zigzag;
  for (int i = 0; i < 40; ++i) {
    // Two cycles of lengths 7 and 3 combine into a pattern that repeats every 21 bars and stays
    // between 90 and 118, starting 100, 98, 96, 109, 107. It keeps changing direction, so the
    // histogram does not settle toward zero as it does in the flat cases.
    const int v = 100 + (i % 7) * 3 - (i % 3) * 5;
    zigzag.push_back(Decimal::from_i64(v));
    // The same whole numbers at scale 6, so 100 becomes 0.000100. Only the size of the prices
    // differs from the plain zigzag.
    tiny_zigzag.push_back(*Decimal::from_parts(static_cast<unsigned __int128>(v), 6, false));
  }
  // The declined cases mostly turn on the sign of a histogram at or near zero. A signal period of
  // 1 gives a smoothing factor of 2 / (1 + 1) = 1, so the signal line equals the MACD line and
  // their difference is zero. In the rising then flat case the slow average closes 2/5 of its gap
  // to 20 on each flat bar, so over 400 bars the gap falls far below the 28th decimal place.
  const MacdCase cases[] = {
      {"too few bars for the slow EMA", decimals({"1", "2", "3"}), small, true},
      {"too few bars for the signal", decimals({"1", "2", "3", "5"}), small, true},
      {"zigzag", zigzag, small, true},
      {"zigzag, periods 3, 5, 2", zigzag, {3, 5, 2}, true},
      {"signal period 1: histogram exactly zero", zigzag, {1, 2, 1}, false},
      {"flat: histogram exactly zero", repeated("10.25", 20), small, false},
      {"rising then flat: histogram shrinking toward zero", concat(ramp(10, 1, 10, 0), repeated("20", 400)), small,
       false},
      {"six fraction digits", tiny_zigzag, small, true},
      {"prices above 10^17", concat(ramp(1'000'000'000'000'000'000, 5, 6, 0), ramp(999'999'999'999'999'000, -3, 6, 0)),
       small, false},
  };
  for (const MacdCase& c : cases) {
    const auto bars = bars_of(c.closes);
    const auto shadow = macd_shadow(bars, c.params.fast_period, c.params.slow_period, c.params.signal_period);
    const auto expected = decimal_macd_signals(bars, c.params);
    expect_case(c.name, shadow, c.decided, generate_signals(bars, c.params), expected);
  }
}

TEST(MacdShadow, KeepsTheDecimalPathsOverflowNearTheTopOfTheRange) {
  // The shadow never takes such prices, also where there are too few bars for the slow EMA: the decimal
  // path still runs the fast one there, whose seed sum overflows.
  const Decimal top = *Decimal::from_parts((static_cast<unsigned __int128>(1) << 96) - 1, 0, false);
  // One such close fits, but two add up to 10^29, above the decimal maximum of 2^96 - 1, about 7.9
  // * 10^28. A fast period of 2 adds exactly two closes for its seed, so two bars are enough to
  // overflow.
  const Decimal half_limit = *parse_decimal("50000000000000000000000000000");
  const struct {
    const char* name;
    std::vector<Decimal> closes;
    MacdParams params;
  } cases[] = {
      {"closes of 2^96 - 1: the slow seed sum overflows", std::vector<Decimal>(12, top), {2, 3, 2}},
      {"fewer bars than the slow period: the fast seed sum overflows", std::vector<Decimal>(2, half_limit), {2, 3, 1}},
  };
  for (const auto& c : cases) {
    const auto bars = bars_of(c.closes);
    // Declining is what keeps the error: had the shadow returned signals here, there would be no
    // overflow to report.
    EXPECT_FALSE(macd_shadow(bars, c.params.fast_period, c.params.slow_period, c.params.signal_period)) << c.name;
    const auto expected = decimal_macd_signals(bars, c.params);
    ASSERT_FALSE(expected) << c.name;
    EXPECT_EQ(engine_error_text(expected.error()), "Calculation error: Addition overflowed") << c.name;
    EXPECT_EQ(letters(generate_signals(bars, c.params)), letters(expected)) << c.name;
  }
}

// Bars from closes with highs and lows `spread` units of the last digit around them (0: all equal).
std::vector<DailyPrice> bars_around(const std::vector<Decimal>& closes, const std::vector<int>& up,
                                    const std::vector<int>& down) {
  // The offset lists are cycled by index, so they may be shorter than the closes and of different
  // lengths, but neither may be empty, since the index is taken modulo their size.
  auto bars = bars_of(closes);
  for (std::size_t i = 0; i < bars.size(); ++i) {
    // The unit follows each close's own scale, so an offset is always a whole number of last
    // digits. For the close 0.000005 with offsets 3 up and 2 down, the high is 0.000008 and the
    // low 0.000003. A low may go below zero when the close is small.
    const Decimal unit = *Decimal::from_parts(1, closes[i].scale(), false);
    bars[i].high = *checked_add(closes[i], *checked_mul(Decimal::from_i64(up[i % up.size()]), unit));
    bars[i].low = *checked_sub(closes[i], *checked_mul(Decimal::from_i64(down[i % down.size()]), unit));
  }
  return bars;
}

// Holds finished bars rather than closes, because %K depends on highs and lows that closes alone
// do not give.
struct StochasticCase {
  const char* name;
  std::vector<DailyPrice> bars;
  StochasticParams params;
  bool decided;
};

TEST(StochasticShadow, DecidesOrDeclinesAndAlwaysMatchesTheDecimalRule) {
  const StochasticParams standard{3, 2, dec("20"), dec("80")};
  const auto swings = decimals({"10", "14", "9", "15", "8", "13", "12", "16", "7", "11", "10", "17", "6", "9"});
  // The threshold case works out by hand: close 10, high 14 and low 9 give %K = (10 - 9) / (14 -
  // 9) = 20%, exactly the oversold level. The two flat cases share the same bars and differ in
  // thresholds: with 20 and 80 a value of 50 is in neither zone, while with 60 and 80 it is
  // oversold and the exact tie between %K and %D matters.
  const StochasticCase cases[] = {
      {"too few bars", bars_around(decimals({"1", "2"}), {1}, {1}), standard, true},
      {"swings", bars_around(swings, {1, 2, 0}, {2, 0, 1}), standard, true},
      {"swings, periods 1 and 1", bars_around(swings, {1, 2, 3}, {2, 3, 1}), {1, 1, dec("20"), dec("80")}, true},
      {"flat: %K and %D exactly 50, the thresholds rule both out", bars_around(repeated("7.5", 10), {0}, {0}), standard,
       true},
      {"flat: %K and %D exactly 50 between thresholds around it",
       bars_around(repeated("7.5", 10), {0}, {0}),
       {3, 2, dec("60"), dec("80")},
       false},
      {"closing at the high: %K exactly 100 with %D catching up", bars_around(ramp(10, 2, 12, 0), {0}, {3}), standard,
       false},
      {"%K exactly at a threshold",
       bars_around(decimals({"10", "10", "10", "10", "10"}), {4}, {1}),
       {1, 1, dec("20"), dec("80")},
       false},
      {"six fraction digits", bars_around(ramp(5, 7, 12, 6), {3, 1}, {2, 5}), standard, true},
      {"prices too wide for 64 bits at one scale",
       bars_around(concat(ramp(1, 1, 5, 0), decimals({"1000000000.0000000001"})), {1}, {1}), standard, false},
  };
  for (const StochasticCase& c : cases) {
    const auto& p = c.params;
    const auto shadow = stochastic_shadow(c.bars, p.k_period, p.d_period, p.oversold, p.overbought);
    const auto expected = decimal_stochastic_signals(c.bars, p);
    expect_case(c.name, shadow, c.decided, generate_signals(c.bars, p), expected);
  }
}

TEST(StochasticShadow, KeepsTheDecimalPathsOverflowOfAHugeK) {
  // A range of 10^-20 under a close 10^7 above the low: %K = 10^29 overflows the product.
  auto bars = bars_of(decimals({"10000000", "10000000", "10000000"}));
  // The close stays at 10^7, far outside its own bar's range, which real bars would not show. The
  // quotient 10^7 / 10^-20 = 10^27 still fits a decimal; only the multiplication by 100 takes it
  // out of range, hence the multiplication error expected below.
  for (auto& bar : bars) {
    bar.low = Decimal{};
    bar.high = dec("0.00000000000000000001");
  }
  const StochasticParams p{1, 1, dec("20"), dec("80")};
  EXPECT_FALSE(stochastic_shadow(bars, p.k_period, p.d_period, p.oversold, p.overbought));
  const auto expected = decimal_stochastic_signals(bars, p);
  ASSERT_FALSE(expected);
  EXPECT_EQ(engine_error_text(expected.error()), "Calculation error: Multiplication overflowed");
  EXPECT_EQ(letters(generate_signals(bars, p)), letters(expected));
}

// Random walks of small whole steps (many zero changes, repeated values, exact threshold hits), some with
// long flat stretches: half at scales 0 to 6 around 1 to 2,000 units, a quarter of tiny prices at scales 20
// to 28, a quarter of prices near 10^16 (at scales 0 to 2) moving by up to 10^12 units. Compared bar for bar with the
// decimal rules; together well over 200,000 bars for each shadow.
std::vector<Decimal> random_walk(std::mt19937_64& rng, std::size_t count) {
  // Regimes 0 and 1 share the ordinary scales, 2 gives the tiny prices and 3 the large ones. All
  // draws come from the caller's generator, so adding, removing or reordering one changes every
  // later series of that test's seed.
  const int regime = static_cast<int>(rng() % 4);
  const std::uint32_t scale = regime == 2   ? 20 + static_cast<std::uint32_t>(rng() % 9)
                              : regime == 3 ? static_cast<std::uint32_t>(rng() % 3)
                                            : static_cast<std::uint32_t>(rng() % 7);
  std::int64_t step_unit = 1;
  // Only regime 3 draws an exponent, 0 to 12, giving steps from 1 to 10^12 units; the others keep
  // a unit of 1.
  for (std::uint64_t k = regime == 3 ? rng() % 13 : 0; k > 0; --k) step_unit *= 10;
  const std::int64_t spread = 1 + static_cast<std::int64_t>(rng() % 4);
  // Regime 3 starts at or above 10^16, past 2^53 (about 9.007 * 10^15), so not every whole number
  // there is an exact double.
  std::int64_t value = regime == 3 ? 10'000'000'000'000'000 + static_cast<std::int64_t>(rng() % 1'000'000'000'000'000)
                                   : 1 + static_cast<std::int64_t>(rng() % 2000);
  const bool flats = rng() % 3 == 0;
  std::vector<Decimal> out;
  for (std::size_t i = 0; i < count; ++i) {
    if (flats && rng() % 50 == 0) {
      const std::size_t stretch = rng() % 60;
      // Repeats the last close without moving the walk's value, so the walk resumes where it
      // paused. A stretch at the very start has no close to repeat and uses zero.
      for (std::size_t k = 0; k < stretch && out.size() < count; ++k)
        out.push_back(out.empty() ? Decimal{} : out.back());
      if (out.size() >= count) break;
    }
    // Uniform from -spread to +spread. With a spread of 1 the steps are -1, 0 and 1, so about a
    // third of the bars do not change.
    value += (static_cast<std::int64_t>(rng() % (2 * spread + 1)) - spread) * step_unit;
    // Reflects the walk at zero, so prices stay non-negative: 1 with a step of -3 becomes 2.
    if (value < 0) value = -value;
    out.push_back(*Decimal::from_parts(static_cast<unsigned __int128>(value), scale, false));
  }
  // Each pass adds one close on top of any stretch, so the list can grow past the requested count.
  // This trims the extra closes; it never has to fill any in.
  out.resize(count);
  return out;
}

// Kept in ascending order with nine entries: the tests draw indexes modulo 9 and order two
// thresholds by comparing their indexes. The repeating thirds have no exact double.
const char* const kThresholds[] = {
    "20", "25", "30", "33.3333333333333333333333333333", "50", "66.6666666666666666666666666667", "70", "75", "80"};

TEST(RsiReversalShadow, RandomSeriesGiveTheDecimalSignals) {
  std::mt19937_64 rng(20261216);
  std::size_t bars_checked = 0, bars_decided = 0;
  while (bars_checked < 240'000) {
    const auto bars = bars_of(random_walk(rng, 50 + rng() % 400));
    const std::uint32_t period = 1 + static_cast<std::uint32_t>(rng() % 20);
    std::size_t a = rng() % 9, b = rng() % 9;
    // Equal draws move to the next entry, wrapping from 8 to 0, and the swap then restores the
    // order. The oversold level is therefore strictly below the overbought one.
    if (a == b) b = (a + 1) % 9;
    if (a > b) std::swap(a, b);
    const RsiReversalParams p{period, dec(kThresholds[a]), dec(kThresholds[b])};
    const auto expected = decimal_rsi_signals(bars, p);
    const auto shadow = rsi_reversal_shadow(bars, p.period, p.oversold, p.overbought);
    // A declined series skips this block but is still compared through the generator below. Where
    // the shadow does decide, the decimal path must have succeeded too, so signals in place of an
    // error count as a failure.
    if (shadow) {
      ASSERT_TRUE(expected) << bars_checked;
      ASSERT_EQ(letters(*shadow), letters(expected)) << bars_checked;
      bars_decided += bars.size();
    }
    ASSERT_EQ(letters(generate_signals(bars, p)), letters(expected)) << bars_checked;
    bars_checked += bars.size();
  }
  // Most series are decided by the shadow, so the comparison above exercises it.
  EXPECT_GT(bars_decided, bars_checked / 2);
}

// A threshold at or just beside one of the indicator's own decimal values: the shadow must decline or agree.
const char* const kOffsets[] = {"0",
                                "0.0000000000000000000000000001",
                                "0.000000000000000000000000001",
                                "0.00000000000000000001",
                                "0.0000000000001",
                                "0.00000000001",
                                "0.000000001",
                                "0.000001"};

Decimal beside(std::mt19937_64& rng, const Decimal& value) {
  // One draw in eight picks the zero offset and leaves the value itself as the threshold. The
  // smallest other offset is 10^-28, the finest step a decimal has. The modulus must match the
  // length of the table.
  const Decimal offset = dec(kOffsets[rng() % 8]);
  return *(rng() % 2 ? checked_add(value, offset) : checked_sub(value, offset));
}

// Two thresholds beside two present values of `series`, in order inside (0, 100); nullopt when none fit.
std::optional<std::pair<Decimal, Decimal>> thresholds_beside(std::mt19937_64& rng, const IndicatorSeries& series) {
  // Drops the bars for which the indicator has no value yet, so thresholds come only from values
  // the rule really compares.
  const std::vector<Decimal> present = compact_present(series);
  if (present.size() < 2) return std::nullopt;
  Decimal a = beside(rng, present[rng() % present.size()]), b = beside(rng, present[rng() % present.size()]);
  if (b < a) std::swap(a, b);
  // Strict on all sides: the same value picked twice with zero offsets is rejected, and so is an
  // RSI of exactly 0 or 100 used as it stands.
  if (!(Decimal{} < a && a < b && b < Decimal::from_u64(100))) return std::nullopt;
  return std::pair{a, b};
}

TEST(RsiReversalShadow, ThresholdsAtOrBesideAnRsiValueGiveTheDecimalSignals) {
  std::mt19937_64 rng(1216);
  std::size_t bars_checked = 0, series_decided = 0;
  while (bars_checked < 200'000) {
    const auto bars = bars_of(random_walk(rng, 100 + rng() % 200));
    const std::uint32_t period = 1 + static_cast<std::uint32_t>(rng() % 15);
    const auto rsi = relative_strength_index(closes_of(bars), period);
    // A series without usable values or thresholds is replaced by a fresh one and adds nothing to
    // the bar count, so the total covers only compared bars.
    if (!rsi) continue;
    const auto thresholds = thresholds_beside(rng, *rsi);
    if (!thresholds) continue;
    const RsiReversalParams p{period, thresholds->first, thresholds->second};
    const auto expected = decimal_rsi_signals(bars, p);
    // Thresholds this close often leave the shadow unable to decide, so declining is accepted here
    // and only wrong signals fail.
    if (const auto shadow = rsi_reversal_shadow(bars, p.period, p.oversold, p.overbought)) {
      ASSERT_EQ(letters(*shadow), letters(expected)) << bars_checked;
      ++series_decided;
    }
    ASSERT_EQ(letters(generate_signals(bars, p)), letters(expected)) << bars_checked;
    bars_checked += bars.size();
  }
  // Guards against an empty pass: if the shadow declined everything, the comparison inside the
  // branch would never run.
  EXPECT_GT(series_decided, 100u);
}

TEST(MacdShadow, RandomSeriesGiveTheDecimalSignals) {
  std::mt19937_64 rng(61212026);
  std::size_t bars_checked = 0, bars_decided = 0;
  while (bars_checked < 240'000) {
    const auto bars = bars_of(random_walk(rng, 50 + rng() % 400));
    const std::uint32_t fast = 1 + static_cast<std::uint32_t>(rng() % 12);
    // Always at least one above the fast period, so the slow average is really the slower one; the
    // largest pair is 12 and 32.
    const std::uint32_t slow = fast + 1 + static_cast<std::uint32_t>(rng() % 20);
    const MacdParams p{fast, slow, 1 + static_cast<std::uint32_t>(rng() % 10)};
    const auto expected = decimal_macd_signals(bars, p);
    const auto shadow = macd_shadow(bars, p.fast_period, p.slow_period, p.signal_period);
    if (shadow) {
      ASSERT_TRUE(expected) << bars_checked;
      ASSERT_EQ(letters(*shadow), letters(expected)) << bars_checked;
      bars_decided += bars.size();
    }
    ASSERT_EQ(letters(generate_signals(bars, p)), letters(expected)) << bars_checked;
    bars_checked += bars.size();
  }
  EXPECT_GT(bars_decided, bars_checked / 2);
}

// A close as the shadows read it on its own: its mantissa over 10^scale, each the nearest double.
double own_quotient(const Decimal& close) {
  double power = 1;
  for (std::uint32_t k = 0; k < close.scale(); ++k) power *= 10;  // exact to 10^22, then as the table holds it
  const double power_of_ten[] = {1e23, 1e24, 1e25, 1e26, 1e27, 1e28};
  // Powers up to 10^22 are exact doubles, so the product above carries no error. Beyond that
  // repeated multiplication may round differently from the nearest double, so the literal is used:
  // scale 23 takes entry 0 and scale 28 entry 5.
  if (close.scale() > 22) power = power_of_ten[close.scale() - 23];
  const double magnitude = static_cast<double>(close.mantissa()) / power;
  return close.is_negative() ? -magnitude : magnitude;
}

void expect_own_quotients(const std::vector<Decimal>& closes, const char* name) {
  const auto bars = bars_of(closes);
  SharedCloses shared{bars, std::nullopt};
  const std::vector<double> read = approximate_closes(shared);
  // Fatal, since the loop indexes both lists together.
  ASSERT_EQ(read.size(), closes.size()) << name;
  for (std::size_t i = 0; i < closes.size(); ++i) {
    const double expected = own_quotient(closes[i]);
    // Compares bit patterns, not values: there is no tolerance, and 0.0 and -0.0, which compare
    // equal as doubles, count as different.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(read[i]), std::bit_cast<std::uint64_t>(expected))
        << name << ": " << to_string(closes[i]);
  }
}

TEST(ApproximateCloses, EachCloseIsItsOwnQuotientBitForBit) {
  // Read at the common scale where every numerator is an exact double, each value on its own elsewhere.
  struct Case {
    const char* name;
    std::vector<Decimal> closes;
  };
  // The boundaries matter because one division of two exact doubles rounds only once: 2.50 gives
  // the same bits as 250 / 100 or as 25000 / 10000 at a common scale. Above 2^53 =
  // 9007199254740992 a numerator may itself round, and raising the scale could then change the
  // result. The cases sit on and just past that limit, around the exact power 10^22, at 2^62 and
  // at the largest decimal.
  const Case cases[] = {
      {"mixed scales", decimals({"1", "0.1", "2.50", "-3.125", "1234.5678"})},
      {"largest exact numerator", decimals({"9007199254740992", "1"})},
      {"one past it", decimals({"9007199254740993", "1"})},
      {"past it once raised", decimals({"900719925474099.3", "1"})},
      {"22 fraction digits", decimals({"0.0000000000000000000003", "1"})},
      {"23 fraction digits", decimals({"0.00000000000000000000003", "1"})},
      {"28 fraction digits", decimals({"0.0000000000000000000000000001", "79228162514264337593543950335"})},
      {"beyond 2^62", decimals({"4611686018427387904", "0.5"})},
      {"zero and negatives", decimals({"0", "-0.000001", "-7"})},
      {"no bars", {}},
  };
  for (const Case& c : cases) expect_own_quotients(c.closes, c.name);

  std::mt19937_64 rng(20261216);
  std::size_t values = 0;
  while (values < 200000) {
    const std::size_t n = 1 + rng() % 20;
    const std::uint32_t top = static_cast<std::uint32_t>(rng() % 3 == 0 ? rng() % 29 : rng() % 8);
    // Mostly up to 54 bits, one past the 53 a double holds, so values fall on both sides of the
    // exact limit. About a quarter of the draws allow up to 96 bits, the full width of a decimal
    // mantissa.
    const int width = 1 + static_cast<int>(rng() % (rng() % 4 == 0 ? 96 : 54));
    std::vector<Decimal> closes;
    for (std::size_t i = 0; i < n; ++i) {
      // Joins two draws into 128 random bits and keeps the top ones, so the mantissa is below
      // 2^width. The width is at least 1, which keeps the shift at 127 or less; shifting by 128
      // would be undefined.
      const u128 mantissa = (static_cast<u128>(rng()) << 64 | rng()) >> (128 - width);
      closes.push_back(*Decimal::from_parts(mantissa, static_cast<std::uint32_t>(rng() % (top + 1)), rng() % 5 == 0));
    }
    expect_own_quotients(closes, "random");
    // A fatal failure inside the helper returns only from the helper, so the loop has to check for
    // it and stop by itself.
    if (::testing::Test::HasFatalFailure()) return;
    values += n;
  }
}

TEST(StochasticShadow, RandomSeriesGiveTheDecimalSignals) {
  std::mt19937_64 rng(12162026);
  std::size_t bars_checked = 0, bars_decided = 0;
  while (bars_checked < 240'000) {
    const auto closes = random_walk(rng, 50 + rng() % 400);
    // Highs and lows 0 to 2 units out (closes at the high or low, flat windows, %K of exactly 0, 50, 100)
    // or, for every other series, up to 40 units out.
    const int reach = rng() % 2 ? 3 : 41;
    // Lengths 7 and 5 share no factor, so the pairs of high and low offsets repeat only after 35
    // bars.
    std::vector<int> up(7), down(5);
    for (int& u : up) u = static_cast<int>(rng() % reach);
    for (int& d : down) d = static_cast<int>(rng() % reach);
    const auto bars = bars_around(closes, up, down);
    std::size_t a = rng() % 9, b = rng() % 9;
    if (a == b) b = (a + 1) % 9;
    if (a > b) std::swap(a, b);
    const StochasticParams p{1 + static_cast<std::uint32_t>(rng() % 15), 1 + static_cast<std::uint32_t>(rng() % 5),
                             dec(kThresholds[a]), dec(kThresholds[b])};
    const auto expected = decimal_stochastic_signals(bars, p);
    const auto shadow = stochastic_shadow(bars, p.k_period, p.d_period, p.oversold, p.overbought);
    if (shadow) {
      ASSERT_TRUE(expected) << bars_checked;
      ASSERT_EQ(letters(*shadow), letters(expected)) << bars_checked;
      bars_decided += bars.size();
    }
    ASSERT_EQ(letters(generate_signals(bars, p)), letters(expected)) << bars_checked;
    bars_checked += bars.size();
  }
  // A lower share than the RSI and MACD tests ask for: narrow bars often put %K exactly on 0, 50
  // or 100, and such ties can make the shadow decline, as the table cases show.
  EXPECT_GT(bars_decided, bars_checked / 4);
}

TEST(StochasticShadow, ThresholdsAtOrBesideAValueOfKOrDGiveTheDecimalSignals) {
  std::mt19937_64 rng(2612);
  std::size_t bars_checked = 0, series_decided = 0;
  while (bars_checked < 200'000) {
    const auto closes = random_walk(rng, 100 + rng() % 200);
    std::vector<int> up(7), down(5);
    for (int& u : up) u = static_cast<int>(rng() % 41);
    for (int& d : down) d = static_cast<int>(rng() % 41);
    const auto bars = bars_around(closes, up, down);
    // The periods are drawn before the thresholds, because the thresholds are taken from the
    // values that this very pair of periods produces.
    const std::uint32_t k_period = 1 + static_cast<std::uint32_t>(rng() % 15);
    const std::uint32_t d_period = 1 + static_cast<std::uint32_t>(rng() % 5);
    std::vector<Decimal> highs, lows;
    for (const auto& bar : bars) {
      highs.push_back(bar.high);
      lows.push_back(bar.low);
    }
    const auto st = stochastic(highs, lows, closes_of(bars), k_period, d_period);
    if (!st) continue;
    // Picks %K or %D with equal chance, so exact and near hits are tried on both lines.
    const auto thresholds = thresholds_beside(rng, rng() % 2 ? st->percent_k : st->percent_d);
    if (!thresholds) continue;
    const StochasticParams p{k_period, d_period, thresholds->first, thresholds->second};
    const auto expected = decimal_stochastic_signals(bars, p);
    if (const auto shadow = stochastic_shadow(bars, p.k_period, p.d_period, p.oversold, p.overbought)) {
      ASSERT_EQ(letters(*shadow), letters(expected)) << bars_checked;
      ++series_decided;
    }
    ASSERT_EQ(letters(generate_signals(bars, p)), letters(expected)) << bars_checked;
    bars_checked += bars.size();
  }
  EXPECT_GT(series_decided, 100u);
}

}  // namespace
}  // namespace kelvatro
