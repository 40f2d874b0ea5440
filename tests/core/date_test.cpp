// Reading and writing calendar dates and date-times.
#include "core/date.h"

#include <gtest/gtest.h>

namespace kelvatro {
namespace {

// Holds the date readers and writers to tables of texts with their expected results. parse_date
// and parse_datetime follow a pattern, while parse_iso_date and parse_sql_datetime read one fixed
// form. The fixed-form readers are run beside the pattern readers on the same texts and must give
// the same value or the same error, so the two kinds have to change together. Written values are
// also read back, and the last test covers day counts, weekdays and ordering.
struct DateCase {
  const char* text;
  const char* pattern;
  const char* expected;  // the date as "%Y-%m-%d", or the failure's message
};

// The rows separate two kinds of bad number. A field outside its own limits, such as month 13 or
// day 0, is out of range; fields that are each within limits but name no real day, such as
// 2023-02-29, are impossible.
TEST(DateParse, Table) {
  // The year takes at most four digits: "20240-01-05" reads 2024 and then meets "0" where the
  // pattern has a hyphen, hence invalid characters. Fewer digits are taken as they stand, so "24"
  // is the year 24, not 2024.
  const DateCase cases[] = {
      {"2024-01-05", "%Y-%m-%d", "2024-01-05"},
      {"2024-1-5", "%Y-%m-%d", "2024-01-05"},
      {"0999-12-31", "%Y-%m-%d", "0999-12-31"},
      {"24-01-05", "%Y-%m-%d", "0024-01-05"},
      {"2024-02-29", "%Y-%m-%d", "2024-02-29"},
      {"2023-02-29", "%Y-%m-%d", "no possible date and time matching input"},
      {"2024-02-30", "%Y-%m-%d", "no possible date and time matching input"},
      {"2024-04-31", "%Y-%m-%d", "no possible date and time matching input"},
      {"2024-13-01", "%Y-%m-%d", "input is out of range"},
      {"2024-00-10", "%Y-%m-%d", "input is out of range"},
      {"2024-01-32", "%Y-%m-%d", "input is out of range"},
      {"2024-01-00", "%Y-%m-%d", "input is out of range"},
      {"2024/01/05", "%Y-%m-%d", "input contains invalid characters"},
      {" 2024-01-05", "%Y-%m-%d", "input contains invalid characters"},
      {"2024-01- 5", "%Y-%m-%d", "input contains invalid characters"},
      {"+2024-01-05", "%Y-%m-%d", "input contains invalid characters"},
      {"abc", "%Y-%m-%d", "input contains invalid characters"},
      {"", "%Y-%m-%d", "premature end of input"},
      {"2024-01", "%Y-%m-%d", "premature end of input"},
      {"2024-01-", "%Y-%m-%d", "premature end of input"},
      {"2024-01-05x", "%Y-%m-%d", "trailing input"},
      {"2024-01-05 ", "%Y-%m-%d", "trailing input"},
      {"2024-001-05", "%Y-%m-%d", "input is out of range"},  // the month field takes "00"
      {"20240-01-05", "%Y-%m-%d", "input contains invalid characters"},
      {"2024-01", "%Y-%m", "input is not enough for unique date and time"},
      {"2024-01-05", "%Y-%m-%Q", "bad or unsupported format string"},
      {"2024-01-05", "%Y-%m-%d%", "bad or unsupported format string"},
      {"2024/1/5", "%Y/%m/%d", "2024-01-05"},
      {"01/05/2024", "%m/%d/%Y", "2024-01-05"},
      {"05/01/2024", "%d/%m/%Y", "2024-01-05"},
      {"2024年1月5日", "%Y年%m月%d日", "2024-01-05"},
      {"2024年1月", "%Y年%m月%d日", "premature end of input"},
      {"2024年1月5", "%Y年%m月%d日", "premature end of input"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_date(c.text, c.pattern);
    // Success and failure both become text, so one expected column serves both and a mismatch
    // prints what was actually returned.
    std::string got = parsed ? format_date(*parsed) : std::string(date_parse_error_text(parsed.error()));
    EXPECT_EQ(got, c.expected) << '"' << c.text << "\" with " << c.pattern;
  }
}

// The stored form is read without the pattern walk when it is exactly four, two and two digits: the
// same date or the same failure as the pattern reader on every text, and every written date reads back.
TEST(DateParse, StoredFormReadsAsThePattern) {
  // "2024-1-05" and "2024-01-5" lack the exact digit counts, but the pattern reader takes single
  // digits, as "2024-1-5" shows in the table above. The stored-form reader must therefore accept
  // them too.
  const char* const texts[] = {"2024-01-05", "0000-01-01", "9999-12-31",  "2024-02-29", "2023-02-29", "2024-04-31",
                               "2024-13-01", "2024-00-10", "2024-01-32",  "2024-01-00", "2024-1-05",  "2024-01-5",
                               "2024/01/05", "2024-01-0x", "2024-01-05 ", "202a-01-05", "",           "2024-01-050"};
  for (const char* text : texts) {
    const auto stored = parse_iso_date(text);
    const auto walked = parse_date(text, "%Y-%m-%d");
    // Both sides must have the same outcome before either is opened: the branches below read the
    // value or the error from both.
    ASSERT_EQ(stored.has_value(), walked.has_value()) << text;
    if (stored) {
      EXPECT_EQ(*stored, *walked) << text;
    } else {
      EXPECT_EQ(stored.error(), walked.error()) << text;
    }
  }
  // The range runs through 1900 and 2100, which are not leap years, and 2000, which is. The last
  // day tested is 2101-01-09, as the end is exclusive.
  for (Date day = Date::from_ymd(1899, 12, 25); day < Date::from_ymd(2101, 1, 10); day.days += std::chrono::days{1}) {
    const std::string text = format_date(day);
    // Stops at the first bad day instead of reporting every later one as well.
    ASSERT_EQ(parse_iso_date(text), day) << text;
  }
  EXPECT_EQ(format_date(Date::from_ymd(0, 1, 1)), "0000-01-01");
  EXPECT_EQ(format_date(Date::from_ymd(9999, 12, 31)), "9999-12-31");
  // Four digits are a minimum width, not a limit. The fifth digit makes this a text that the
  // pattern reader refuses, like "20240-01-05" above.
  EXPECT_EQ(format_date(Date::from_ymd(10000, 1, 1)), "10000-01-01");
}

TEST(DateTimeParse, StoredFormReadsAsThePattern) {
  const char* const texts[] = {"2024-03-05 07:08:09", "2024-03-05 23:59:59", "2024-03-05 24:00:00",
                               "2024-03-05 12:60:00", "2024-03-05 12:00:60", "2024-02-30 12:00:00",
                               "2024-03-05T07:08:09", "2024-03-05  7:08:09", "2024-03-05 7:08:09",
                               "2024-03-05 07:08",    "2024-03-05 07:08:0x", "2024-03-05 07:08:09 "};
  // Only agreement between the two readers is checked here, not which texts are valid; the next
  // test fixes the outcome for some of them.
  for (const char* text : texts) {
    const auto stored = parse_sql_datetime(text);
    const auto walked = parse_datetime(text, "%Y-%m-%d %H:%M:%S");
    ASSERT_EQ(stored.has_value(), walked.has_value()) << text;
    if (stored) {
      EXPECT_EQ(*stored, *walked) << text;
    } else {
      EXPECT_EQ(stored.error(), walked.error()) << text;
    }
  }
}

TEST(DateTimeParse, StoredFormAndJsonForm) {
  auto value = parse_sql_datetime("2024-03-05 07:08:09");
  ASSERT_TRUE(value);
  EXPECT_EQ(format_datetime_sql(*value), "2024-03-05 07:08:09");
  std::string json;
  // The JSON form differs from the stored one only in the "T" between date and time, and it is
  // appended without quotation marks.
  append_datetime_json(json, *value);
  EXPECT_EQ(json, "2024-03-05T07:08:09");
  EXPECT_EQ(format_date(value->date()), "2024-03-05");

  struct Bad {
    const char* text;
    DateParseError error;
  };
  // The hour ends at 23 and the minute at 59. A date alone is too short, because the time is
  // required, and a fraction of a second is reported as trailing input rather than dropped.
  const Bad bad[] = {
      {"2024-03-05 24:00:00", DateParseError::OutOfRange},
      {"2024-03-05 23:60:00", DateParseError::OutOfRange},
      {"2024-03-05", DateParseError::TooShort},
      {"2024-03-05T07:08:09", DateParseError::Invalid},
      {"2024-02-30 00:00:00", DateParseError::Impossible},
      {"2024-03-05 07:08:09.5", DateParseError::TooLong},
  };
  for (const auto& b : bad) {
    auto parsed = parse_sql_datetime(b.text);
    // The error can be read only from a failed result, so an unexpected success ends the test
    // here.
    ASSERT_FALSE(parsed) << b.text;
    EXPECT_EQ(parsed.error(), b.error) << b.text;
  }
}

// The count is the second date minus the first, so the start day is included and the end day is
// not: 365 across 2023 and 366 across the leap year 2024. Weekdays run from 1 for Monday, which
// puts Sunday at 7 rather than 0.
TEST(DateArithmetic, DaysAndWeekdays) {
  EXPECT_EQ(days_between(Date::from_ymd(2023, 1, 1), Date::from_ymd(2024, 1, 1)), 365);
  EXPECT_EQ(days_between(Date::from_ymd(2024, 1, 1), Date::from_ymd(2025, 1, 1)), 366);
  EXPECT_EQ(iso_weekday(Date::from_ymd(2024, 1, 5)), 5u);  // Friday
  EXPECT_EQ(iso_weekday(Date::from_ymd(2024, 1, 7)), 7u);  // Sunday
  EXPECT_LT(Date::from_ymd(2024, 1, 5), Date::from_ymd(2024, 1, 6));
}

}  // namespace
}  // namespace kelvatro
