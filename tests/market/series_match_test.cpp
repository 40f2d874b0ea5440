// compare_with_stored and find_distant_close: how a file's closes meet the stored ones, case by case.
#include "market/series_match.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/checked_values.h"

namespace kelvatro {
namespace {

using testing::day;
using testing::dec;

// "2024-01-04 105" and the like, one a day.
std::vector<CloseOnDay> closes(std::initializer_list<std::pair<std::string_view, std::string_view>> days) {
  // Keeps the order and any repeated date as written; the case of a repeated date needs both of
  // its entries to reach the comparison.
  std::vector<CloseOnDay> out;
  for (auto [date, close] : days) out.push_back({day(date), dec(close)});
  return out;
}

// Five stored days of a Japanese share around a 1:5 split on 2024-01-10.
const std::vector<CloseOnDay> kStoredAroundSplit = closes({{"2024-01-04", "11465"},
                                                           {"2024-01-05", "11500"},
                                                           {"2024-01-09", "11350"},
                                                           {"2024-01-10", "2311"},
                                                           {"2024-01-11", "2330"}});

// Six days of the US portal's close with six decimals.
const std::vector<CloseOnDay> kStoredUs = closes({{"2024-01-02", "185.639999"},
                                                  {"2024-01-03", "184.250000"},
                                                  {"2024-01-04", "181.910004"},
                                                  {"2024-01-05", "181.179993"},
                                                  {"2024-01-08", "185.559998"},
                                                  {"2024-01-09", "185.139999"}});

// One stored series against one file, with the verdict expected. An empty changed_until means that
// the field is not checked, not that it must be absent.
struct Case {
  const char* name;
  std::vector<CloseOnDay> stored;
  std::vector<CloseOnDay> file;
  SeriesMatch match;
  std::size_t shared_days;
  double ratio;  // checked to 1e-3 where the verdict reports one
  const char* changed_until;
};

// The ratio is the file's close over the stored one. Around the split, 2293 / 11465 = 0.2 on the
// early days and 1 from 2024-01-10 on, which reads as the same share restated. Ratios that drift
// from day to day, 0.258 to 0.287 for the other share, fit no single factor and make it another
// series.
TEST(CompareWithStored, TellsTopUpsRestatedFilesAndOtherSeriesApart) {
  // With one shared day there is no second ratio to confirm a factor, so the size of the
  // difference decides: 183.50 against 185.14 is about 1 % off and still a top-up, while 120.00 is
  // 0.648 of the stored close and counts as restated. For the six days of another share, the
  // expected 0.271 is the upper of the two middle ratios, 0.264 and 0.271.
  const std::vector<Case> cases = {
      {"a top-up from the last stored day on", kStoredUs,
       closes({{"2024-01-09", "185.139999"}, {"2024-01-10", "186.190002"}}), SeriesMatch::TopUp, 1, 1.0, ""},
      {"the same closes written to the cent", kStoredUs,
       closes({{"2024-01-03", "184.25"}, {"2024-01-04", "181.91"}, {"2024-01-05", "181.18"}}), SeriesMatch::TopUp, 3,
       1.0, ""},
      {"one corrected close among the same ones", kStoredUs,
       closes({{"2024-01-03", "184.25"}, {"2024-01-04", "182.40"}, {"2024-01-05", "181.18"}, {"2024-01-08", "185.56"}}),
       SeriesMatch::TopUp, 4, 1.0, ""},
      {"the last stored day taken mid-session", kStoredUs, closes({{"2024-01-09", "183.50"}, {"2024-01-10", "186.19"}}),
       SeriesMatch::TopUp, 1, 1.0, ""},
      {"a broker's re-download after the split", kStoredAroundSplit,
       closes({{"2024-01-04", "2293"},
               {"2024-01-05", "2300"},
               {"2024-01-09", "2270"},
               {"2024-01-10", "2311"},
               {"2024-01-11", "2330"},
               {"2024-01-12", "2345"}}),
       SeriesMatch::Restated, 5, 0.2, "2024-01-09"},
      {"divided closes rounded to the yen", kStoredAroundSplit,
       closes({{"2024-01-04", "2293"}, {"2024-01-05", "2300"}, {"2024-01-09", "2270.4"}}), SeriesMatch::Restated, 3,
       0.2, "2024-01-09"},
      {"one shared day a split away", kStoredAroundSplit, closes({{"2024-01-11", "466"}, {"2024-01-12", "470"}}),
       SeriesMatch::Restated, 1, 0.2, "2024-01-11"},
      {"one shared day a third away", kStoredUs, closes({{"2024-01-09", "120.00"}, {"2024-01-10", "121.00"}}),
       SeriesMatch::Restated, 1, 0.648, "2024-01-09"},
      {"another share's closes", kStoredUs,
       closes({{"2024-01-02", "48.17"},
               {"2024-01-03", "47.57"},
               {"2024-01-04", "48.00"},
               {"2024-01-05", "49.10"},
               {"2024-01-08", "52.25"},
               {"2024-01-09", "53.14"}}),
       SeriesMatch::OtherSeries, 6, 0.271, ""},
      {"another share over two days", kStoredUs, closes({{"2024-01-08", "52.25"}, {"2024-01-09", "53.14"}}),
       SeriesMatch::OtherSeries, 2, 0.287, ""},
      {"no day in common", kStoredUs, closes({{"2024-01-10", "186.19"}, {"2024-01-11", "185.59"}}),
       SeriesMatch::NoSharedDay, 0, 1.0, ""},
      {"a repeated date: the later row counts", kStoredUs,
       closes({{"2024-01-09", "53.14"}, {"2024-01-09", "185.139999"}}), SeriesMatch::TopUp, 1, 1.0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SeriesComparison got = compare_with_stored(c.stored, c.file);
    EXPECT_EQ(got.match, c.match);
    EXPECT_EQ(got.shared_days, c.shared_days);
    // A top-up or a file without a shared day has no factor worth reporting, so the 1.0 in those
    // rows is a filler that is not compared.
    if (c.match == SeriesMatch::Restated || c.match == SeriesMatch::OtherSeries) {
      EXPECT_NEAR(got.ratio, c.ratio, 1e-3);
    }
    // changed_until is the last shared day on which the closes still differ: 2024-01-09 for the
    // re-download, whose closes equal the stored ones from the 10th.
    if (c.changed_until[0] != '\0') {
      ASSERT_TRUE(got.changed_until.has_value());
      EXPECT_EQ(format_date(*got.changed_until), c.changed_until);
    }
  }
}

// The file starts on the second stored day, so the first shared date has to come from the overlap
// and not from the start of the stored series. The two closes reported belong to that day, 11500
// stored and 2300 in the file. The closes agree again on 2024-01-10, the shared day right after
// the last changed one.
TEST(CompareWithStored, ARestatedFileNamesItsFirstSharedDayAndWhereTheClosesAgreeAgain) {
  const SeriesComparison got = compare_with_stored(
      kStoredAroundSplit, closes({{"2024-01-05", "2300"}, {"2024-01-09", "2270"}, {"2024-01-10", "2311"}}));
  ASSERT_EQ(got.match, SeriesMatch::Restated);
  EXPECT_EQ(format_date(got.first_shared_date), "2024-01-05");
  EXPECT_EQ(got.stored_close, dec("11500"));
  EXPECT_EQ(got.file_close, dec("2300"));
  ASSERT_TRUE(got.same_again_from.has_value());
  EXPECT_EQ(format_date(*got.same_again_from), "2024-01-10");
}

// The first argument is the file's close, the second the stored one, and the third the factor from
// stored to file. 11352 * 0.2 = 2270.4, which a file in whole yen writes as 2270, so 0.4 is
// allowed. 11465 * 0.2 = 2293 is 23 away from 2270 and is refused. One third has no exact double,
// so the last pair also needs a tolerance.
TEST(StandsInProportion, AllowsTheClosesRoundingAndAPartInTenThousand) {
  EXPECT_TRUE(stands_in_proportion(dec("2293"), dec("11465"), 0.2));
  EXPECT_TRUE(stands_in_proportion(dec("2270"), dec("11352"), 0.2));  // 2270.4 written to the yen
  EXPECT_FALSE(stands_in_proportion(dec("2270"), dec("11465"), 0.2));
  EXPECT_TRUE(stands_in_proportion(dec("36.81"), dec("110.43"), 1.0 / 3.0));
}

// The pair compared is the one that meets at the edge of the two series: the file's first day with
// the last stored day, or the file's last day with the first stored day. So 2023-12-29 is named
// and not the 28th. 740.00 / 185.14 is about 4 and warns, 45.00 against 185.64 is about 4.1 times
// apart and warns, and 370.00 is about twice and does not.
TEST(FindDistantClose, NamesTheNearestDaysWhenTheyStandMoreThanThreeTimesApart) {
  struct DistantCase {
    const char* name;
    std::vector<CloseOnDay> file;
    const char* file_date;  // "" when no warning is expected
    const char* stored_date;
  };
  const std::vector<DistantCase> cases = {
      {"after the stored days, four times the last close", closes({{"2024-01-10", "740.00"}}), "2024-01-10",
       "2024-01-09"},
      {"before the stored days, a quarter of the first close",
       closes({{"2023-12-28", "40.00"}, {"2023-12-29", "45.00"}}), "2023-12-29", "2024-01-02"},
      {"after the stored days, twice the last close", closes({{"2024-01-10", "370.00"}}), "", ""},
      {"a shared day: the comparison speaks instead", closes({{"2024-01-09", "740.00"}}), "", ""},
  };
  for (const DistantCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = find_distant_close(kStoredUs, c.file);
    if (c.file_date[0] == '\0') {
      EXPECT_FALSE(got.has_value());
      // Without a result there is nothing to dereference below.
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(format_date(got->file_day.date), c.file_date);
    EXPECT_EQ(format_date(got->stored_day.date), c.stored_date);
  }
  // With nothing stored there is no nearest day, so even a close that warned above gives no
  // result.
  EXPECT_FALSE(find_distant_close({}, closes({{"2024-01-10", "740.00"}})).has_value());
}

}  // namespace
}  // namespace kelvatro
