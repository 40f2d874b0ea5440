// Indicator values against an independent high-precision model of the decimal rules (every division and
// product rounded half to even at 28 digits or as far as 96 bits hold), on short series; the text form
// is compared, so a rounding in the wrong place or a lost scale shows up.
#include "engine/indicators.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/checked_values.h"

namespace kelvatro {
namespace {

// Texts are parsed in order, and the trailing zeros of a text survive as the value's scale, so "5"
// and "5.0" stay apart when printed. The tie cases and the expected texts depend on this.
std::vector<Decimal> decs(std::initializer_list<const char*> texts) {
  std::vector<Decimal> out;
  for (const char* t : texts) out.push_back(testing::dec(t));
  return out;
}

// "-" for an absent entry, else the decimal's text.
std::vector<std::string> texts(const IndicatorSeries& series) {
  // The result has one text per entry, so comparing it checks the length of the series, where its
  // warm-up ends and the digits of each value in one go.
  std::vector<std::string> out;
  for (const auto& e : series) out.push_back(e ? to_string(*e) : "-");
  return out;
}

// The closes, highs and lows are parallel: index i is the same bar in all three, and each close
// lies within its bar's low and high. The expected texts were worked out from these numbers, so
// changing one entry means recomputing every series whose window or running average reaches it.
const std::vector<Decimal> kCloses =
    decs({"44.34", "44.09", "44.15", "43.61", "44.33", "44.83", "45.10", "45.42", "45.84", "46.08"});
const std::vector<Decimal> kHighs =
    decs({"44.50", "44.40", "44.30", "44.00", "44.50", "45.00", "45.30", "45.50", "46.00", "46.20"});
const std::vector<Decimal> kLows =
    decs({"44.00", "43.90", "43.80", "43.50", "44.00", "44.40", "44.90", "45.20", "45.50", "45.90"});

// One indicator output with its expected texts. An indicator that returns several series, such as
// the bands or MACD, gets one case per series, so a failure names the series that is off.
struct SeriesCase {
  // Becomes the last part of the test's name, so it must be unique in the list and hold only
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  // Kept as a callable so that the indicator runs inside the test body and not while the cases are
  // being registered.
  std::function<IndicatorSeries()> compute;
  // One entry per bar, the warm-up dashes included; a missing or extra entry fails the comparison.
  std::vector<std::string> expected;
};

class IndicatorValues : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(IndicatorValues, MatchReference) { EXPECT_EQ(texts(GetParam().compute()), GetParam().expected); }

// Some entries by hand. sma3 on bar 3 is (44.09 + 44.15 + 43.61) / 3 = 43.95. ema3 starts from the
// simple mean 44.1933 on bar 2, then bar 3 is halfway to 43.61: 43.9016. rsi3 on bar 3 has changes
// -0.25, +0.06 and -0.54, so 0.06 / 0.85 x 100 = 7.0588; later bars weigh the old averages by 2/3
// and the new change by 1/3. macd_signal starts on bar 4 as the mean of the first two line values,
// -0.2503 and -0.0081. stochastic_k on bar 3 is (43.61 - 43.50) / (44.40 - 43.50) x 100 = 12.22.
INSTANTIATE_TEST_SUITE_P(
    Reference, IndicatorValues,
    ::testing::Values(
        SeriesCase{"highest3",
                   [] { return rolling_highest(kHighs, 3); },
                   {"-", "-", "44.50", "44.40", "44.50", "45.00", "45.30", "45.50", "46.00", "46.20"}},
        SeriesCase{"lowest3",
                   [] { return rolling_lowest(kLows, 3); },
                   {"-", "-", "43.80", "43.50", "43.50", "43.50", "44.00", "44.40", "44.90", "45.20"}},
        SeriesCase{"sma3",
                   [] { return *simple_moving_average(kCloses, 3); },
                   {"-", "-", "44.193333333333333333333333333", "43.95", "44.03", "44.256666666666666666666666667",
                    "44.753333333333333333333333333", "45.116666666666666666666666667",
                    "45.453333333333333333333333333", "45.78"}},
        // alpha = 0.5: products stay exact, and the scale grows by one digit per step.
        SeriesCase{
            "ema3",
            [] { return *exponential_moving_average(kCloses, 3); },
            {"-", "-", "44.193333333333333333333333333", "43.901666666666666666666666666",
             "44.115833333333333333333333333", "44.472916666666666666666666666", "44.786458333333333333333333333",
             "45.103229166666666666666666666", "45.471614583333333333333333333", "45.775807291666666666666666666"}},
        SeriesCase{"ema4",
                   [] { return *exponential_moving_average(kCloses, 4); },
                   {"-", "-", "-", "44.0475", "44.16050", "44.428300", "44.6969800", "44.98618800", "45.327712800",
                    "45.6286276800"}},
        SeriesCase{
            "rsi5",
            [] { return *relative_strength_index(kCloses, 5); },
            {"-", "-", "-", "-", "-", "61.835748792270531400966183575", "67.185877466251298026998961579",
             "72.828890799656061908856405847", "78.807947019867549668874172185", "81.68646769052448565633149812"}},
        SeriesCase{"rsi3",
                   [] { return *relative_strength_index(kCloses, 3); },
                   {"-", "-", "-", "7.05882352941176470588235294", "59.067357512953367875647668398",
                    "74.140752864157119476268412441", "80.08194138039710053577056415", "85.85813381069590512418885658",
                    "90.99779218004415639911687204", "93.13603040999185446646755363"}},
        SeriesCase{
            "bollinger4_upper",
            [] { return bollinger_bands(kCloses, 4, Decimal::from_u64(2))->upper; },
            {"-", "-", "-", "44.585342913869839880407031209", "44.577447180478965443831059546",
             "45.102238499494261030523319078", "45.601376095523668758854013512", "45.719124520960281883903311278",
             "46.050411017318779842544380920", "46.364983443527074969723668481"}},
        SeriesCase{
            "bollinger4_lower",
            [] { return bollinger_bands(kCloses, 4, Decimal::from_u64(2))->lower; },
            {"-", "-", "-", "43.509657086130160119592968791", "43.512552819521034556168940454",
             "43.357761500505738969476680922", "43.333623904476331241145986488", "44.120875479039718116096688722",
             "44.544588982681220157455619080", "44.855016556472925030276331519"}},
        SeriesCase{"macd_line",
                   [] { return macd(kCloses, 2, 4, 2)->macd_line; },
                   {"-", "-", "-", "-0.250277777777777777777777777", "-0.008092592592592592592592592",
                    "0.175835802469135802469135803", "0.237731934156378600823045268", "0.272049311385459533607681757",
                    "0.318366303795153177869227253", "0.306732021265051059289742418"}},
        SeriesCase{"macd_signal",
                   [] { return macd(kCloses, 2, 4, 2)->signal_line; },
                   {"-", "-", "-", "-", "-0.1291851851851851851851851845", "0.0741621399176954732510288071",
                    "0.1832086694101508916323731143", "0.2424357640603566529492455428",
                    "0.2930561238835543362292333496", "0.3021733888045521516029060619"}},
        SeriesCase{"macd_histogram",
                   [] { return macd(kCloses, 2, 4, 2)->histogram; },
                   {"-", "-", "-", "-", "0.1210925925925925925925925925", "0.1016736625514403292181069959",
                    "0.0545232647462277091906721537", "0.0296135473251028806584362142",
                    "0.0253101799115988416399939034", "0.0045586324604989076868363561"}},
        // Bar 2's 50.0 is a real quotient, (44.15 - 43.80) / 0.70 x 100, not the flat-window 50.
        SeriesCase{"stochastic_k",
                   [] { return stochastic(kHighs, kLows, kCloses, 3, 2)->percent_k; },
                   {"-", "-", "50.0", "12.222222222222222222222222220", "83.00", "88.66666666666666666666666667",
                    "84.61538461538461538461538462", "92.72727272727272727272727273", "85.45454545454545454545454545",
                    "88.00"}},
        SeriesCase{"stochastic_d",
                   [] { return stochastic(kHighs, kLows, kCloses, 3, 2)->percent_d; },
                   {"-", "-", "-", "31.111111111111111111111111110", "47.61111111111111111111111111",
                    "85.83333333333333333333333334", "86.64102564102564102564102564", "88.67132867132867132867132868",
                    "89.09090909090909090909090909", "86.72727272727272727272727272"}},
        // Of numerically equal values the highest keeps the later one, the lowest the earlier one.
        SeriesCase{"highest_ties",
                   [] {
                     // Bar 1 sees 5 and 5.0, and the text shows that the second was kept. Bar 2
                     // sees 5.0 and 4, so 5.0 stays.
                     return rolling_highest(decs({"5", "5.0", "4"}), 2);
                   },
                   {"-", "5.0", "5.0"}},
        SeriesCase{"lowest_ties",
                   [] {
                     // Bar 1 sees 4 and 4.0 and keeps the first. By bar 2 that 4 has left the
                     // window, so the remaining 4.0 must take over with its own scale.
                     return rolling_lowest(decs({"4", "4.0", "5"}), 2);
                   },
                   {"-", "4", "4.0"}}),
    [](const ::testing::TestParamInfo<SeriesCase>& info) { return std::string(info.param.name); });

// A window of one bar has no warm-up. The averaging factor 2 / (period + 1) becomes 1, so the
// previous average drops out and each value passes through.
TEST(Indicators, PeriodOneEqualsTheInput) {
  const auto v = decs({"3", "1.5", "2.25", "7"});
  for (const auto& series :
       {rolling_highest(v, 1), rolling_lowest(v, 1), *simple_moving_average(v, 1), *exponential_moving_average(v, 1)}) {
    // Stops the test before the loop could index past the end of a shorter series.
    ASSERT_EQ(series.size(), v.size());
    // An absent entry never equals a value, so this also checks that every position is filled.
    for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(series[i], v[i]) << i;
  }
}

// Too few values are not an error: the call succeeds and every entry is absent. A period equal to
// the length fills just the last entry.
TEST(Indicators, ShortAndExactInputs) {
  const auto v = decs({"1", "2", "3"});
  EXPECT_EQ(texts(*simple_moving_average(v, 4)), (std::vector<std::string>{"-", "-", "-"}));
  EXPECT_EQ(texts(*exponential_moving_average(v, 4)), (std::vector<std::string>{"-", "-", "-"}));
  EXPECT_EQ(texts(rolling_highest(v, 3)), (std::vector<std::string>{"-", "-", "3"}));
  EXPECT_EQ(texts(*simple_moving_average(v, 3)), (std::vector<std::string>{"-", "-", "2"}));
  // RSI needs more closes than its period: period n-1 gives exactly the last entry.
  EXPECT_EQ(texts(*relative_strength_index(v, 3)), (std::vector<std::string>{"-", "-", "-"}));
  // Both changes are +1, so the average loss is 0 and the index is 100.
  EXPECT_EQ(texts(*relative_strength_index(v, 2)), (std::vector<std::string>{"-", "-", "100"}));
  // Empty input also succeeds, with an empty series in place of an error.
  EXPECT_TRUE(simple_moving_average({}, 3)->empty());
  EXPECT_TRUE(macd({}, 12, 26, 9)->macd_line.empty());
}

// With equal closes the deviation is 0, so both bands fall on the mean whatever the multiplier.
// The loop starts at 2, the first full window of period 3.
TEST(Indicators, ConstantCloses) {
  const std::vector<Decimal> flat(6, Decimal::from_u64(7));
  auto bands = bollinger_bands(flat, 3, Decimal::from_u64(2));
  ASSERT_TRUE(bands);
  for (std::size_t i = 2; i < flat.size(); ++i) {
    EXPECT_EQ(bands->upper[i], Decimal::from_u64(7));
    EXPECT_EQ(bands->lower[i], Decimal::from_u64(7));
  }
  // Gain and loss are both 0 here, which leaves no quotient to take; the result is fixed at 100,
  // unlike the 50 of the stochastic below.
  EXPECT_EQ(texts(*relative_strength_index(flat, 3)), (std::vector<std::string>{"-", "-", "-", "100", "100", "100"}));
  // A flat window is exactly 50, not a quotient.
  auto st = stochastic(flat, flat, flat, 2, 2);
  EXPECT_EQ(texts(st->percent_k), (std::vector<std::string>{"-", "50", "50", "50", "50", "50"}));
  // %D averages two %K values, and the first %K is on bar 1, so %D begins on bar 2.
  EXPECT_EQ(texts(st->percent_d), (std::vector<std::string>{"-", "-", "50", "50", "50", "50"}));
}

TEST(Indicators, EmaFactorIsRoundedOnce) {
  // Twelve zeros seed the average at 0; the thirteenth value 1 gives exactly alpha = 2 / 13.
  std::vector<Decimal> v(12, Decimal{});
  // With the old average at 0 and a new value of 1, the result is the factor itself, so its
  // rounding can be read directly.
  v.push_back(Decimal::from_u64(1));
  EXPECT_EQ(to_string(*(*exponential_moving_average(v, 12))[12]), "0.1538461538461538461538461538");
}

// The line waits for the slow average, whose 26th close is at index 25. The signal needs 9 line
// values, indexes 25 to 33, and the histogram needs the signal.
TEST(Indicators, MacdStandardPeriodsStartAt25And33) {
  std::vector<Decimal> closes;
  for (int i = 0; i < 40; ++i) closes.push_back(Decimal::from_i64(100 + (i * 7) % 11));
  auto m = macd(closes, 12, 26, 9);
  ASSERT_TRUE(m);
  for (std::size_t i = 0; i < closes.size(); ++i) {
    // Comparing presence with the bound checks both sides: nothing before the start and no gap
    // after it.
    EXPECT_EQ(m->macd_line[i].has_value(), i >= 25) << i;
    EXPECT_EQ(m->signal_line[i].has_value(), i >= 33) << i;
    EXPECT_EQ(m->histogram[i].has_value(), i >= 33) << i;
  }
}

struct SqrtCase {
  const char* x;
  const char* root;
};

// The trailing zeros are part of the expectation. Half of 4 is already the root, so it prints as
// plain 2, while 0.25 starts from 0.125 and reaches 0.5 through rounded quotients that leave a
// long scale. The last case is 2^96 - 1, the largest value 96 bits hold; its root is just under
// 2^48 and rounds to it at 14 decimals.
TEST(DecimalSqrt, Values) {
  const SqrtCase cases[] = {
      {"2", "1.4142135623730950488016887242"},
      {"4", "2"},
      {"0.25", "0.5000000000000000000000000000"},
      {"0.0001", "0.0100000000000000000000000000"},
      {"100000000000000000000", "10000000000.000000000000000000"},
      // Too small to halve at 28 digits: the first guess is x itself.
      {"0.0000000000000000000000000001", "0.0000000000000100000000000000"},
      {"79228162514264337593543950335", "281474976710656.00000000000000"},
  };
  for (const auto& c : cases) {
    auto root = decimal_sqrt(testing::dec(c.x));
    ASSERT_TRUE(root) << c.x;
    EXPECT_EQ(to_string(*root), c.root) << c.x;
  }
}

// The second argument caps the number of refinements; the calls in the table above leave it out
// and use the default.
TEST(DecimalSqrt, GivesUpWhenStillChanging) {
  // sqrt(2) needs seven refinements; allowing three must fail with the fixed text.
  auto root = decimal_sqrt(Decimal::from_u64(2), 3);
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error(), EngineError::calculation("Square root did not converge"));
  EXPECT_TRUE(decimal_sqrt(Decimal::from_u64(2), 7));
}

TEST(Indicators, OverflowIsACalculationErrorNamingTheOperation) {
  const Decimal max = testing::dec("79228162514264337593543950335");
  // The mean of two equal values would fit, but their sum does not, so the error comes from the
  // addition that precedes the division.
  auto sma = simple_moving_average(std::vector<Decimal>{max, max}, 2);
  ASSERT_FALSE(sma);
  EXPECT_EQ(engine_error_text(sma.error()), "Calculation error: Addition overflowed");
  // A close far outside its bar's range makes the %K quotient too large to scale by 100.
  const auto highs = decs({"1"});
  const auto lows = decs({"0"});
  // The range is 1 - 0 = 1, so the quotient is the close itself, which still fits; 100 times it
  // goes past the 96-bit limit.
  const auto closes = decs({"1000000000000000000000000000"});
  auto st = stochastic(highs, lows, closes, 1, 1);
  ASSERT_FALSE(st);
  EXPECT_EQ(engine_error_text(st.error()), "Calculation error: Multiplication overflowed");
}

// Removing the absent entries lets a calculation run on a gapless list; its results then go back
// to the positions the values came from.
TEST(Compaction, PlacesValuesBackAtPresentPositions) {
  const IndicatorSeries shape = {std::nullopt, Decimal::from_u64(1), std::nullopt, Decimal::from_u64(2),
                                 Decimal::from_u64(3)};
  EXPECT_EQ(compact_present(shape), decs({"1", "2", "3"}));
  // Has one entry for each present position of the shape, here three, and may start with a gap of
  // its own. The gap goes to index 1, 9 to index 3 and 8 to index 4. The shape gives only
  // positions; its values 1, 2 and 3 do not appear in the result.
  const IndicatorSeries inner = {std::nullopt, Decimal::from_u64(9), Decimal::from_u64(8)};
  EXPECT_EQ(texts(place_back(shape, inner)), (std::vector<std::string>{"-", "-", "-", "9", "8"}));
}

}  // namespace
}  // namespace kelvatro
