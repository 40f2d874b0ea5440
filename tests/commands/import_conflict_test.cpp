// A price file that contradicts the stored series is never merged silently: another share's file under
// the code, or a broker's re-download whose earlier days are already divided by a registered split, is
// answered with the question and nothing stored, and stored only when the user confirms; what an import
// finds beside it (an unregistered split, a file far from the stored prices, adjusted closes covering only
// part of the days) comes back with the reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "commands/backtest/run_prices.h"
#include "core/date.h"
#include "market_fixture.h"

namespace kelvatro {
namespace {

using testing::day;
using testing::reply_of;

// One trading day of a generated history.
struct Day {
  Date date;
  double close;
};

// Weekdays from `first`, closes on a fixed pseudo-random walk of about 2 % a day (the same walk for the
// same seed), so two seeds give two shares whose closes move apart from day to day.
std::vector<Day> history(std::string_view first, int days, double start, std::uint32_t seed) {
  std::vector<Day> out;
  Date date = day(first);
  double close = start;
  std::uint32_t state = seed;
  while (static_cast<int>(out.size()) < days) {
    if (iso_weekday(date) <= 5) {
      out.push_back({date, close});
      state = state * 1664525u + 1013904223u;
      close *= 1.0 + (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.04;
    }
    date.days += std::chrono::days{1};
  }
  return out;
}

std::string price_text(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The broker layout with whole-yen prices; closes before `divide_before` divided by `divisor`.
std::string sbi_text(const std::vector<Day>& days, std::optional<std::string_view> divide_before = std::nullopt,
                     double divisor = 1.0) {
  std::string text = "日付,始値,高値,安値,終値,VWAP,約定回数,5日移動平均,25日移動平均,出来高\n";
  for (const Day& d : days) {
    const double close = divide_before && d.date < day(*divide_before) ? d.close / divisor : d.close;
    std::string date = format_date(d.date);
    std::replace(date.begin(), date.end(), '-', '/');
    const std::string price = price_text(std::round(close), 0);
    text += date + "," + price + "," + price + "," + price + "," + price + ",0,0,0,0,1000\n";
  }
  return text;
}

// The US portal's layout with six decimals; the adjusted close equal to the close.
std::string us_text(const std::vector<Day>& days) {
  std::string text = "Date,Open,High,Low,Close,Adj Close,Volume\n";
  for (const Day& d : days) {
    const std::string price = price_text(d.close, 6);
    text += format_date(d.date) + "," + price + "," + price + "," + price + "," + price + "," + price + ",1000\n";
  }
  return text;
}

class ImportConflictTest : public testing::MarketTest {
 protected:
  std::string raw_closes() {
    return query("SELECT count(*) || ' ' || min(date) || ' ' || max(date) || ' ' || sum(close) FROM daily_prices_raw");
  }
};

TEST_F(ImportConflictTest, AnotherSharesFileUnderTheCodeIsAskedAboutAndNothingIsStored) {
  const std::vector<Day> orcl = history("2014-01-06", 250, 37.0, 1);
  const std::vector<Day> nvda = history("2014-06-02", 200, 4.8, 2);
  ASSERT_TRUE(import_text(us_text(orcl), "ORCL", std::string("Oracle")).has_value());
  const std::string before = raw_closes();
  const std::string sources = query("SELECT count(*) FROM data_sources");

  const std::string reply = reply_of(import_text(us_text(nvda), "ORCL", std::string("NVIDIA")));
  EXPECT_TRUE(reply.starts_with(R"({"conflict":{"kind":"other_series","instrument_code":"ORCL","shared_days":)"))
      << reply;
  EXPECT_NE(reply.find(R"("first_shared_date":"2014-06-02")"), std::string::npos) << reply;
  EXPECT_NE(reply.find(R"("held_actions":[],"stored_days":250,"stored_from":"2014-01-06")"), std::string::npos)
      << reply;
  EXPECT_NE(reply.find(R"("file_days":200,"file_from":"2014-06-02")"), std::string::npos) << reply;
  EXPECT_EQ(raw_closes(), before);
  EXPECT_EQ(query("SELECT name FROM instruments"), "Oracle");
  EXPECT_EQ(query("SELECT count(*) FROM data_sources"), sources);
  EXPECT_NE(sqlite3_get_autocommit(db), 0);

  // Confirmed: the code's series is the file's alone, no day of the other share left beside it.
  const std::string confirmed =
      reply_of(import_text(us_text(nvda), "ORCL", std::string("NVIDIA"), std::nullopt, std::nullopt, true));
  EXPECT_NE(confirmed.find(R"("row_count":200)"), std::string::npos) << confirmed;
  EXPECT_EQ(query("SELECT count(*) || ' ' || min(date) FROM daily_prices_raw"), "200 2014-06-02");
  EXPECT_EQ(query("SELECT count(*) FROM file_adjusted_closes WHERE date < '2014-06-02'"), "0");
  EXPECT_EQ(query("SELECT count(*) FROM daily_prices_adjusted"), "200");
}

TEST_F(ImportConflictTest, ABrokersReDownloadAfterARegisteredSplitNamesTheSplitAndRemovesItWhenConfirmed) {
  // 1,000 days of raw prices with a 1:5 split on 2016-04-01 that the user registered.
  std::vector<Day> raw = history("2013-01-07", 1000, 11000.0, 3);
  for (Day& d : raw) {
    if (!(d.date < day("2016-04-01"))) d.close /= 5.0;
  }
  ASSERT_TRUE(import_text(sbi_text(raw), "6501").has_value());
  const std::int64_t instrument = std::stoll(query("SELECT id FROM instruments"));
  add_action(instrument, CorporateActionType::Split, "2016-04-01", "5");
  const std::string before = raw_closes();

  // The broker's full history downloaded again, a month longer: its days before the split divided by 5.
  std::vector<Day> again = raw;
  for (const Day& d : history(format_date(raw.back().date), 21, raw.back().close, 4)) {
    if (again.back().date < d.date) again.push_back(d);
  }
  std::vector<Day> redownload = again;
  for (Day& d : redownload) {
    if (d.date < day("2016-04-01")) d.close /= 5.0;
  }
  const std::string reply = reply_of(import_text(sbi_text(redownload), "6501"));
  EXPECT_TRUE(reply.starts_with(R"({"conflict":{"kind":"restated","instrument_code":"6501","shared_days":1000,)"))
      << reply;
  EXPECT_NE(reply.find(R"("ratio":"0.2000","changed_until":"2016-03-31","held_actions":[{)"), std::string::npos)
      << reply;
  EXPECT_NE(reply.find(R"("action_type":"split","effective_date":"2016-04-01","ratio":"5")"), std::string::npos)
      << reply;
  EXPECT_EQ(raw_closes(), before);
  EXPECT_EQ(query("SELECT count(*) FROM corporate_actions"), "1");

  const std::string confirmed =
      reply_of(import_text(sbi_text(redownload), "6501", std::nullopt, std::nullopt, std::nullopt, true));
  EXPECT_NE(confirmed.find(R"("removed_action_count":1)"), std::string::npos) << confirmed;
  EXPECT_EQ(confirmed.find("split_suspects"), std::string::npos) << confirmed;
  EXPECT_EQ(query("SELECT count(*) FROM corporate_actions"), "0");
  // The run reads the file's days as they are: one step of the split's size nowhere.
  auto prices = load_backtest_prices(db, instrument, day("2013-01-01"), day("2017-12-31"));
  ASSERT_TRUE(prices.has_value());
  ASSERT_EQ(prices->bars.size(), redownload.size());
  for (std::size_t i = 1; i < prices->bars.size(); ++i) {
    const double step = decimal_to_double(prices->bars[i].close) / decimal_to_double(prices->bars[i - 1].close);
    ASSERT_GT(step, 0.9) << format_date(prices->bars[i].date);
    ASSERT_LT(step, 1.1) << format_date(prices->bars[i].date);
  }
}

TEST_F(ImportConflictTest, ATopUpOfTheSameClosesIsNoQuestion) {
  const std::vector<Day> days = history("2020-01-06", 300, 2500.0, 5);
  const std::vector<Day> first(days.begin(), days.begin() + 200);
  const std::vector<Day> later(days.begin() + 150, days.end());
  ASSERT_TRUE(import_text(sbi_text(first), "7203").has_value());
  const std::string reply = reply_of(import_text(sbi_text(later), "7203"));
  EXPECT_NE(reply.find(R"("row_count":150)"), std::string::npos) << reply;
  EXPECT_EQ(query("SELECT count(*) FROM daily_prices_raw"), "300");
}

TEST_F(ImportConflictTest, AnUnregisteredSplitIsListedUntilItIsRegistered) {
  std::vector<Day> days = history("2016-03-01", 40, 11465.0, 6);
  for (Day& d : days) {
    if (!(d.date < day("2016-04-01"))) d.close /= 5.0;
  }
  const std::string reply = reply_of(import_text(sbi_text(days), "6501"));
  const std::string expected_start = R"("split_suspects":[{"date":"2016-04-01","previous_date":"2016-03-31",)";
  EXPECT_NE(reply.find(expected_start), std::string::npos) << reply;
  EXPECT_NE(reply.find(R"("change":"0.20","kind":"split","whole_ratio":5}])"), std::string::npos) << reply;

  add_action(std::stoll(query("SELECT id FROM instruments")), CorporateActionType::Split, "2016-04-01", "5");
  const std::string again = reply_of(import_text(sbi_text(days), "6501"));
  EXPECT_EQ(again.find("split_suspects"), std::string::npos) << again;
}

TEST_F(ImportConflictTest, AFileBesideTheStoredDaysAtADistantPriceIsWarnedWithBothDays) {
  const std::vector<Day> days = history("2020-01-06", 60, 2500.0, 7);
  ASSERT_TRUE(import_text(sbi_text({days.begin(), days.begin() + 30})).has_value());
  std::vector<Day> later(days.begin() + 30, days.end());
  for (Day& d : later) d.close *= 4.0;
  const std::string reply = reply_of(import_text(sbi_text(later)));
  const std::string expected = R"("distant_close":{"file_date":")" + format_date(later.front().date) +
                               R"(","file_close":")" + price_text(std::round(later.front().close), 0) +
                               R"(","stored_date":")" + format_date(days[29].date) + "\"";
  EXPECT_NE(reply.find(expected), std::string::npos) << reply;
}

TEST_F(ImportConflictTest, AFileWithoutAdjustedClosesOnAFileAdjustedHistorySaysHowFarTheyCover) {
  const std::vector<Day> days = history("2023-01-02", 260, 150.0, 8);
  ASSERT_TRUE(import_text(us_text({days.begin(), days.begin() + 200}), "AAPL").has_value());
  std::vector<Day> top_up(days.begin() + 200, days.end());
  // Dollar prices to the cent in the broker's columns.
  std::string text = "日付,始値,高値,安値,終値,VWAP,約定回数,5日移動平均,25日移動平均,出来高\n";
  for (const Day& d : top_up) {
    std::string date = format_date(d.date);
    std::replace(date.begin(), date.end(), '-', '/');
    const std::string price = price_text(d.close, 2);
    text += date + "," + price + "," + price + "," + price + "," + price + ",0,0,0,0,1000\n";
  }
  const std::string reply = reply_of(import_text(text, "AAPL"));
  EXPECT_NE(reply.find(R"("adjusted_coverage":{"covered_days":200,"raw_days":260})"), std::string::npos) << reply;
}

}  // namespace
}  // namespace kelvatro
