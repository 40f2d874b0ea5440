// The adjusted series: splits and dividends against hand-computed rows (exact decimal texts, scales of
// copied days, truncated volumes), the dividend factor's tests, a US file's own adjustment, failures of
// extreme ratios, and the rebuild's summary and all-or-nothing write.
#include "commands/market/adjusted_price_rebuild.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "market_fixture.h"

namespace kelvatro {
namespace {

using testing::day;
using testing::dec;
using Strings = std::vector<std::string>;
using T = CorporateActionType;

// "date open high low close volume" with open = high = low = close unless given.
DailyPrice raw(std::string_view date, std::string_view open, std::string_view close, std::int64_t volume = 1000) {
  // A single open text fills open, high and low, and the close has its own, so a test can tell
  // whether a step read the close or another price. The texts' scales matter, because the expected
  // rows compare decimal texts and not just values.
  DailyPrice row;
  row.instrument_id = 1;
  row.date = day(date);
  row.open = dec(open);
  row.high = dec(open);
  row.low = dec(open);
  row.close = dec(close);
  row.volume = volume;
  return row;
}

// An absent ratio or cash stays unset in the action, which is not the same as zero: a split
// without a ratio is ignored, while a split of ratio 0 takes part and hides later ones.
CorporateAction action(T type, std::string_view date, std::optional<std::string_view> ratio,
                       std::optional<std::string_view> cash = std::nullopt) {
  CorporateAction out;
  out.instrument_id = 1;
  out.action_type = type;
  out.effective_date = day(date);
  if (ratio) out.ratio = dec(*ratio);
  if (cash) out.cash_amount = dec(*cash);
  return out;
}

// Open and close are the two prices that differ in the fixtures; high and low follow open.
Strings texts(const std::vector<AdjustedPrice>& rows) {
  Strings out;
  for (const AdjustedPrice& r : rows) {
    // High is checked here and left out of the text, so each expected row stays short: date,
    // adjusted open, adjusted close, volume.
    EXPECT_EQ(to_string(r.adj_high), to_string(r.adj_open));
    out.push_back(format_date(r.date) + " " + to_string(r.adj_open) + " " + to_string(r.adj_close) + " " +
                  std::to_string(r.adj_volume));
  }
  return out;
}

// Turns both outcomes into the same type, so that one table comparison covers them: a success
// gives one text for each day, a failure gives the single text "failed on" with the day that could
// not be adjusted.
Strings computed(const std::vector<DailyPrice>& rows, const std::vector<CorporateAction>& actions) {
  auto adjusted = compute_adjusted_prices(rows, actions);
  if (!adjusted) return {"failed on " + format_date(adjusted.error().date)};
  return texts(*adjusted);
}

// A day's prices are divided by the product of the ratios dated after it and its volume is
// multiplied by that product, with the fraction cut off: 200 / 2 = 100 and 1000 * 2 = 2000, but
// 1001 * 1.5 = 1501.5 gives 1501 and 15 * 0.1 = 1.5 gives 1. The tables list actions both latest
// first and earliest first, so the result must not depend on the order in which the caller passes
// them.
TEST(ComputeAdjustedPrices, Splits) {
  struct Case {
    const char* what;
    std::vector<DailyPrice> rows;
    std::vector<CorporateAction> actions;
    Strings expected;
  };
  // The second day is the effective date used in the cases that share these rows. It pins the
  // boundary: a split on 2024-01-05 changes 2024-01-04 and leaves 2024-01-05 alone, since that day
  // already trades at the new price.
  const std::vector<DailyPrice> two_days = {raw("2024-01-04", "200", "200"), raw("2024-01-05", "200", "200")};
  const Case cases[] = {
      {"a 2:1 split halves earlier prices and doubles volumes; its own day is copied",
       two_days,
       {action(T::Split, "2024-01-05", "2")},
       {"2024-01-04 100 100 2000", "2024-01-05 200 200 1000"}},
      {"ratio 1.5: a quotient of 28 digits and a truncated volume",
       {raw("2024-01-04", "200", "200", 1001)},
       {action(T::Split, "2024-01-05", "1.5")},
       {"2024-01-04 133.33333333333333333333333333 133.33333333333333333333333333 1501"}},
      {"a reverse split's ratio is used as entered: 0.1 multiplies prices by ten",
       {raw("2024-01-04", "200", "200", 15)},
       {action(T::ReverseSplit, "2024-01-05", "0.1")},
       {"2024-01-04 2000 2000 1"}},
      {"later splits multiply",
       {raw("2024-01-04", "400", "400", 10), raw("2024-01-08", "400", "400", 10)},
       {action(T::Split, "2024-01-09", "2"), action(T::Split, "2024-01-05", "2")},
       {"2024-01-04 100 100 40", "2024-01-08 200 200 20"}},
      {"ratio 0 counts as 1 and hides later splits from earlier days",
       {raw("2024-01-04", "200", "200"), raw("2024-01-08", "200", "200")},
       {action(T::Split, "2024-01-05", "0"), action(T::Split, "2024-01-09", "2")},
       {"2024-01-04 200 200 1000", "2024-01-08 100 100 2000"}},
      {"a split without a ratio is ignored",
       two_days,
       {action(T::Split, "2024-01-05", std::nullopt)},
       {"2024-01-04 200 200 1000", "2024-01-05 200 200 1000"}},
      {"ratio 1.0 leaves an exact copy, scale included",
       {raw("2024-01-04", "200.50", "200.5")},
       {action(T::Split, "2024-01-05", "1.0")},
       {"2024-01-04 200.50 200.5 1000"}},
      {"a dividend's ratio and a split's cash are not used",
       two_days,
       {action(T::Dividend, "2024-01-05", "2"), action(T::Split, "2024-01-05", std::nullopt, "50")},
       {"2024-01-04 200 200 1000", "2024-01-05 200 200 1000"}},
  };
  // The case's description is streamed into the failure message, as the loop would otherwise not
  // show which row of the table failed.
  for (const auto& c : cases) EXPECT_EQ(computed(c.rows, c.actions), c.expected) << c.what;
}

// A dividend lowers the days before it by (previous close - cash) / previous close. The price is
// divided by the inverse of that: cash 50 on 100 divides by 2. The inverse is itself rounded,
// which is why 2500 with a factor of 0.98 ends in a stray 1 where a plain multiplication would
// give exactly 2450. Volumes do not change. A dividend without a usable factor (no earlier close,
// a previous close of zero, cash that is missing, not positive or as large as the close) is
// skipped, not reported as an error.
TEST(ComputeAdjustedPrices, Dividends) {
  struct Case {
    const char* what;
    std::vector<DailyPrice> rows;
    std::vector<CorporateAction> actions;
    Strings expected;
  };
  // Open and close differ so that the price behind the factor shows: cash 50 against the close of
  // 100 halves the day, while against the open of 200 it would take off a quarter. In the case
  // with a later 2:1 split, a close already halved to 50 would equal the cash and the dividend
  // would be skipped; the raw close of 100 gives 200 / 2 / 2 = 50 for the open.
  const std::vector<DailyPrice> two_days = {raw("2024-01-04", "200", "100"), raw("2024-01-05", "200", "100")};
  const Case cases[] = {
      {"cash 50 on a close of 100: f = 2, volume unchanged",
       two_days,
       {action(T::Dividend, "2024-01-05", std::nullopt, "50")},
       {"2024-01-04 100 50 1000", "2024-01-05 200 100 1000"}},
      {"factor 0.98: the quotient's last digit rounds",
       {raw("2024-01-04", "2500", "2500")},
       {action(T::Dividend, "2024-01-05", std::nullopt, "50")},
       {"2024-01-04 2450.0000000000000000000000001 2450.0000000000000000000000001 1000"}},
      {"two 0.98 dividends multiply before the division",
       {raw("2024-01-04", "100", "100"), raw("2024-01-05", "100", "100"), raw("2024-01-08", "100", "100")},
       {action(T::Dividend, "2024-01-05", std::nullopt, "2"), action(T::Dividend, "2024-01-08", std::nullopt, "2")},
       {"2024-01-04 96.04000000000000000000000000 96.04000000000000000000000000 1000",
        "2024-01-05 98.00000000000000000000000000 98.00000000000000000000000000 1000", "2024-01-08 100 100 1000"}},
      {"an ex-date without trading uses the last close before it",
       {raw("2024-01-04", "200", "100")},
       {action(T::Dividend, "2024-01-08", std::nullopt, "50")},
       {"2024-01-04 100 50 1000"}},
      {"the close is the raw one, not one adjusted by a later split",
       two_days,
       {action(T::Split, "2024-01-08", "2"), action(T::Dividend, "2024-01-05", std::nullopt, "50")},
       {"2024-01-04 50 25 2000", "2024-01-05 100 50 2000"}},
      {"ex-date on the first day: no earlier close",
       two_days,
       {action(T::Dividend, "2024-01-04", std::nullopt, "50")},
       {"2024-01-04 200 100 1000", "2024-01-05 200 100 1000"}},
      {"cash equal to the close",
       two_days,
       {action(T::Dividend, "2024-01-05", std::nullopt, "100")},
       {"2024-01-04 200 100 1000", "2024-01-05 200 100 1000"}},
      {"cash of zero or less, or none",
       two_days,
       {action(T::Dividend, "2024-01-05", std::nullopt, "0"), action(T::Dividend, "2024-01-05", std::nullopt, "-5"),
        action(T::Dividend, "2024-01-05", std::nullopt)},
       {"2024-01-04 200 100 1000", "2024-01-05 200 100 1000"}},
      {"a previous close of zero",
       {raw("2024-01-04", "200", "0"), raw("2024-01-05", "200", "100")},
       {action(T::Dividend, "2024-01-05", std::nullopt, "1")},
       {"2024-01-04 200 0 1000", "2024-01-05 200 100 1000"}},
  };
  for (const auto& c : cases) EXPECT_EQ(computed(c.rows, c.actions), c.expected) << c.what;
}

TEST(NextDividendFactor, SkipsWhatHasNoEffectAndUsesTheLastRowOfTheLatestEarlierDate) {
  // The rows are out of date order and repeat a date on purpose. For an ex-date of 2024-01-05 the
  // latest earlier date is 2024-01-04, and of its two rows the later one, with a close of 80,
  // counts; the row of 2024-01-02 must not win merely by standing last.
  const std::vector<DailyPrice> rows = {raw("2024-01-04", "1", "100"), raw("2024-01-04", "1", "80"),
                                        raw("2024-01-02", "1", "50")};
  // The first two actions have no effect here: one is a split, and the other is a dividend on the
  // earliest date, with no close before it. A single call has to pass over both to reach the
  // third.
  const std::vector<CorporateAction> actions = {action(T::Split, "2024-01-05", "2"),
                                                action(T::Dividend, "2024-01-02", std::nullopt, "1"),
                                                action(T::Dividend, "2024-01-05", std::nullopt, "8")};
  // The span is the caller's cursor into the vector above, which must outlive it. Each call takes
  // off the front what it skipped and the dividend it returned, so repeated calls walk through the
  // list.
  std::span<const CorporateAction> remaining = actions;
  auto first = next_dividend_factor(remaining, rows);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->effective_date, day("2024-01-05"));
  EXPECT_EQ(to_string(first->factor), "0.9");  // (80 - 8) / 80
  EXPECT_TRUE(remaining.empty());
  // With nothing left the function returns no value, which is how a caller's loop ends.
  EXPECT_FALSE(next_dividend_factor(remaining, rows).has_value());
}

TEST(ComputeAdjustedPrices, RatiosBeyondTheDecimalRangeFailOnlyTheDaysBeforeThem) {
  // Each ratio can be held by itself, but their product cannot. Only a day before both dates needs
  // that product.
  const std::vector<CorporateAction> huge = {action(T::Split, "2024-01-05", "79228162514264337593543950335"),
                                             action(T::Split, "2024-01-09", "79228162514264337593543950335")};
  EXPECT_EQ(computed({raw("2024-01-04", "1", "1"), raw("2024-01-08", "1", "1")}, huge),
            Strings{"failed on 2024-01-04"});
  // 2024-01-08 lies before one of the splits and 2024-01-10 before neither, so no product
  // overflows. The volumes are zero because any other volume times such a ratio would leave the
  // 64-bit range. Two texts mean success, as a failure gives a single one.
  EXPECT_EQ(computed({raw("2024-01-08", "1", "1", 0), raw("2024-01-10", "1", "1", 0)}, huge).size(), 2u);
  // A ratio so small that dividing a price by it leaves the range: an error, not a stop.
  EXPECT_EQ(
      computed({raw("2024-01-04", "10", "10")}, {action(T::Split, "2024-01-05", "0.0000000000000000000000000001")}),
      Strings{"failed on 2024-01-04"});
  // No cause is given here, and the failure is then worded as one of split ratios. The next
  // expectations also show that display_text puts "Refused: " before the message and
  // to_user_message does not.
  AdjustmentFailure failure{day("2024-01-04"), DecimalError::MultiplicationOverflow};
  // The user is told which day's prices leave the range and how a ratio is entered.
  EXPECT_EQ(display_text(adjustment_failure_error(failure)),
            "Refused: Split ratios out of range: the prices of 2024-01-04 adjusted by the split and reverse-split "
            "ratios after it leave the range a price can hold (28 digits); enter a ratio as the new shares for one "
            "share (2 for a 2-for-1 split, 0.1 for a 1-for-10 reverse split)");
  // The same day and decimal error with the other cause must give another message: here no ratio
  // was entered, so advice on entering ratios would mislead the user.
  failure.cause = AdjustmentCause::FileCloses;
  EXPECT_EQ(to_user_message(adjustment_failure_error(failure)),
            "Adjusted close out of range on 2024-01-04: the file's adjusted close against its close takes the day's "
            "prices beyond the range a price can hold (28 digits)");
}

// With f = adjusted close / close, open, high and low are multiplied by f and the volume is
// divided by it. The adjusted close itself is taken over as the file wrote it, which the scales
// show: "50.0" for the computed open beside "50" for the close. Unlike the split computation,
// which cuts the fraction off, the volume rounds half to even: 1 / 0.4 = 2.5 gives 2 and 3 / 0.4 =
// 7.5 gives 8. A close of zero allows no division, so f is 1 and the volume stays 7.
TEST(FileAdjustedDay, FactorFromTheAdjustedClose) {
  struct Case {
    const char* what;
    const char* close;
    const char* adjusted;
    std::int64_t volume;
    std::string expected;
  };
  const Case cases[] = {
      {"f = 0.5", "100", "50", 1001, "2024-01-04 50.0 50 2002"},
      {"volume / 0.4 = 2.5 rounds to even", "100", "40", 1, "2024-01-04 40.0 40 2"},
      {"volume / 0.4 = 7.5 rounds to even", "100", "40", 3, "2024-01-04 40.0 40 8"},
      {"a close of zero gives f = 1", "0", "50", 7, "2024-01-04 100 50 7"},
  };
  for (const auto& c : cases) {
    // The values stand in the order instrument, date, open, high, low, close, volume, adjusted
    // close. The three equal prices in the middle are what the high check in texts relies on.
    auto adjusted = file_adjusted_day(
        {9, day("2024-01-04"), dec("100"), dec("100"), dec("100"), dec(c.close), c.volume, dec(c.adjusted)});
    ASSERT_TRUE(adjusted.has_value()) << c.what;
    EXPECT_EQ(texts({*adjusted}), Strings{c.expected}) << c.what;
    EXPECT_EQ(adjusted->instrument_id, 9);
  }
}

// A file whose adjusted close stands too far from its close is the file's fault, not the ratios'.
TEST(FileAdjustedDay, ADayBeyondTheDecimalRangeIsTheFilesFault) {
  // Ten billion over so small a close gives a factor beyond what the decimal can hold, so the call
  // must return a failure that carries the day and its cause.
  auto adjusted = file_adjusted_day({9, day("2024-01-04"), dec("100"), dec("100"), dec("100"),
                                     dec("0.0000000000000000000001"), 1, dec("10000000000")});
  ASSERT_FALSE(adjusted.has_value());
  EXPECT_EQ(adjusted.error().cause, AdjustmentCause::FileCloses);
  EXPECT_EQ(format_date(adjusted.error().date), "2024-01-04");
}

// A decimal text by its value: "9.70200" as "9.702", "50.000" as "50".
std::string without_trailing_zeros(std::string text) {
  // Zeros at the end of a whole number are part of its value: without this return "50" would
  // become "5". Where there is a point, the loop below stops there at the latest.
  if (text.find('.') == std::string::npos) return text;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// Days and closes from "date close" texts, and back (each close by its value).
std::vector<DayClose> closes(const Strings& texts) {
  // Each text must hold a date, one space and a close. The close keeps the decimals it is written
  // with, and these are input too: the rebase takes its rounding allowance, and its mark for
  // carried closes, from the number of decimals.
  std::vector<DayClose> out;
  for (const std::string& text : texts) {
    const auto space = text.find(' ');
    out.push_back({day(text.substr(0, space)), dec(text.substr(space + 1))});
  }
  return out;
}

// Compares closes by value. Carried closes have at least twenty decimals even when the quotient is
// exact, so without the stripping 9.9 would appear with a long tail of zeros.
Strings texts(const std::vector<DayClose>& days) {
  Strings out;
  for (const DayClose& close : days) {
    out.push_back(format_date(close.date) + " " + without_trailing_zeros(to_string(close.adj_close)));
  }
  return out;
}

// Closes kept from an earlier file on days a new file does not give follow the new file's basis where
// two or more shared days show one proportion: each is multiplied by new / kept on the shared day
// nearest it (the earliest for the days before, the latest for the days after, the nearest earlier for a
// day between). Shared days count as one proportion within the closes' rounding (half a unit of the last
// digit, at most half a cent) and a part in ten thousand; carried closes are not checked, and the kept
// history's last day is left out where it stands apart. One shared day, shared days in two proportions,
// or shared days that agree change nothing.
TEST(RebaseKeptCloses, TheEarlierFilesOtherDaysFollowTheNewBasis) {
  // A plain case: kept closes of 11 and 12 against 10.89 and 11.88 in the file both give 0.99, so
  // the earlier kept day goes from 10 to 9.90. The last-day rule needs two days to remain: with
  // 0.99, 0.99 and 12.60 / 12.50 = 1.008 the last is dropped and the others decide, but with 0.99
  // and 1.0065 only one would be left and nothing changes.
  struct Case {
    const char* what;
    Strings kept;      // "date close", in date order
    // File order matters where a date appears twice: the later entry counts, so 99 followed by 22
    // is read as 22, and 22 / 11 = 2 agrees with 24 / 12 = 2.
    Strings file;      // "date close", in file order
    // Just the kept days that the file does not give and whose close is carried over. Shared days
    // are not returned, since the file has its own close for them. An empty list means success
    // with nothing to change, not a failure.
    Strings expected;  // the changed days
  };
  // The allowance at work: with kept closes of 35.00, file closes of 34.83 and 34.84 pass, because
  // four closes each rounded by up to half a cent can explain two cents, while 34.83 and 34.86 are
  // three cents apart and fail. Twenty decimals mark a carried close, nineteen do not: 10.90 /
  // 11.0523 is about 0.986 against 0.99 on the other days, which is tolerated in the first case
  // and stops the rebase in the second. Cases close to a limit come in such pairs, so keep both
  // sides when changing one.
  const Case cases[] = {
      {"no shared day", {"2024-01-02 10", "2024-01-03 11"}, {"2024-01-04 9.9", "2024-01-05 9.8"}, {}},
      {"one shared day cannot tell a new basis from a corrected close",
       {"2024-01-02 10", "2024-01-03 11"},
       {"2024-01-03 5.5", "2024-01-04 6"},
       {}},
      {"the shared days agree",
       {"2024-01-02 10", "2024-01-03 11", "2024-01-04 12"},
       {"2024-01-03 11.00", "2024-01-04 12", "2024-01-05 12"},
       {}},
      {"a later file after a dividend: 1 % lower",
       {"2024-01-02 10.00", "2024-01-03 11.00", "2024-01-04 12.00"},
       {"2024-01-03 10.89", "2024-01-04 11.88", "2024-01-05 12.87"},
       {"2024-01-02 9.90"}},
      {"a later file after a 2:1 split: every earlier day halved",
       {"2024-01-02 100", "2024-01-03 102", "2024-01-04 104", "2024-01-05 106"},
       {"2024-01-04 52", "2024-01-05 53", "2024-01-08 54"},
       {"2024-01-02 50", "2024-01-03 51"}},
      {"an older file after a newer one: the later days follow it from its last shared day",
       {"2024-01-03 10", "2024-01-04 12", "2024-01-05 13", "2024-01-08 14"},
       {"2024-01-02 18", "2024-01-03 20", "2024-01-04 24"},
       {"2024-01-05 26", "2024-01-08 28"}},
      {"a day the file leaves out between shared days takes the earlier one's proportion",
       {"2024-01-02 10.0", "2024-01-03 11.0", "2024-01-04 12.0", "2024-01-05 13.0"},
       {"2024-01-02 20.0", "2024-01-04 24.0"},
       {"2024-01-03 22.0", "2024-01-05 26.0"}},
      {"each kept day takes its own nearest shared day's proportion (the two within the closes' rounding)",
       {"2024-01-02 35.00", "2024-01-03 35.00", "2024-01-04 35.00", "2024-01-05 35.00", "2024-01-08 35.00"},
       {"2024-01-03 34.83", "2024-01-05 34.84"},
       {"2024-01-02 34.83", "2024-01-04 34.83", "2024-01-08 34.84"}},
      {"two-decimal closes three cents apart in proportion: nothing changes",
       {"2024-01-02 35.00", "2024-01-03 35.00", "2024-01-04 35.00", "2024-01-05 35.00", "2024-01-08 35.00"},
       {"2024-01-03 34.83", "2024-01-05 34.86"},
       {}},
      {"shared days in two proportions (a corrected day, another share's file): nothing changes",
       {"2024-01-02 10.00", "2024-01-03 11.00", "2024-01-04 12.00"},
       {"2024-01-03 22.00", "2024-01-04 36.00"},
       {}},
      {"shared days in two proportions, the last kept day in the first: nothing changes",
       {"2024-01-02 10", "2024-01-03 11", "2024-01-04 12", "2024-01-05 13"},
       {"2024-01-03 22", "2024-01-04 30", "2024-01-05 26"},
       {}},
      {"the kept history's last day, taken while the market was open, is left out of the check",
       {"2024-01-01 10.00", "2024-01-02 11.00", "2024-01-03 12.00", "2024-01-04 12.50"},
       {"2024-01-02 10.89", "2024-01-03 11.88", "2024-01-04 12.60", "2024-01-05 12.70"},
       {"2024-01-01 9.90"}},
      {"left out, it leaves one shared day: nothing changes",
       {"2024-01-01 10.00", "2024-01-02 11.00", "2024-01-03 12.00"},
       {"2024-01-02 10.89", "2024-01-03 12.078", "2024-01-04 12.10"},
       {}},
      {"two-decimal closes of a ten-dollar share after a 1 % dividend: within the closes' rounding",
       {"2024-01-01 9.80", "2024-01-02 10.00", "2024-01-03 10.00"},
       {"2024-01-02 9.90", "2024-01-03 9.91"},
       {"2024-01-01 9.702"}},
      {"two-decimal kept closes of a five-dollar share beside a file of six",
       {"2024-01-01 5.10", "2024-01-02 5.00", "2024-01-03 5.00"},
       {"2024-01-02 4.954851", "2024-01-03 4.945149"},
       {"2024-01-01 5.05394802"}},
      {"a day apart that is not the kept history's last: nothing changes",
       {"2024-01-02 10", "2024-01-03 11", "2024-01-04 12", "2024-01-05 13"},
       {"2024-01-02 20", "2024-01-03 22", "2024-01-04 30"},
       {}},
      {"another share's six-decimal file at two dollars: nothing changes",
       {"2024-01-02 2.000000", "2024-01-03 2.100000", "2024-01-04 2.050000", "2024-01-05 2.080000"},
       {"2024-01-03 2.600000", "2024-01-04 2.560000", "2024-01-05 2.700000", "2024-01-08 2.710000"},
       {}},
      {"another share's file at forty dollars, its last shared day apart: nothing changes",
       {"2024-01-02 40", "2024-01-03 41", "2024-01-04 40.5", "2024-01-05 40.9"},
       {"2024-01-03 52", "2024-01-04 51.4", "2024-01-05 53", "2024-01-08 53.1"},
       {}},
      {"a carried close (twenty decimals) among the shared days is not checked, and is the nearest for the "
       "days before it",
       {"2024-01-01 10.00", "2024-01-02 11.05234567890123456789", "2024-01-03 12.00", "2024-01-04 13.00"},
       {"2024-01-02 10.90", "2024-01-03 11.88", "2024-01-04 12.87"},
       {"2024-01-01 9.862159867844108215472467204"}},
      {"a close of nineteen decimals is one a file wrote, and is checked",
       {"2024-01-01 10.00", "2024-01-02 11.0523456789012345678", "2024-01-03 12.00", "2024-01-04 13.00"},
       {"2024-01-02 10.90", "2024-01-03 11.88", "2024-01-04 12.87"},
       {}},
      {"a date the file gives twice counts its later close",
       {"2024-01-02 10", "2024-01-03 11", "2024-01-04 12"},
       {"2024-01-03 99", "2024-01-03 22", "2024-01-04 24"},
       {"2024-01-02 20"}},
      {"six-decimal closes one proportion apart: the carried close to the decimal range",
       {"2013-12-31 35.433403", "2014-01-02 35.044437", "2014-01-03 34.840710"},
       {"2014-01-02 34.693993", "2014-01-03 34.492303"},
       {"2013-12-31 35.079069344106712286460758379"}},
      {"closes are judged by value, not by the digits they are written with",
       {"2024-01-02 10", "2024-01-03 11", "2024-01-04 12.0000"},
       {"2024-01-03 5.5000", "2024-01-04 6"},
       {"2024-01-02 5.0000"}},
      {"a file that leaves out trailing zeros",
       {"2024-01-02 20.37", "2024-01-03 20.00", "2024-01-04 21.13"},
       {"2024-01-03 19.8", "2024-01-04 20.92"},
       {"2024-01-02 20.1663"}},
      {"the same six-decimal closes, one a tenth of a cent off: within a part in ten thousand",
       {"2013-12-31 35.433403", "2014-01-02 35.044437", "2014-01-03 34.840710"},
       {"2014-01-02 34.693993", "2014-01-03 34.493303"},
       {"2013-12-31 35.079069344106712286460758379"}},
      {"the same, one close 1 % off: nothing changes",
       {"2013-12-31 35.433403", "2014-01-02 35.044437", "2014-01-03 34.840710"},
       {"2014-01-02 34.693993", "2014-01-03 34.15"},
       {}},
      {"kept closes of two decimals beside a file of six: within their rounding",
       {"2013-12-31 35.43", "2014-01-02 35.04", "2014-01-03 34.84"},
       {"2014-01-02 34.693993", "2014-01-03 34.492303"},
       {"2013-12-31 35.080141894691780821917808219"}},
  };
  for (const Case& c : cases) {
    auto rebased = rebase_kept_closes(closes(c.kept), closes(c.file));
    ASSERT_TRUE(rebased.has_value()) << c.what;
    const Strings got = texts(*rebased);
    // The texts were made one for one and in the same order from the result, so an index serves
    // both. The scale has to be read from the result itself, because the texts have lost their
    // trailing zeros.
    for (std::size_t i = 0; i < got.size(); ++i) {
      // Marked as carried for the next file's check, an exact quotient too.
      EXPECT_GE((*rebased)[i].adj_close.scale(), 20u) << c.what << ", " << got[i];
    }
    // The expected texts get the same stripping as the results, so a table may write 9.90 or
    // 5.0000 and still match.
    Strings expected;
    for (const std::string& text : c.expected) expected.push_back(without_trailing_zeros(text));
    EXPECT_EQ(got, expected) << c.what;
  }
}

// A history of two decimals, a six-decimal top-up after a dividend, then another after the next one that
// reaches back over the days the first carried: the second file is checked on the closes the first one
// wrote and carries the older days on in turn, each the product of the two files' proportions. A carried
// close that is an exact quotient (few digits) is still known as carried.
TEST(RebaseKeptCloses, ASecondFileReachesOverTheCarriedClosesOfACoarserHistory) {
  // In the first chain 34.45 becomes 34.45 * 34.693993 / 35.04 = 34.1098. The second file's
  // nearest shared day is then 2024-01-02, itself a carried close, and 34.1098 * 34.903674 /
  // 35.0801 = 33.9382. That day supplies the proportion without being checked; the check rests on
  // the three closes the first file wrote, which all moved by 0.995.
  struct Chain {
    const char* what;
    Strings history, first, carried, second, carried_again;  // "date close"
  };
  const Chain chains[] = {
      {"carried closes to the decimal range",
       {"2024-01-01 34.45", "2024-01-02 35.43", "2024-01-03 35.04", "2024-01-04 34.84"},
       {"2024-01-03 34.693993", "2024-01-04 34.492303", "2024-01-05 33.782222"},
       {"2024-01-01 34.109819031107305936073059361", "2024-01-02 35.080141894691780821917808219"},
       {"2024-01-02 34.903674", "2024-01-03 34.520523", "2024-01-04 34.319841", "2024-01-05 33.613311",
        "2024-01-08 34.038950"},
       {"2024-01-01 33.938232269263336155800169348"}},
      {"exact carried quotients",
       {"2023-12-29 5.05", "2024-01-01 5.10", "2024-01-02 5.00", "2024-01-03 5.00"},
       {"2024-01-02 4.954851", "2024-01-03 4.945149"},
       {"2023-12-29 5.00439951", "2024-01-01 5.05394802"},
       {"2024-01-01 4.943266", "2024-01-02 4.855754", "2024-01-03 4.846246", "2024-01-04 4.90"},
       {"2023-12-29 4.8948026078431372549019607843"}},
  };
  for (const Chain& c : chains) {
    const std::vector<DayClose> first = closes(c.first);
    auto carried = rebase_kept_closes(closes(c.history), first);
    ASSERT_TRUE(carried.has_value()) << c.what;
    // The tables' texts are not stripped here as in the test above, so carried and carried_again
    // must be written without trailing zeros.
    EXPECT_EQ(texts(*carried), c.carried) << c.what;
    // Builds the history as it stands after the first file: the carried days, then the file's own
    // closes, which replace the old ones on the shared days. Appending keeps date order because
    // the carried days are all earlier than the file's first. The closes are passed on as
    // returned, not rebuilt from their texts, since that would lose the scale that marks them as
    // carried.
    std::vector<DayClose> kept = *carried;
    kept.insert(kept.end(), first.begin(), first.end());
    auto again = rebase_kept_closes(kept, closes(c.second));
    ASSERT_TRUE(again.has_value()) << c.what;
    EXPECT_EQ(texts(*again), c.carried_again) << c.what;
  }
}

// Runs the rebuild against the test database, with one instrument and one source ready for the raw
// days. GoogleTest creates a new fixture object for each test, so the ids are never carried from
// one test to the next.
class RebuildTest : public testing::MarketTest {
 protected:
  void SetUp() override {
    // The base fixture has to be set up before its helpers add rows.
    MarketTest::SetUp();
    instrument = add_instrument("7203");
    source = add_source();
  }
  std::int64_t instrument = 0;
  std::int64_t source = 0;
};

// The count in actions_applied is of splits and reverse splits that have a ratio, not of actions
// that changed a price. The reverse split of 2023 touches no day here and is counted; the dividend
// lowers 2024-01-04 and is not; the split without a ratio is not either.
TEST_F(RebuildTest, SummaryCountsRowsAndSplitsWithARatio) {
  add_raw_day(instrument, "2024-01-04", "200", source);
  add_raw_day(instrument, "2024-01-05", "200", source);
  add_action(instrument, T::Split, "2024-01-05", "2");
  add_action(instrument, T::ReverseSplit, "2023-01-05", "0.5");  // before every raw day: still counted
  add_action(instrument, T::Split, "2024-01-06", std::nullopt);
  add_action(instrument, T::Dividend, "2024-01-05", std::nullopt, "1");
  auto summary = rebuild_instrument_adjusted_prices(db, instrument);
  ASSERT_TRUE(summary.has_value()) << testing::outcome(summary);
  std::string json;
  write_rebuild_summary(json, *summary);
  // The whole text is compared, so the key order and the absence of spaces are part of what is
  // tested.
  EXPECT_EQ(json, "{\"instrument_id\":" + std::to_string(instrument) + ",\"adjusted_count\":2,\"actions_applied\":2}");
  EXPECT_EQ(adjusted_rows(instrument).size(), 2u);
}

// The stored series must be what the computation over every raw row gives, row for row and in date
// order of insertion (the ids), wherever the actions fall: days on or after the latest action are
// copied by the database, the others computed.
TEST_F(RebuildTest, StoredSeriesIsTheComputationOverEveryRawRow) {
  struct Case {
    const char* what;
    // Type, date, ratio and cash, in the order add_action takes them.
    std::vector<std::tuple<T, const char*, std::optional<std::string_view>, std::optional<std::string_view>>> actions;
  };
  // The cases move the border between copied and computed days: no day computed, some, all but the
  // last, or all of them. In the case with two actions on one date both apply to the days before
  // it: 2024-01-08 closes at 202.25, less 7 is 195.25, and halved by the split is 97.625.
  const Case cases[] = {
      {"no action: every day copied", {}},
      {"a split mid-series", {{T::Split, "2024-01-08", "2", std::nullopt}}},
      {"a split on the first day and a dividend on the last",
       {{T::Split, "2024-01-04", "3", std::nullopt}, {T::Dividend, "2024-01-12", std::nullopt, "5"}}},
      {"every action before the first day", {{T::ReverseSplit, "2023-06-01", "0.5", std::nullopt}}},
      {"an action after the last day", {{T::Split, "2024-02-01", "4", std::nullopt}}},
      {"a dividend and a split on one date, a split without ratio later",
       {{T::Dividend, "2024-01-09", std::nullopt, "7"},
        {T::Split, "2024-01-09", "2", std::nullopt},
        {T::Split, "2024-01-11", std::nullopt, std::nullopt}}},
  };
  // Dates and prices are parallel arrays and must stay the same length, as the loop below takes
  // its bound from the dates alone.
  const char* dates[] = {"2024-01-04", "2024-01-05", "2024-01-08", "2024-01-09",
                         "2024-01-10", "2024-01-11", "2024-01-12"};
  // The texts differ in their number of decimals, so a copied day that lost its scale, such as
  // 198.10 stored as 198.1, would fail the comparison.
  const char* prices[] = {"201.5", "199", "202.25", "198.10", "200", "203.0", "204.75"};
  for (const Case& c : cases) {
    // The position in the table gives each case an instrument of its own, so the rows and actions
    // of earlier cases cannot affect it.
    const std::int64_t id = add_instrument("C" + std::to_string(&c - cases));
    for (std::size_t i = 0; i < std::size(dates); ++i) add_raw_day(id, dates[i], prices[i], source, 1001 + 10 * i);
    for (const auto& [type, date, ratio, cash] : c.actions) add_action(id, type, date, ratio, cash);
    // The input is read back from the database, so the expected series is computed from the same
    // stored rows and actions that the rebuild works on.
    auto raw_rows = list_raw_prices(db, id);
    auto actions = select_corporate_actions(db, id);
    ASSERT_TRUE(raw_rows.has_value() && actions.has_value()) << c.what;
    auto expected = compute_adjusted_prices(*raw_rows, *actions);
    ASSERT_TRUE(expected.has_value()) << c.what;

    auto summary = rebuild_instrument_adjusted_prices(db, id);
    ASSERT_TRUE(summary.has_value()) << c.what << ": " << testing::outcome(summary);
    EXPECT_EQ(summary->adjusted_count, std::size(dates)) << c.what;
    // The layout must match what adjusted_rows returns: date, open, high, low, close and volume,
    // with single spaces between them.
    Strings want;
    for (const AdjustedPrice& row : *expected) {
      want.push_back(format_date(row.date) + " " + to_string(row.adj_open) + " " + to_string(row.adj_high) + " " +
                     to_string(row.adj_low) + " " + to_string(row.adj_close) + " " + std::to_string(row.adj_volume));
    }
    EXPECT_EQ(adjusted_rows(id), want) << c.what;
    // The comparison above does not look at ids. This one lists the adjusted dates by id and the
    // raw dates by date; the two lists agree only if the rows went in oldest first.
    EXPECT_EQ(
        query("SELECT group_concat(date, ',') FROM (SELECT date FROM daily_prices_adjusted WHERE instrument_id = " +
              std::to_string(id) + " ORDER BY id)"),
        query("SELECT group_concat(date, ',') FROM (SELECT date FROM daily_prices_raw WHERE instrument_id = " +
              std::to_string(id) + " ORDER BY date)"))
        << c.what << ": rows are inserted oldest first";
  }
}

TEST_F(RebuildTest, NoRawRowsLeavesNoAdjustedRows) {
  // A row left from an earlier series is put in directly. The rebuild has to remove it even though
  // it has nothing to write in its place, and it reports a count of zero, not an error.
  exec(
      "INSERT INTO daily_prices_adjusted (instrument_id, date, adj_open, adj_high, adj_low, adj_close, adj_volume) "
      "VALUES (" +
      std::to_string(instrument) + ", '2024-01-04', '1', '1', '1', '1', 1)");
  auto summary = rebuild_instrument_adjusted_prices(db, instrument);
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->adjusted_count, 0u);
  EXPECT_TRUE(adjusted_rows(instrument).empty());
}

TEST_F(RebuildTest, AFailedComputationLeavesTheStoredSeries) {
  add_raw_day(instrument, "2024-01-04", "200", source);
  // This first rebuild stores the row that the last expectation looks for. Without it the table
  // would be empty before the failure and the test could not show that anything was preserved.
  ASSERT_TRUE(rebuild_instrument_adjusted_prices(db, instrument).has_value());
  // One split and one reverse split on the same date: both kinds go into one product, which
  // overflows for the day before them.
  add_action(instrument, T::Split, "2024-01-05", "79228162514264337593543950335");
  add_action(instrument, T::ReverseSplit, "2024-01-05", "79228162514264337593543950335");
  auto failed = rebuild_instrument_adjusted_prices(db, instrument);
  ASSERT_FALSE(failed.has_value());
  // Only the first 54 characters are compared, enough to show the cause and the day. The number
  // must equal the length of the expected text, so change both together.
  EXPECT_EQ(to_user_message(failed.error()).substr(0, 54), "Split ratios out of range: the prices of 2024-01-04 ad");
  // The row from the first rebuild is still there unchanged, so a failed computation has neither
  // deleted nor partly replaced the series.
  EXPECT_EQ(adjusted_rows(instrument), Strings{"2024-01-04 200 200 200 200 1000"});
}

}  // namespace
}  // namespace kelvatro
