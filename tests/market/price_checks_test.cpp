// The split check of a close series: which one-day jumps are suspects (the 0.55x and 1.8x bounds at and
// beside their edges), what excuses one (a registered split with a ratio in the days between, a file's
// adjusted closes that do not jump), the change and whole ratio it reports, the days it looks at, and
// the reply's "split_suspects" form.
#include "market/price_checks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/json_writer.h"
#include "tests/support/checked_values.h"

namespace kelvatro {
namespace {

using testing::day;
using testing::dec;

// Two trading days: a Thursday and the Friday after it.
std::vector<PriceCheckDay> two_days(const char* before, const char* after,
                                    std::optional<const char*> adjusted_before = {},
                                    std::optional<const char*> adjusted_after = {}) {
  auto adjusted = [](std::optional<const char*> text) -> std::optional<Decimal> {
    if (!text) return std::nullopt;
    return dec(*text);
  };
  return {{day("2016-03-31"), dec(before), adjusted(adjusted_before)},
          {day("2016-04-01"), dec(after), adjusted(adjusted_after)}};
}

CorporateAction action(CorporateActionType type, const char* effective, std::optional<const char*> ratio) {
  CorporateAction stored;
  stored.action_type = type;
  stored.effective_date = day(effective);
  if (ratio) stored.ratio = dec(*ratio);
  return stored;
}

// "date previous_date previous_close->close xchange kind 1:ratio" per suspect, joined by "; ".
std::string summary(const std::vector<SplitSuspect>& suspects) {
  std::string out;
  for (const SplitSuspect& s : suspects) {
    if (!out.empty()) out += "; ";
    out += format_date(s.date) + " after " + format_date(s.previous_date) + " " + to_string(s.previous_close) + "->" +
           to_string(s.close) + " x" + to_string(s.change) + " " + std::string(split_suspect_kind_text(s.kind)) + " " +
           std::to_string(s.whole_ratio);
  }
  return out;
}

TEST(FindSplitSuspects, OneDayJumpsAndWhatExcusesThem) {
  struct Case {
    const char* what;
    std::vector<PriceCheckDay> series;
    std::vector<CorporateAction> actions;
    std::string expected;
  };
  const Case cases[] = {
      // jumps
      {"a 1:5 split", two_days("11465", "2311"), {}, "2016-04-01 after 2016-03-31 11465->2311 x0.20 split 5"},
      {"a 1:2 split", two_days("3840", "1920"), {}, "2016-04-01 after 2016-03-31 3840->1920 x0.50 split 2"},
      {"a 2:1 reverse split",
       two_days("41.25", "82.50"),
       {},
       "2016-04-01 after 2016-03-31 41.25->82.50 x2.00 reverse_split 2"},
      {"a 1:3 split rounds its ratio",
       two_days("300", "100.2"),
       {},
       "2016-04-01 after 2016-03-31 300->100.2 x0.33 split 3"},
      {"a 1:30 split: the ratio from the exact quotient, not from 0.03",
       two_days("3000", "100"),
       {},
       "2016-04-01 after 2016-03-31 3000->100 x0.03 split 30"},
      {"a 1:10 reverse split",
       two_days("0.52", "5.31"),
       {},
       "2016-04-01 after 2016-03-31 0.52->5.31 x10.21 reverse_split 10"},
      // the bounds
      {"exactly 0.55", two_days("1000", "550"), {}, "2016-04-01 after 2016-03-31 1000->550 x0.55 split 2"},
      {"exactly 0.55 in other scales",
       two_days("1000.00", "550.0"),
       {},
       "2016-04-01 after 2016-03-31 1000.00->550.0 x0.55 split 2"},
      {"just above 0.55: a -44.99 % crash", two_days("1000", "550.1"), {}, ""},
      {"a -44 % crash", two_days("1000", "560"), {}, ""},
      {"exactly 1.8", two_days("1000", "1800"), {}, "2016-04-01 after 2016-03-31 1000->1800 x1.80 reverse_split 2"},
      {"just below 1.8", two_days("1000", "1799.9"), {}, ""},
      {"an ordinary day", two_days("1000", "1012"), {}, ""},
      // registered splits
      {"a split registered that day",
       two_days("11465", "2311"),
       {action(CorporateActionType::Split, "2016-04-01", "5")},
       ""},
      {"a reverse split registered that day",
       two_days("41.25", "82.50"),
       {action(CorporateActionType::ReverseSplit, "2016-04-01", "0.5")},
       ""},
      {"a split registered on a weekend between the two days",
       {{day("2016-04-01"), dec("11465"), std::nullopt}, {day("2016-04-04"), dec("2311"), std::nullopt}},
       {action(CorporateActionType::Split, "2016-04-02", "5")},
       ""},
      {"a split registered on the day before excuses nothing",
       two_days("11465", "2311"),
       {action(CorporateActionType::Split, "2016-03-31", "5")},
       "2016-04-01 after 2016-03-31 11465->2311 x0.20 split 5"},
      {"a split registered for the day after excuses nothing",
       two_days("11465", "2311"),
       {action(CorporateActionType::Split, "2016-04-02", "5")},
       "2016-04-01 after 2016-03-31 11465->2311 x0.20 split 5"},
      {"a split without a ratio excuses nothing",
       two_days("11465", "2311"),
       {action(CorporateActionType::Split, "2016-04-01", std::nullopt)},
       "2016-04-01 after 2016-03-31 11465->2311 x0.20 split 5"},
      {"a dividend excuses nothing",
       two_days("11465", "2311"),
       {action(CorporateActionType::Dividend, "2016-04-01", std::nullopt)},
       "2016-04-01 after 2016-03-31 11465->2311 x0.20 split 5"},
      // the file's adjusted closes
      {"adjusted closes that do not jump", two_days("11465", "2311", "2290.40", "2311"), {}, ""},
      {"adjusted closes that jump as well",
       two_days("11465", "2311", "11465", "2311"),
       {},
       "2016-04-01 after 2016-03-31 11465->2311 x0.20 split 5"},
      {"an adjusted close on one day only",
       two_days("11465", "2311", std::nullopt, "2311"),
       {},
       "2016-04-01 after 2016-03-31 11465->2311 x0.20 split 5"},
      // days without a day before or without a usable close before
      {"one day", {{day("2016-04-01"), dec("2311"), std::nullopt}}, {}, ""},
      {"after a close of zero", two_days("0", "2311"), {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(summary(find_split_suspects(c.series, c.actions)), c.expected) << c.what;
}

TEST(FindSplitSuspects, ChangeRoundsHalfToEvenAtTwoDecimals) {
  struct Case {
    const char* before;
    const char* after;
    const char* change;
  };
  const Case cases[] = {
      {"800", "100", "0.12"},      // 0.125: the even neighbour
      {"800", "300", "0.38"},      // 0.375: the even neighbour upwards
      {"300", "100", "0.33"},      // 0.333...
      {"100", "1234.5", "12.34"},  // 12.345
      {"4", "10", "2.50"},         // fewer decimals than two: widened
  };
  for (const Case& c : cases) {
    const auto found = find_split_suspects(two_days(c.before, c.after), {});
    ASSERT_EQ(found.size(), 1u) << c.before << " -> " << c.after;
    EXPECT_EQ(to_string(found[0].change), c.change) << c.before << " -> " << c.after;
  }
}

// A stored history merged with a file: only the file's days are looked at, each against the day before
// it in the merged series (a stored day included).
TEST(FindSplitSuspects, LooksOnlyAtTheDaysAskedForAgainstTheDayBeforeInTheSeries) {
  const std::vector<PriceCheckDay> merged = {
      {day("2016-03-28"), dec("5000"), std::nullopt},   // stored
      {day("2016-03-29"), dec("11000"), std::nullopt},  // stored, a jump the file does not touch
      {day("2016-03-30"), dec("11200"), std::nullopt},  // stored
      {day("2016-03-31"), dec("11465"), std::nullopt},  // stored
      {day("2016-04-01"), dec("2311"), std::nullopt},   // the file from here
      {day("2016-04-04"), dec("2330"), std::nullopt},  {day("2016-04-05"), dec("4700"), std::nullopt},
  };
  const std::vector<Date> file_days = {day("2016-04-05"), day("2016-04-01"), day("2016-04-04"), day("2016-04-01"),
                                       day("2016-04-02")};  // any order, a repeat, a day not in the series
  EXPECT_EQ(summary(find_split_suspects(merged, file_days, {})),
            "2016-04-01 after 2016-03-31 11465->2311 x0.20 split 5; "
            "2016-04-05 after 2016-04-04 2330->4700 x2.02 reverse_split 2");
  // The first day of the series has none before it.
  EXPECT_EQ(summary(find_split_suspects(merged, std::vector<Date>{day("2016-03-28")}, {})), "");
  // Every day: the stored jump too.
  EXPECT_EQ(summary(find_split_suspects(merged, {})),
            "2016-03-29 after 2016-03-28 5000->11000 x2.20 reverse_split 2; "
            "2016-04-01 after 2016-03-31 11465->2311 x0.20 split 5; "
            "2016-04-05 after 2016-04-04 2330->4700 x2.02 reverse_split 2");
}

TEST(WriteSplitSuspects, WritesTheReplyArrayAndNothingWhenEmpty) {
  std::string out;
  JsonObjectWriter object = begin_json_object(out);
  write_i64_field(object, "row_count", 2);
  write_split_suspects(object, {});
  end_json_object(object);
  EXPECT_EQ(out, R"({"row_count":2})");

  std::vector<PriceCheckDay> series = two_days("11465", "2311");
  series.push_back({day("2016-04-04"), dec("4622.0"), std::nullopt});
  const std::vector<SplitSuspect> suspects = find_split_suspects(series, {});
  out.clear();
  object = begin_json_object(out);
  write_i64_field(object, "row_count", 3);
  write_split_suspects(object, suspects);
  end_json_object(object);
  EXPECT_EQ(out, R"({"row_count":3,"split_suspects":[{"date":"2016-04-01","previous_date":"2016-03-31",)"
                 R"("previous_close":"11465","close":"2311","change":"0.20","kind":"split","whole_ratio":5},)"
                 R"({"date":"2016-04-04","previous_date":"2016-04-01","previous_close":"2311","close":"4622.0",)"
                 R"("change":"2.00","kind":"reverse_split","whole_ratio":2}]})");
}

}  // namespace
}  // namespace kelvatro
