// The double-precision shadow of the Bollinger bands against the decimal bands it stands in for: a
// table of series where the shadow must decide or must decline (flat windows, closes exactly on a band,
// huge and tiny prices, a huge multiplier, period 1, too few bars, too many digits for the running
// squares, negative closes), variances on which the decimal square root never converges, the division
// by the period as one multiplication against the decimal division (edges and 250,000 random
// dividends; its 64-bit removal of zeros against the 128-bit one), random series with many exact ties
// and random series whose last close is moved onto a band checked signal for signal, and series that
// leave the shadow or its 64-bit forms part-way still giving the decimal path's signals and error.
#include "engine/fast/bollinger_shadow.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/bollinger_squares.h"
#include "engine/decimal_ops.h"
#include "engine/generators.h"
#include "engine/indicators.h"
#include "tests/support/checked_values.h"
#include "tests/support/daily_bars.h"

namespace kelvatro {
namespace {

using testing::dec;

std::vector<Decimal> decs(std::initializer_list<const char*> texts) {
  std::vector<Decimal> out;
  for (const char* t : texts) out.push_back(dec(t));
  return out;
}

std::vector<DailyPrice> bars_of(const std::vector<Decimal>& closes) { return testing::daily_bars_of(closes); }

// The exact path's signals (the BollingerBands rule on the decimal bands), errors included.
EngineResult<std::vector<Signal>> decimal_signals(const std::vector<Decimal>& closes, std::uint32_t period,
                                                  Decimal multiplier) {
  return generate_signals(bars_of(closes), BollingerBandsParams{period, multiplier}, FastPaths::Off);
}

std::string signals_text(std::span<const Signal> signals) {
  std::string s;
  for (Signal v : signals) s += v == Signal::Buy ? 'B' : v == Signal::Sell ? 'S' : '.';
  return s;
}

std::string text_of(const EngineResult<std::vector<Signal>>& r) {
  return r ? signals_text(*r) : "error: " + r.error().text;
}

std::string text_of(const std::optional<std::vector<Signal>>& r) { return r ? signals_text(*r) : "declined"; }

struct ShadowCase {
  const char* name;
  std::vector<Decimal> closes;
  std::uint32_t period;
  Decimal multiplier;
  bool decides;
  const char* signals;  // the decimal path's, which the generator must give either way
};

TEST(BollingerShadow, DecidesOrDeclinesAtTheEdges) {
  const std::vector<ShadowCase> cases = {
      {"flat: both bands are the close itself", decs({"10", "10", "10", "10", "10"}), 4, dec("2"), true, "....."},
      {"flat, then a drop below the lower band", decs({"10", "10", "10", "10", "10", "9"}), 4, dec("1"), true,
       "......"},
      {"period 1: every window flat", decs({"1", "2", "3", "2", "1"}), 1, dec("2"), true, "....."},
      {"period 3: a middle band of 28 digits", decs({"1", "2", "4", "2", "1"}), 3, dec("2"), false, "....."},
      {"too few bars", decs({"1", "2", "3"}), 5, dec("2"), true, "..."},
      // (0,0,0,0,5): mean 1, variance 4, upper band 1 + 2 x 2 = 5, the close itself.
      {"close exactly on the upper band", decs({"1", "0", "0", "0", "0", "5"}), 5, dec("2"), false, ".....S"},
      {"close exactly on the lower band", decs({"1", "5", "5", "5", "5", "0"}), 5, dec("2"), false, ".....B"},
      {"close just inside the upper band", decs({"1", "0", "0", "0", "0.01", "4.99"}), 5, dec("2"), true, "......"},
      {"a random walk of cents", decs({"10.00", "10.10", "9.95", "10.40", "10.20", "9.10", "9.30", "11.00"}), 4,
       dec("1.5"), true, ".....B.."},
      {"tiny prices", decs({"0.0000000001", "0.0000000003", "0.0000000001", "0.0000000009", "0.0000000002"}), 2,
       dec("0.5"), true, "..BSB"},
      {"huge prices: the bands near the end of the range", decs({"100000000000000", "300000000000000", "0"}), 2,
       dec("100000000000000"), false, "..."},
      {"a huge multiplier", decs({"1", "2", "1", "3"}), 2, dec("1000000000000000000000000000"), false, "...."},
      {"too many digits for the running squares", decs({"1.123456789012345", "2", "1", "3"}), 2, dec("2"), false,
       "...."},
      {"an average that overflows", decs({"79228162514264337593543950335", "1", "1"}), 3, dec("2"), false,
       "error: Addition overflowed"},
      {"negative and zero closes", decs({"-1", "0", "1", "-2", "3", "0", "-4", "-1", "2"}), 2, dec("0.5"), true,
       "...BSB.S."},
      {"negative closes, period 4", decs({"-1.5", "0", "-0.5", "-2", "-3", "0", "-4", "-1", "-2"}), 4, dec("1"), true,
       ".....SB.."},
      {"a multiplier of 28 digits", decs({"10.00", "10.10", "9.95", "10.40", "10.20", "9.10", "9.30", "11.00"}), 4,
       dec("1.5000000000000000000000000001"), true, ".....B.."},
      // Period 2 puts the bands at M +/- k |a - b| / 2: with k = 1 each close is a band, with k one unit
      // below 1 each close lies 1e-28 x |a - b| / 2 beyond its band.
      {"period 2, multiplier 1: every close on a band", decs({"1", "2", "1", "3", "0"}), 2, dec("1"), false, "..BSB"},
      {"period 2, a multiplier one unit below 1", decs({"1", "3", "2", "5", "1"}), 2,
       dec("0.9999999999999999999999999999"), false, "..BSB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decimal = decimal_signals(c.closes, c.period, c.multiplier);
    const auto shadow = bollinger_shadow(c.closes, c.period, c.multiplier);
    EXPECT_EQ(text_of(decimal), c.signals);
    EXPECT_EQ(shadow.has_value(), c.decides) << text_of(shadow);
    if (shadow) {
      EXPECT_EQ(signals_text(*shadow), text_of(decimal));
    }
    const auto generated = generate_signals(bars_of(c.closes), BollingerBandsParams{c.period, c.multiplier});
    EXPECT_EQ(text_of(generated), text_of(decimal));
  }
}

// Windows whose exact variance is one on which the decimal square root alternates between two guesses
// and never converges: 62.771017353866807638357894231 (period 11: its root sits on the edge of a scale
// band) and 4.0000000000000000000000000003 (period 60: its root sits on a half-way point). The shadow
// must decline and the generator report that error, or the earlier bar's overflow where one comes first.
std::vector<Decimal> alternating_window_11() {
  return decs({"58.0000000000009", "41.9999999999991", "52.0000000000005", "47.9999999999995", "54.0000000000000",
               "46.0000000000000", "66.1240974102189", "33.8759025897811", "51.1198563086500", "48.8801436913500",
               "50.0000000000000"});
}

std::vector<Decimal> alternating_window_60() {
  std::vector<Decimal> out;
  for (int i = 0; i < 28; ++i) {
    out.push_back(dec("52.0000000000037"));
    out.push_back(dec("47.9999999999963"));
  }
  for (const char* t : {"52.6279075776538", "47.3720924223462", "51.0459931944785", "48.9540068055215"}) {
    out.push_back(dec(t));
  }
  return out;
}

TEST(BollingerShadow, SquareRootsThatNeverConvergeGiveTheDecimalError) {
  const Decimal huge = dec("79228162514264337593543950335");
  const auto window = alternating_window_11();
  std::vector<Decimal> after_a_wide_bar = window;
  after_a_wide_bar.insert(after_a_wide_bar.begin(), dec("51"));
  std::vector<Decimal> then_more_bars = window;
  for (int i = 0; i < 5; ++i) then_more_bars.push_back(dec("50"));
  struct Case {
    const char* name;
    std::vector<Decimal> closes;
    std::uint32_t period;
    Decimal multiplier;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"the variance 62.771017353866807638357894231", window, 11, dec("2"), "error: Square root did not converge"},
      {"the variance 4.0000000000000000000000000003", alternating_window_60(), 60, dec("2"),
       "error: Square root did not converge"},
      {"later bars do not change it", then_more_bars, 11, dec("2"), "error: Square root did not converge"},
      {"before its own bar's width overflows", window, 11, huge, "error: Square root did not converge"},
      {"after an earlier bar's width overflowed", after_a_wide_bar, 11, huge, "error: Multiplication overflowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(bollinger_shadow(c.closes, c.period, c.multiplier).has_value());
    const auto decimal = decimal_signals(c.closes, c.period, c.multiplier);
    EXPECT_EQ(text_of(decimal), c.expected);
    EXPECT_EQ(text_of(generate_signals(bars_of(c.closes), BollingerBandsParams{c.period, c.multiplier})),
              text_of(decimal));
  }
  // The fixtures reach those variances through the exact running squares, the form the shadow takes.
  for (const auto& [closes, variance] : {std::pair{window, "62.771017353866807638357894231"},
                                         std::pair{alternating_window_60(), "4.0000000000000000000000000003"}}) {
    const auto period = static_cast<std::uint32_t>(closes.size());
    ExactSquares squares = start_exact_squares(closes, period);
    const Decimal middle = *simple_moving_average(closes, period)->back();
    const auto sum = next_exact_squares(squares, closes.size() - 1, middle);
    ASSERT_TRUE(sum.has_value()) << variance;
    EXPECT_EQ(to_string(*checked_div(*sum, Decimal::from_u64(period))), variance);
  }
}

// The multiplication that stands in for the division by the period, against the decimal division: the
// edges (zero, the largest 64-bit mantissa, quotients at scale 28 and at the 96-bit limit, periods that
// are not 2^a 5^b or whose power of five is past 5^5), then random dividends and periods.
std::string quotient_text(const std::expected<Decimal, DecimalError>& q) {
  return q ? to_string(*q) + (q->is_negative() ? " (negative)" : "") : "error";
}

std::string shortcut_text(Decimal n, std::uint32_t period) {
  const auto f = bollinger_shadow_detail::period_factor(period);
  if (!f) return "no factor";
  const auto q = bollinger_shadow_detail::divide_by_period(n, *f);
  return q ? quotient_text(*q) : "declined";
}

TEST(BollingerShadow, DivisionByThePeriodAsTheDecimalDivision) {
  struct Case {
    const char* n;
    std::uint32_t period;
    const char* expected;  // the shortcut's answer, which must be the division's when given
  };
  const std::vector<Case> cases = {
      {"0", 20, "0"},
      {"0.00", 20, "0.00"},
      {"-12.34", 20, "-0.617 (negative)"},
      {"10.00", 20, "0.50"},
      {"18446744073709551615", 20, "922337203685477580.75"},
      {"18446744073709551616", 20, "declined"},
      {"1.000000000000000000000000001", 20, "declined"},  // past 64 bits
      {"0.00000000000000000000000001", 20, "0.0000000000000000000000000005"},
      {"0.000000000000000000000000001", 20, "declined"},  // two more digits pass scale 28
      {"123", 1, "123"},
      {"123", 3, "no factor"},
      {"123", 15625, "no factor"},
      {"123", 3125, "0.03936"},
      {"7", 1024, "0.0068359375"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    const std::string got = shortcut_text(dec(c.n), c.period);
    EXPECT_EQ(got, c.expected);
    if (got != "no factor" && got != "declined") {
      EXPECT_EQ(got, quotient_text(checked_div(dec(c.n), Decimal::from_u64(c.period))));
    }
  }
  std::mt19937_64 rng{1712};
  const std::uint32_t periods[] = {1, 2, 4, 5, 8, 10, 16, 20, 25, 40, 50, 64, 100, 125, 200, 250, 625, 3125, 4096};
  int given = 0;
  for (int i = 0; i < 250000; ++i) {
    const std::uint32_t period = periods[rng() % std::size(periods)];
    const unsigned __int128 m = rng() >> (rng() % 64);
    const auto scale = static_cast<std::uint32_t>(rng() % 29);
    const Decimal n = *Decimal::from_parts(m, scale, rng() % 2 == 0);
    const std::string got = shortcut_text(n, period);
    if (got == "declined") continue;
    ++given;
    ASSERT_EQ(got, quotient_text(checked_div(n, Decimal::from_u64(period)))) << to_string(n) << " / " << period;
  }
  EXPECT_GT(given, 200000);
}

// divide_by_period as it was before its 64-bit way of removing the quotient's zeros: the reference that
// way must match field for field.
std::optional<Decimal> divide_by_period_128(const Decimal& n, bollinger_shadow_detail::PeriodFactor f) {
  const unsigned __int128 m = n.mantissa();
  if ((m >> 64) != 0) return std::nullopt;
  if (m == 0) return DecimalInline::make(0, n.scale(), false);
  if (f.digits > kDecimalMaxScale - n.scale()) return std::nullopt;
  unsigned __int128 q = m * f.factor;
  if (q >= DecimalInline::kLimit) return std::nullopt;
  const std::uint32_t zeros = DecimalInline::strip_trailing_zeros(q, f.digits);
  return DecimalInline::make(q, n.scale() + f.digits - zeros, n.is_negative());
}

std::string fields_text(const std::optional<Decimal>& q) {
  if (!q) return "declined";
  const unsigned __int128 m = q->mantissa();
  return std::to_string(static_cast<std::uint64_t>(m >> 64)) + ":" + std::to_string(static_cast<std::uint64_t>(m)) +
         " scale " + std::to_string(q->scale()) + (q->is_negative() ? " negative" : "");
}

// The 64-bit zero removal against the 128-bit one: quotients on both sides of 2^64, with no zeros, with
// exactly as many as the period's digits and with more, at the largest power of five the factor takes;
// then random dividends, many with trailing zeros.
TEST(BollingerShadow, SixtyFourBitZeroRemovalAsTheWideOne) {
  struct Case {
    const char* n;
    std::uint32_t period;
  };
  const std::vector<Case> cases = {
      {"3689348814741910323", 20},  // q = 5 m = 2^64 - 1
      {"3689348814741910324", 20},  // q = 2^64 + 1: the wide way
      {"3689348814741910320", 20},  // q just below 2^64, two zeros
      {"3689348814741910340", 20},  // q past 2^64, two zeros
      {"7", 20},
      {"2", 20},
      {"20", 20},
      {"200", 20},
      {"1000000", 20},
      {"-40.00", 20},
      {"0.0000000000000000000000002", 20},  // the quotient at scale 28
      {"5", 4096},
      {"1024", 4096},
      {"4096000", 4096},
      {"18446744073709551615", 4096},
      {"6103515625", 3125},
      {"3", 3125},
      {"18446744073709551615", 1},
      {"18446744073709551615", 2},
      {"9223372036854775808", 2},
      {"100", 100},
      {"1", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.n) + " / " + std::to_string(c.period));
    const auto f = bollinger_shadow_detail::period_factor(c.period);
    ASSERT_TRUE(f);
    EXPECT_EQ(fields_text(bollinger_shadow_detail::divide_by_period(dec(c.n), *f)),
              fields_text(divide_by_period_128(dec(c.n), *f)));
  }
  std::mt19937_64 rng{1612};
  const std::uint32_t periods[] = {1, 2, 4, 5, 8, 10, 16, 20, 25, 40, 50, 64, 100, 125, 200, 250, 625, 3125, 4096};
  const std::uint64_t pow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  int narrow = 0;
  for (int i = 0; i < 300000; ++i) {
    const std::uint32_t period = periods[rng() % std::size(periods)];
    const auto f = *bollinger_shadow_detail::period_factor(period);
    std::uint64_t m = rng() >> (rng() % 64);
    if (rng() % 2 == 0) m = (m >> 24) * pow10[rng() % std::size(pow10)];       // trailing zeros
    if (rng() % 4 == 0) m = (~std::uint64_t{0} / f.factor) + (rng() % 9) - 4;  // q around 2^64
    const Decimal n = *Decimal::from_parts(m, static_cast<std::uint32_t>(rng() % 29), rng() % 2 == 0);
    const auto got = bollinger_shadow_detail::divide_by_period(n, f);
    if (got && (static_cast<unsigned __int128>(m) * f.factor >> 64) == 0) ++narrow;
    ASSERT_EQ(fields_text(got), fields_text(divide_by_period_128(n, f))) << to_string(n) << " / " << period;
  }
  EXPECT_GT(narrow, 200000);
}

// The shadow (where it decides) and the generator against the decimal bands for one series; 1 when the
// shadow decided it.
int shadow_gives_the_decimal_signals(const std::vector<Decimal>& closes, std::uint32_t period, Decimal multiplier,
                                     int series) {
  const auto decimal = decimal_signals(closes, period, multiplier);
  const auto shadow = bollinger_shadow(closes, period, multiplier);
  if (shadow) {
    EXPECT_EQ(signals_text(*shadow), text_of(decimal)) << "series " << series;
  }
  EXPECT_EQ(text_of(generate_signals(bars_of(closes), BollingerBandsParams{period, multiplier})), text_of(decimal))
      << "series " << series;
  return shadow ? 1 : 0;
}

// Prices on a coarse grid (many exact ties and flat windows) or of cents, at several scales; periods
// and multipliers that put closes on the bands now and then.
std::vector<Decimal> random_closes(std::mt19937_64& rng, std::size_t n) {
  std::vector<Decimal> out;
  const auto kind = rng() % 4;
  const std::uint32_t scale = kind == 0 ? 0 : static_cast<std::uint32_t>(rng() % 5);
  std::int64_t level = 1000 + static_cast<std::int64_t>(rng() % 100000);
  for (std::size_t i = 0; i < n; ++i) {
    switch (kind) {
      case 0:
        level = static_cast<std::int64_t>(rng() % 4);
        break;  // 0..3, whole numbers
      case 1:
        level += static_cast<std::int64_t>(rng() % 3) - 1;
        break;  // steps of one last digit
      default:
        level += static_cast<std::int64_t>(rng() % 201) - 100;
        break;
    }
    if (level < 0) level = -level;
    out.push_back(*Decimal::from_parts(static_cast<unsigned __int128>(level), scale, false));
  }
  return out;
}

TEST(BollingerShadow, RandomSeriesGiveTheDecimalSignals) {
  std::mt19937_64 rng{17122026};
  const Decimal multipliers[] = {dec("2"), dec("1"), dec("1.5"), dec("0.5"), dec("2.5"), dec("3")};
  int decided = 0, series = 0;
  std::size_t bars = 0;
  while (bars < 220000) {
    const std::size_t n = 5 + rng() % 60;
    const std::uint32_t periods[] = {1, 2, 4, 5, 8, 10, 16, 20};
    const std::uint32_t period = periods[rng() % std::size(periods)];
    const Decimal multiplier = multipliers[rng() % std::size(multipliers)];
    const std::vector<Decimal> closes = random_closes(rng, n);
    decided += shadow_gives_the_decimal_signals(closes, period, multiplier, series);
    if (::testing::Test::HasFailure()) return;
    bars += n;
    ++series;
  }
  // The comparison must mostly be of the shadow, not of the decimal path with itself.
  EXPECT_GT(decided, series / 2);
}

// The last close of each series moved onto a band: bisected at a scale of 0 to 14 digits to the two
// neighbours around the band, then left there or moved 2^j units away, so that the distances straddle
// the shadow's margin at every size; with negative closes, multipliers of 28 digits and periods 1 to 30.
// Half the series are tight: closes up to 2^50 units at the finest scale whose averages still keep the
// running squares exact (14 less the digits the period adds), spread by at most 2^36 units, so that the
// units of the closes lie far below the shadow's margin and its rounding errors.
Decimal random_multiplier(std::mt19937_64& rng) {
  static const char* const fixed[] = {"2",
                                      "2.0000000000000000000000000001",
                                      "1.9999999999999999999999999999",
                                      "0.0000000000000000000000000001",
                                      "3.1415926535897932384626433833",
                                      "0.5",
                                      "100000000000000",
                                      "1.0000000000000000000000000001"};
  if (rng() % 2 == 0) return dec(fixed[rng() % std::size(fixed)]);
  const unsigned __int128 m = (rng() >> (rng() % 64)) | 1;
  return *Decimal::from_parts(m, static_cast<std::uint32_t>(rng() % 29), false);
}

std::vector<Decimal> signed_closes(std::mt19937_64& rng, std::size_t n, std::uint32_t scale, bool tight) {
  const std::uint32_t bits = 1 + static_cast<std::uint32_t>(rng() % 40);
  const bool signs = rng() % 3 == 0;
  const std::uint64_t level = rng() >> 15;
  std::vector<Decimal> out;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t m = tight ? level + (rng() >> (28 + rng() % 36)) : rng() >> (64 - bits);
    out.push_back(*Decimal::from_parts(m, scale, signs && (tight ? i == 0 : rng() % 2 == 0)));
  }
  if (tight && signs) out[0] = out[1];
  return out;
}

// The last close set to `mantissa` units of 10^-scale (signed), and whether it then lies above the band.
bool above_band(std::vector<Decimal>& closes, std::uint32_t period, Decimal multiplier, bool upper,
                std::int64_t mantissa, std::uint32_t scale) {
  closes.back() =
      *Decimal::from_parts(static_cast<unsigned __int128>(mantissa < 0 ? -mantissa : mantissa), scale, mantissa < 0);
  const auto b = bollinger_bands(closes, period, multiplier);
  if (!b) return false;
  const auto& band = upper ? b->upper.back() : b->lower.back();
  return band && closes.back() > *band;
}

TEST(BollingerShadow, ClosesMovedOntoTheBandsGiveTheDecimalSignals) {
  std::mt19937_64 rng{20261217};
  int decided = 0, series = 0;
  std::size_t bars = 0;
  while (bars < 200000) {
    const std::uint32_t nice[] = {1, 2, 4, 5, 8, 10, 16, 20, 25};
    const std::uint32_t period =
        rng() % 2 == 0 ? nice[rng() % std::size(nice)] : 1 + static_cast<std::uint32_t>(rng() % 30);
    const std::size_t n = period + 1 + rng() % 20;
    const Decimal multiplier = random_multiplier(rng);
    const bool tight = rng() % 2 == 0;
    const auto factor = bollinger_shadow_detail::period_factor(period);
    const std::uint32_t finest = factor ? 14 - factor->digits : 14;
    const std::uint32_t close_scale = tight ? finest : static_cast<std::uint32_t>(rng() % 9);
    std::vector<Decimal> closes = signed_closes(rng, n, close_scale, tight);
    // The band as a function of the last close: bisect the close between -2^49 and 2^49 units.
    std::vector<Decimal> tail(closes.end() - period - 1, closes.end());
    const bool upper = rng() % 2 == 0;
    const auto scale = tight ? close_scale : static_cast<std::uint32_t>(rng() % 15);
    std::int64_t lo = -(std::int64_t{1} << 49), hi = std::int64_t{1} << 49;
    if (!above_band(tail, period, multiplier, upper, lo, scale) &&
        above_band(tail, period, multiplier, upper, hi, scale)) {
      while (hi - lo > 1) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        (above_band(tail, period, multiplier, upper, mid, scale) ? hi : lo) = mid;
      }
      std::int64_t pick = rng() % 2 == 0 ? lo : hi;
      if (rng() % 2 == 0) pick += (rng() % 2 == 0 ? -1 : 1) * (std::int64_t{1} << (rng() % 40));
      if (pick > -(std::int64_t{1} << 49) && pick < (std::int64_t{1} << 49)) {
        above_band(tail, period, multiplier, upper, pick, scale);
        closes.back() = tail.back();
      }
    }
    decided += shadow_gives_the_decimal_signals(closes, period, multiplier, series);
    if (::testing::Test::HasFailure()) return;
    bars += n;
    ++series;
  }
  EXPECT_GT(decided, series / 4);
}

// A long series the shadow follows until one window puts a close exactly on a band, or an average
// overflows, near its end (the decimal path's signals and error all the same); and one whose variances
// outgrow 64 bits part-way, which the shadow still decides through the general square-root start.
TEST(BollingerShadow, SeriesThatLeaveTheFastFormsPartWayGiveTheDecimalPath) {
  std::mt19937_64 rng{3};
  std::vector<Decimal> walk;
  std::int64_t level = 100000;
  for (int i = 0; i < 400; ++i) {
    level += static_cast<std::int64_t>(rng() % 201) - 100;
    walk.push_back(*Decimal::from_parts(static_cast<unsigned __int128>(level), 2, false));
  }
  std::vector<Decimal> on_band = walk;
  for (const char* t : {"1", "0", "0", "0", "0", "5"}) on_band.push_back(dec(t));
  std::vector<Decimal> overflowing = walk;
  overflowing.push_back(dec("79228162514264337593543950335"));
  for (int i = 0; i < 5; ++i) overflowing.push_back(dec("1"));
  std::vector<Decimal> widening = walk;
  for (int i = 0; i < 40; ++i) {
    level = level * 3 + static_cast<std::int64_t>(rng() % 1000);
    if (level > 1000000000000ll) level /= 7;
    widening.push_back(*Decimal::from_parts(static_cast<unsigned __int128>(level), 2, false));
  }
  struct Case {
    const char* name;
    std::vector<Decimal> closes;
    bool decides;
    const char* ends;  // the decimal path's signals end so (or its error)
  };
  const std::vector<Case> cases = {
      {"a close on the band at the end", on_band, false, "S"},
      {"an average overflow at the end", overflowing, false, "error: Addition overflowed"},
      {"variances past 64 bits at the end", widening, true, ""},
  };
  ASSERT_TRUE(bollinger_shadow(walk, 5, dec("2")).has_value());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shadow = bollinger_shadow(c.closes, 5, dec("2"));
    EXPECT_EQ(shadow.has_value(), c.decides);
    const auto decimal = decimal_signals(c.closes, 5, dec("2"));
    EXPECT_TRUE(text_of(decimal).ends_with(c.ends)) << text_of(decimal);
    if (shadow) {
      EXPECT_EQ(signals_text(*shadow), text_of(decimal));
    }
    EXPECT_EQ(text_of(generate_signals(bars_of(c.closes), BollingerBandsParams{5, dec("2")})), text_of(decimal));
  }
  // The widening series must reach variances whose mantissas need more than 64 bits.
  const Decimal middle = *simple_moving_average(widening, 5)->back();
  DecimalOps ops;
  Decimal squares;
  for (std::size_t j = widening.size() - 5; j < widening.size(); ++j) {
    const Decimal diff = ops.sub(widening[j], middle);
    squares = ops.add(squares, ops.mul(diff, diff));
  }
  const Decimal variance = ops.div(squares, Decimal::from_u64(5));
  EXPECT_NE(variance.mantissa() >> 64, 0u) << to_string(variance);
}

}  // namespace
}  // namespace kelvatro
