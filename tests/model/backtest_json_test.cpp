// Golden JSON of the stored-run records: every key in field order, decimals at their scale, date-times
// with "T", *_json fields as escaped strings, null for absent values except the six keys a result and a
// detail leave out, names with quotes, backslashes, line breaks and Japanese text.
#include "model/backtest_json.h"

#include <gtest/gtest.h>

#include "tests/support/checked_values.h"

namespace kelvatro {
namespace {

using testing::dec;

// Adds the clock time to midnight of the date as plain durations, with no time zone involved. The
// parts are not range-checked: an hour of 24 would roll over into the next day.
DateTime at(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
  return DateTime{std::chrono::sys_seconds{Date::from_ymd(y, m, d).days} + std::chrono::hours(hh) +
                  std::chrono::minutes(mm) + std::chrono::seconds(ss)};
}

// The base record of this file's run, list and detail tests. Tags, memo, stop-loss and allow_short
// are left unset on purpose, so the golden text also fixes their defaults: two empty strings, null
// and false. A change here needs the same change in kCompletedRunJson.
Backtest completed_run() {
  Backtest b;
  b.id = 12;
  // One name holds a quote, a backslash and a line break, the three characters whose escapes the
  // golden text shows.
  b.name = "SMA \"fast\"\\slow\nrun";
  b.instrument_id = 3;
  b.status = BacktestStatus::Completed;
  b.from_date = Date::from_ymd(2024, 1, 4);
  b.to_date = Date::from_ymd(2024, 12, 30);
  b.strategy_type = StrategyType::MovingAverageCross;
  // This is JSON kept as text. It must leave as one escaped string and not as a nested object, so
  // its quotes appear as \" in the golden text.
  b.params_json = R"({"strategies":[{"type":"MovingAverageCross","short_period":10,"long_period":30}],)"
                  R"("combining_mode":"Unanimous"})";
  b.initial_cash = dec("10000000");
  b.commission_json = R"({"rate":"0.001","minimum":"0"})";
  b.slippage_json = R"({"rate":"0.001"})";
  b.engine_version = "1.0.0";
  b.lot_size = 100;
  b.order_validity_days = 1;
  b.is_favorite = true;
  b.adjustment_method = AdjustmentMethod::SplitOnly;
  b.created_at = at(2024, 12, 31, 9, 15, 0);
  b.completed_at = at(2024, 12, 31, 9, 15, 2);
  b.position_sizing_json = R"({"sizing_type":"AllIn","fixed_shares":null,"fixed_amount":null})";
  // The trailing zero matters: the decimal has to come out as "0.10", not "0.1".
  b.take_profit_pct = dec("0.10");
  b.order_type_json = R"({"type":"Limit","offset_pct":"0.01"})";
  return b;
}

// The literals are raw, so \" and \n here are the two characters that the serializer writes, not a
// quote and a line break. The list and detail tests embed this text whole, so a change in key
// order or escaping shows there as well.
const char* const kCompletedRunJson =
    R"({"id":12,"name":"SMA \"fast\"\\slow\nrun","instrument_id":3,"status":"Completed",)"
    R"("from_date":"2024-01-04","to_date":"2024-12-30","strategy_type":"MovingAverageCross",)"
    R"("params_json":"{\"strategies\":[{\"type\":\"MovingAverageCross\",\"short_period\":10,)"
    R"(\"long_period\":30}],\"combining_mode\":\"Unanimous\"}","initial_cash":"10000000",)"
    R"("commission_json":"{\"rate\":\"0.001\",\"minimum\":\"0\"}","slippage_json":"{\"rate\":\"0.001\"}",)"
    R"("engine_version":"1.0.0","lot_size":100,"order_validity_days":1,"tags":"","memo":"","is_favorite":true,)"
    R"("adjustment_method":"split_only","created_at":"2024-12-31T09:15:00","completed_at":"2024-12-31T09:15:02",)"
    R"("position_sizing_json":"{\"sizing_type\":\"AllIn\",\"fixed_shares\":null,\"fixed_amount\":null}",)"
    R"("take_profit_pct":"0.10","stop_loss_pct":null,)"
    R"("order_type_json":"{\"type\":\"Limit\",\"offset_pct\":\"0.01\"}","allow_short":false})";

std::string json_of(const Backtest& b) {
  std::string out;
  serialize_backtest(out, b);
  return out;
}

TEST(SerializeBacktest, GoldenCompletedRun) { EXPECT_EQ(json_of(completed_run()), kCompletedRunJson); }

TEST(SerializeBacktest, FieldsThatChangeTheirText) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*change)(Backtest&);
    const char* fragment;
  } cases[] = {
      {"pending has no completion",
       [](Backtest& b) {
         b.status = BacktestStatus::Pending;
         b.completed_at.reset();
       },
       R"("status":"Pending",)"},
      {"running",
       [](Backtest& b) {
         b.status = BacktestStatus::Running;
         // An absent time keeps its key and is written as null.
         b.completed_at.reset();
       },
       R"("completed_at":null,)"},
      {"failed keeps its time", [](Backtest& b) { b.status = BacktestStatus::Failed; }, R"("status":"Failed",)"},
      {"cancelled", [](Backtest& b) { b.status = BacktestStatus::Cancelled; }, R"("status":"Cancelled",)"},
      {"two strategies", [](Backtest& b) { b.strategy_type = StrategyType::Combined; },
       R"("strategy_type":"Combined",)"},
      {"deviation rate", [](Backtest& b) { b.strategy_type = StrategyType::DeviationRate; },
       R"("strategy_type":"DeviationRate",)"},
      {"market order", [](Backtest& b) { b.order_type_json.reset(); }, R"("order_type_json":null,)"},
      {"no take-profit", [](Backtest& b) { b.take_profit_pct.reset(); }, R"("take_profit_pct":null,)"},
      {"stop-loss at its scale", [](Backtest& b) { b.stop_loss_pct = dec("0.050"); }, R"("stop_loss_pct":"0.050",)"},
      {"japanese unescaped", [](Backtest& b) { b.name = "日経平均\tテスト"; }, R"("name":"日経平均\tテスト",)"},
      {"control byte", [](Backtest& b) { b.name = std::string("a\x01z"); }, R"("name":"a\u0001z",)"},
      {"short allowed", [](Backtest& b) { b.allow_short = true; }, R"("allow_short":true})"},
      {"tags and memo",
       [](Backtest& b) {
         b.tags = "a,b";
         b.memo = "note";
       },
       R"("tags":"a,b","memo":"note",)"},
  };
  for (const auto& c : cases) {
    // The record is built anew for each case, so one change cannot leak into the next.
    Backtest b = completed_run();
    c.change(b);
    EXPECT_NE(json_of(b).find(c.fragment), std::string::npos) << c.name << ": " << json_of(b);
  }
}

TEST(SerializeBacktestList, EmptyAndTwoRows) {
  std::string empty;
  serialize_backtest_list(empty, {});
  EXPECT_EQ(empty, "[]");
  const Backtest rows[] = {completed_run(), completed_run()};
  std::string two;
  serialize_backtest_list(two, rows);
  // Commas stand between the rows only, with none after the last and no line break.
  EXPECT_EQ(two, std::string("[") + kCompletedRunJson + "," + kCompletedRunJson + "]");
}

// Leaves the benchmark fields and the warnings unset, which makes this the shortest form of a
// result. The values carry uneven scales, such as 0.100 and 11000000.000, to show that nothing is
// normalised on the way out.
BacktestResult plain_result() {
  BacktestResult r;
  r.id = 5;
  r.backtest_id = 12;
  r.total_return = dec("0.100");
  r.cagr = dec("0.1000718113835106");
  r.max_drawdown = dec("0.05");
  r.win_rate = dec("0.5");
  r.trade_count = 4;
  r.sharpe_ratio = dec("4.58257569495584");
  r.profit_factor = dec("9999");
  r.avg_profit = dec("250");
  r.avg_loss = dec("-100");
  const Decimal curve[] = {dec("10000000"), dec("11000000.000")};
  const Date dates[] = {Date::from_ymd(2024, 1, 4), Date::from_ymd(2024, 12, 30)};
  // The curve texts come from the functions that StoredCurveTexts checks below, so an error in
  // those shows up in the result tests too.
  r.equity_curve_json = equity_curve_json(curve);
  r.equity_curve_dates_json = curve_dates_json(dates);
  return r;
}

// Absence takes two forms here: benchmark_return and excess_return are written as null, whereas
// the benchmark curves and the warnings have no key at all. A reader of this JSON has to accept
// both.
const char* const kPlainResultJson =
    R"({"id":5,"backtest_id":12,"total_return":"0.100","cagr":"0.1000718113835106","max_drawdown":"0.05",)"
    R"("win_rate":"0.5","trade_count":4,"sharpe_ratio":"4.58257569495584","profit_factor":"9999",)"
    R"("avg_profit":"250","avg_loss":"-100","benchmark_return":null,"excess_return":null,)"
    R"("equity_curve_json":"[\"10000000\",\"11000000.000\"]",)"
    R"("equity_curve_dates_json":"[\"2024-01-04\",\"2024-12-30\"]"})";

const char* const kWarning = "EMAベース指標のウォームアップが不足しています。RSI(14): 42本推奨（現在30本）";

TEST(SerializeBacktestResult, AbsentBenchmarkAndAdviceLeaveTheirKeysOut) {
  std::string out;
  serialize_backtest_result(out, plain_result());
  EXPECT_EQ(out, kPlainResultJson);
}

// The optional keys follow the equity curve dates in a fixed order: benchmark curve, benchmark
// dates, warm-up warning. The price warning stays unset, so its key must still be missing although
// the others are there.
TEST(SerializeBacktestResult, BenchmarkAndAdviceWhenPresent) {
  BacktestResult r = plain_result();
  r.benchmark_return = dec("0.08");
  r.excess_return = dec("0.020");
  r.benchmark_equity_curve_json = R"(["10000000","10800000"])";
  r.benchmark_equity_dates_json = R"(["2024-01-04","2024-12-30"])";
  r.warmup_warning = kWarning;
  std::string out;
  serialize_backtest_result(out, r);
  // The first literal is wrapped in std::string because kWarning is a pointer, and two character
  // pointers cannot be added.
  EXPECT_EQ(out, std::string(R"({"id":5,"backtest_id":12,"total_return":"0.100","cagr":"0.1000718113835106",)"
                             R"("max_drawdown":"0.05","win_rate":"0.5","trade_count":4,)"
                             R"("sharpe_ratio":"4.58257569495584","profit_factor":"9999","avg_profit":"250",)"
                             R"("avg_loss":"-100","benchmark_return":"0.08","excess_return":"0.020",)"
                             R"("equity_curve_json":"[\"10000000\",\"11000000.000\"]",)"
                             R"("equity_curve_dates_json":"[\"2024-01-04\",\"2024-12-30\"]",)"
                             R"("benchmark_equity_curve_json":"[\"10000000\",\"10800000\"]",)"
                             R"("benchmark_equity_dates_json":"[\"2024-01-04\",\"2024-12-30\"]",)"
                             R"("warmup_warning":")") +
                     kWarning + "\"}");
}

// The price difference alone would give 0.25 * 100 = 25.00, but the stored profit is 24.60. The
// serializer therefore has to write the stored figure and not work it out again.
BacktestTrade closed_trade() {
  BacktestTrade t;
  t.id = 1;
  t.backtest_id = 12;
  t.instrument_id = 3;
  t.entry_date = Date::from_ymd(2024, 2, 1);
  t.exit_date = Date::from_ymd(2024, 3, 1);
  t.entry_price = dec("1.50");
  t.exit_price = dec("1.75");
  t.quantity = 100;
  t.net_profit = dec("24.60");
  t.direction = TradeDirection::Long;
  return t;
}

const char* const kClosedTradeJson =
    R"({"id":1,"backtest_id":12,"instrument_id":3,"entry_date":"2024-02-01","exit_date":"2024-03-01",)"
    R"("entry_price":"1.50","exit_price":"1.75","quantity":100,"net_profit":"24.60","direction":"long",)"
    R"("legs_json":null})";

// Unlike the optional curves of a result, a missing exit, profit or list of legs keeps its key
// with null. The direction is written in lower case.
TEST(SerializeBacktestTrade, OneLegAndSeveralLegs) {
  std::string once;
  serialize_backtest_trade(once, closed_trade());
  EXPECT_EQ(once, kClosedTradeJson);

  BacktestTrade t = closed_trade();
  t.exit_date.reset();
  t.exit_price.reset();
  t.net_profit.reset();
  t.direction = TradeDirection::Short;
  // The legs pass through as text: "1.50" and "1.5" are equal prices, yet both spellings must
  // survive.
  t.legs_json =
      R"([{"date":"2024-02-01","price":"1.50","quantity":50},{"date":"2024-02-02","price":"1.5","quantity":50}])";
  std::string open;
  serialize_backtest_trade(open, t);
  EXPECT_EQ(open, R"({"id":1,"backtest_id":12,"instrument_id":3,"entry_date":"2024-02-01","exit_date":null,)"
                  R"("entry_price":"1.50","exit_price":null,"quantity":100,"net_profit":null,"direction":"short",)"
                  R"("legs_json":"[{\"date\":\"2024-02-01\",\"price\":\"1.50\",\"quantity\":50},)"
                  R"({\"date\":\"2024-02-02\",\"price\":\"1.5\",\"quantity\":50}]"})");
}

// The equity curve is held twice, as JSON text inside the result and as values in the detail, and
// both are written. A test that alters one has to decide about the other.
BacktestDetail plain_detail() {
  BacktestDetail d;
  d.backtest = completed_run();
  d.result = plain_result();
  d.trades = {closed_trade()};
  d.equity_curve = {dec("10000000"), dec("11000000.000")};
  d.equity_curve_dates = {"2024-01-04", "2024-12-30"};
  // Differs from the run's own SplitOnly, so the golden text shows that the outer key is taken
  // from the detail and not from the run inside it.
  d.adjustment_method = AdjustmentMethod::None;
  return d;
}

// The same curve appears as an escaped string within "result" and as a real array beside "trades".
// A missing market code is null here, not left out.
TEST(SerializeBacktestDetail, WithoutBenchmarkOrAdvice) {
  std::string out;
  serialize_backtest_detail(out, plain_detail());
  EXPECT_EQ(out, std::string(R"({"backtest":)") + kCompletedRunJson + R"(,"result":)" + kPlainResultJson +
                     R"(,"trades":[)" + kClosedTradeJson +
                     R"(],"equity_curve":["10000000","11000000.000"],"equity_curve_dates":["2024-01-04","2024-12-30"],)"
                     R"("market_code":null,"adjustment_method":"none"})");
}

// Compares just the end of the output, from "trades" on, since the run and the result before it
// are the ones the previous test checks in full. An empty trade list must give [] and keep its
// key.
TEST(SerializeBacktestDetail, WithBenchmarkAdviceAndNoTrades) {
  BacktestDetail d = plain_detail();
  d.trades.clear();
  d.market_code = "TSE";
  d.adjustment_method = AdjustmentMethod::SplitAndDividend;
  d.benchmark_equity_curve = std::vector<Decimal>{dec("10000000"), dec("10800000.0")};
  d.benchmark_equity_dates = std::vector<std::string>{"2024-01-04", "2024-12-30"};
  d.warmup_warning = kWarning;
  std::string out;
  serialize_backtest_detail(out, d);
  const std::string tail =
      std::string(R"(,"trades":[],"equity_curve":["10000000","11000000.000"],)") +
      R"("equity_curve_dates":["2024-01-04","2024-12-30"],"market_code":"TSE",)" +
      R"("adjustment_method":"split_and_dividend",)" + R"("benchmark_equity_curve":["10000000","10800000.0"],)" +
      R"("benchmark_equity_dates":["2024-01-04","2024-12-30"],"warmup_warning":")" + kWarning + "\"}";
  // This has to stop the test when the output is too short: the subtraction below is unsigned and
  // would wrap round, and substr would then throw.
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

// The note of a run that read raw prices closes both objects, only when there is one.
TEST(SerializeBacktestDetail, ThePriceWarningLastWhenPresent) {
  BacktestDetail d = plain_detail();
  d.adjustment_method = AdjustmentMethod::FileAdjusted;
  std::string out;
  serialize_backtest_detail(out, d);
  EXPECT_NE(out.find(R"("adjustment_method":"file_adjusted")"), std::string::npos);
  // Searches the whole output, so it covers the result and the detail at once.
  EXPECT_EQ(out.find("price_warning"), std::string::npos);

  const std::string note =
      "The adjusted prices cover 2 of the 5 trading days of the period; the run used unadjusted "
      "prices";
  // Each object writes its own field, so the note is set on both.
  d.result.price_warning = note;
  d.price_warning = note;
  out.clear();
  serialize_backtest_detail(out, d);
  // Ends with the closing brace, so one fragment serves twice: followed by "trades" it proves that
  // the note is the last key of the result, and at the very end of the output that it is the last
  // key of the detail.
  const std::string in_result = R"("price_warning":")" + note + R"("})";
  EXPECT_NE(out.find(in_result + R"(,"trades")"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - in_result.size()), in_result);
}

// The values are written as strings at the scale they carry, with the sign kept. Year 999 is
// padded to four digits, and an empty curve gives [] and not an empty text.
TEST(StoredCurveTexts, DecimalsAtTheirScaleAndIsoDates) {
  const Decimal curve[] = {dec("1000000"), dec("998200.000"), dec("-0.50")};
  EXPECT_EQ(equity_curve_json(curve), R"(["1000000","998200.000","-0.50"])");
  EXPECT_EQ(equity_curve_json({}), "[]");
  const Date dates[] = {Date::from_ymd(2024, 1, 4), Date::from_ymd(999, 12, 31)};
  EXPECT_EQ(curve_dates_json(dates), R"(["2024-01-04","0999-12-31"])");
}

// The dates text written from the dates' texts is the one written from the dates themselves.
TEST(StoredCurveTexts, DatesTextFromTheDatesTextsIsTheSame) {
  // Covers no date, one, two and several, where the placing of commas could differ, as well as a
  // year that needs padding.
  const std::vector<Date> cases[] = {
      {},
      {Date::from_ymd(2024, 1, 4)},
      {Date::from_ymd(2024, 1, 2), Date::from_ymd(2024, 1, 3)},
      {Date::from_ymd(2024, 1, 4), Date::from_ymd(999, 12, 31), Date::from_ymd(1900, 2, 28),
       Date::from_ymd(2099, 12, 31)},
  };
  for (const std::vector<Date>& dates : cases) {
    std::vector<std::string> texts;
    for (const Date& date : dates) texts.push_back(format_date(date));
    // The span names the element type, which selects the overload for dates; the vector of strings
    // goes to the one for texts. The size in the message tells which case failed, as the four
    // lengths differ.
    EXPECT_EQ(curve_dates_json(texts), curve_dates_json(std::span<const Date>(dates))) << dates.size();
  }
}

// The detail is passed as an lvalue and read again afterwards, so it must remain a usable, empty
// object. Checking the name shows that the nested run is emptied too, not just the detail's own
// lists.
TEST(DropBacktestDetail, LeavesAnEmptyDetail) {
  BacktestDetail d = plain_detail();
  drop_backtest_detail(d);
  EXPECT_TRUE(d.trades.empty());
  EXPECT_TRUE(d.equity_curve.empty());
  EXPECT_TRUE(d.backtest.name.empty());
}

}  // namespace
}  // namespace kelvatro
