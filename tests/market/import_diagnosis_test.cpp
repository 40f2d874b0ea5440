// The diagnosis of a parsed file: business-day gaps (weekends skipped, no holidays, duplicates no gap),
// the date range of unsorted rows, OHLC texts, and the format and market of each layout.
#include "market/import_diagnosis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/cells.h"
#include "tests/support/checked_values.h"

namespace kelvatro {
namespace {

using testing::day;
using testing::dec;
using Strings = std::vector<std::string>;

// Makes one row per date in the order given, with 1 in all four price fields, so a row passes the
// OHLC check until a test spoils one of its prices. Repeated and unsorted dates stay as they come,
// because several cases depend on them.
ParsedCsv file_of(std::initializer_list<std::string_view> dates, DataSourceType source = DataSourceType::SbiHyperSbi2) {
  ParsedCsv parsed;
  parsed.source = source;
  for (std::string_view date : dates) parsed.rows.push_back({day(date), dec("1"), dec("1"), dec("1"), dec("1"), 1});
  parsed.row_count = parsed.rows.size();
  return parsed;
}

// Neither end counts: from Friday 2024-01-05 to Monday 2024-01-15 the days are the 8th to the
// 12th, so 5. From 2024-01-01 to 2024-03-01, 22 weekdays remain in January and 21 in the leap-year
// February, so 43. A second date before the first gives 0, not a negative count.
TEST(BusinessDaysBetween, WeekdaysStrictlyBetween) {
  struct Case {
    const char* a;
    const char* b;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"2024-01-05", "2024-01-08", 0},   // Friday to Monday
      {"2024-01-05", "2024-01-12", 4},   // Friday to Friday
      {"2024-01-05", "2024-01-15", 5},   // Friday to the Monday after
      {"2024-01-03", "2024-01-04", 0},   // neighbours
      {"2024-01-04", "2024-01-04", 0},   // the same day
      {"2024-01-06", "2024-01-07", 0},   // Saturday to Sunday
      {"2024-01-01", "2024-03-01", 43},  // across weeks and a month end (no holidays)
      {"2024-01-08", "2024-01-02", 0},   // backwards
  };
  for (const auto& c : cases) EXPECT_EQ(business_days_between(day(c.a), day(c.b)), c.expected) << c.a << " " << c.b;
}

// Gaps are taken between neighbouring dates after ordering, not between neighbouring rows:
// 2024-03-01 is the first row of one case yet ends its last gap, whose 33 days are 12 in January
// and 21 in February.
TEST(BuildImportDiagnosis, GapsOfFiveOrMoreBusinessDaysInDateOrder) {
  struct Case {
    const char* what;
    ParsedCsv parsed;
    Strings expected;
  };
  const Case cases[] = {
      {"five business days", file_of({"2024-01-05", "2024-01-15"}), {"2024-01-05 -> 2024-01-15 (5 business days)"}},
      {"four business days are no gap", file_of({"2024-01-05", "2024-01-12"}), {}},
      {"rows out of order, duplicates make no gap",
       file_of({"2024-03-01", "2024-01-05", "2024-01-05", "2024-01-15", "2024-01-15"}),
       {"2024-01-05 -> 2024-01-15 (5 business days)", "2024-01-15 -> 2024-03-01 (33 business days)"}},
      {"one row", file_of({"2024-01-05"}), {}},
  };
  for (const auto& c : cases) {
    ImportDiagnosis diagnosis = build_import_diagnosis(c.parsed);
    EXPECT_EQ(diagnosis.gap_details, c.expected) << c.what;
    EXPECT_EQ(diagnosis.gap_count, c.expected.size()) << c.what;
  }
}

TEST(BuildImportDiagnosis, DateRangeIsTheEarliestAndLatestRow) {
  // The latest date comes first and the earliest in the middle, so a range read from the first and
  // last rows would fail here.
  ImportDiagnosis diagnosis = build_import_diagnosis(file_of({"2024-02-01", "2023-12-29", "2024-01-15"}));
  ASSERT_TRUE(diagnosis.date_range.has_value());
  EXPECT_EQ(*diagnosis.date_range, (std::pair<std::string, std::string>{"2023-12-29", "2024-02-01"}));
  EXPECT_FALSE(build_import_diagnosis(file_of({})).date_range.has_value());
}

// The count is rows less distinct dates: four rows on two dates give 2, although just one date
// repeats.
TEST(BuildImportDiagnosis, RowsBeyondTheFirstOfADateAreCountedAsRepeated) {
  EXPECT_EQ(build_import_diagnosis(file_of({"2024-01-04", "2024-01-05"})).repeated_date_count, 0u);
  EXPECT_EQ(
      build_import_diagnosis(file_of({"2024-01-05", "2024-01-04", "2024-01-05", "2024-01-05"})).repeated_date_count,
      2u);
}

TEST(BuildImportDiagnosis, OhlcWarningsCarryTheRowsDate) {
  ParsedCsv parsed = file_of({"2024-01-04", "2024-01-05"});
  parsed.rows[1].low = dec("2");
  // The expected text comes from validate_ohlc itself, so this fixes the date prefix and not the
  // wording. The row must be spoiled before this line, since the result is dereferenced.
  const Strings expected = {"2024-01-05: " + *validate_ohlc(parsed.rows[1])};
  EXPECT_EQ(build_import_diagnosis(parsed).ohlc_warnings, expected);
}

TEST(BuildImportDiagnosis, FormatMarketAndAdjustedFlagByLayout) {
  using S = DataSourceType;
  struct Case {
    DataSourceType source;
    const char* format;
    std::optional<std::string> market;
  };
  const Case cases[] = {
      {S::SbiHyperSbi2, "SBI HYPER SBI 2", "JP"},
      {S::RakutenMarketSpeed2, "楽天 MarketSpeed II", "JP"},
      {S::YahooFinanceVip, "Yahoo!ファイナンス VIP倶楽部", "JP"},
      {S::InvestingCom, "Investing.com", std::nullopt},
      {S::YahooFinanceUs, "Yahoo Finance (US)", "US"},
      {S::CustomCsv, "Custom CSV", std::nullopt},
  };
  for (const auto& c : cases) {
    ImportDiagnosis diagnosis = build_import_diagnosis(file_of({"2024-01-04"}, c.source));
    EXPECT_EQ(diagnosis.detected_format, c.format);
    EXPECT_EQ(diagnosis.estimated_market, c.market) << c.format;
    EXPECT_FALSE(diagnosis.has_adjusted_prices) << c.format;
  }
  // The flag follows the presence of adjusted closes, not the layout: the same source without them
  // gave false in the loop above.
  ParsedCsv us = file_of({"2024-01-04"}, S::YahooFinanceUs);
  us.adjusted_closes = std::vector<Decimal>{dec("1")};
  EXPECT_TRUE(build_import_diagnosis(us).has_adjusted_prices);
}

}  // namespace
}  // namespace kelvatro
