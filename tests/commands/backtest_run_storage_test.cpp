// Storing a finished run: the result row with its exact curve texts, the trades, the completed status and
// the adjustment method written together or not at all; the benchmark curve and its returns (or NULLs);
// the failure marks that never reopen a finished run; and the detail read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backtest_run_fixture.h"
#include "commands/backtest/history_commands.h"
#include "commands/backtest/run_request.h"
#include "commands/backtest/run_storage.h"
#include "database/backtests.h"
#include "engine/fills.h"
#include "model/backtest_json.h"

namespace kelvatro {
namespace {

using testing::add_instrument;
using testing::add_raw_days;
using testing::add_source;
using testing::day;
using testing::dec;

std::vector<Decimal> decimals(std::initializer_list<const char*> texts) {
  std::vector<Decimal> out;
  for (const char* text : texts) out.push_back(dec(text));
  return out;
}

std::string texts_of(const std::vector<Decimal>& values) {
  std::string out;
  for (const Decimal& value : values) out += (out.empty() ? "" : " ") + to_string(value);
  return out;
}

class RunStorage : public testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    instrument = add_instrument(db, "7203");
    source = add_source(db);
    // The bars kept in memory match these stored rows day for day but carry no close. Storage
    // takes the curve's dates from the bars and a benchmark's closes from the database, which is
    // why the rows are needed when the run's own instrument is its benchmark.
    add_raw_days(db, instrument, source, "2024-01-01", {"100", "110", "105"});
    for (int i = 0; i < 3; ++i) bars.push_back(bar_on(testing::plus_days(day("2024-01-01"), i)));
  }

  DailyPrice bar_on(Date date) {
    DailyPrice bar;
    bar.instrument_id = instrument;
    bar.date = date;
    return bar;
  }

  // A stored run in status running, as both run commands leave it before the engine.
  std::int64_t running_run() {
    NewBacktest row;
    row.name = "run";
    row.instrument_id = instrument;
    row.from_date = day("2024-01-01");
    row.to_date = day("2024-01-03");
    row.params_json = "{}";
    row.initial_cash = dec("1000000");
    row.engine_version = "1.0.0";
    row.position_sizing_json = "{}";
    auto stored = insert_backtest(db, row);
    EXPECT_TRUE(stored.has_value()) << testing::outcome(stored);
    // A fatal assertion cannot be used in a function that returns a value, so a failed insert is
    // recorded above and reported to the caller as id 0.
    if (!stored) return 0;
    EXPECT_TRUE(set_backtest_status(db, stored->id, BacktestStatus::Running).has_value());
    return stored->id;
  }

  BacktestOutput output_for(std::int64_t id) {
    BacktestOutput output;
    output.backtest_id = id;
    // One point per bar of the fixture, since a curve and bars of different length fail the run.
    // The last point gives the total return: (999000.125 - 1000000) / 1000000 = -0.000999875.
    // Trailing zeros, as in 1000250.50, show later whether the stored text keeps the digits as
    // given.
    output.equity_curve = decimals({"1000000", "1000250.50", "999000.1250"});
    output.total_return = dec("-0.000999875");
    output.cagr = dec("-0.1");
    output.max_drawdown = dec("-0.0012");
    output.win_rate = dec("0.5");
    output.sharpe_ratio = dec("1.25");
    output.profit_factor = dec("9999");
    output.avg_profit = dec("10.00");
    output.avg_loss = dec("-5");
    return output;
  }

  // The instrument is a separate argument so that one trade can name an id that no row has.
  // Direction and legs keep their defaults, which are stored as long and NULL.
  Trade trade_of(std::int64_t id, const char* entry, const char* exit, std::int64_t trade_instrument) {
    Trade trade;
    trade.backtest_id = id;
    trade.instrument_id = trade_instrument;
    trade.entry_date = day(entry);
    trade.exit_date = day(exit);
    trade.entry_price = dec("100.50");
    trade.exit_price = dec("110");
    trade.quantity = 100;
    trade.net_profit = dec("949.000");
    return trade;
  }

  RunRecordInputs inputs_for(std::int64_t id) {
    RunRecordInputs inputs;
    inputs.backtest_id = id;
    inputs.bars = bars;
    inputs.initial_cash = dec("1000000");
    inputs.from_date = day("2024-01-01");
    inputs.to_date = day("2024-01-03");
    inputs.market_code = "JP";
    // Differs from the none that an unfinished run's row holds, so a test can tell whether this
    // column was written.
    inputs.adjustment_method = AdjustmentMethod::SplitOnly;
    return inputs;
  }

  std::string status(std::int64_t id) {
    // In SQLite the IS NOT NULL test yields 1 or 0, so the text reads completed 1 when a
    // completion time is set, and cancelled 0 when it is not.
    return query("SELECT status || ' ' || (completed_at IS NOT NULL) FROM backtests WHERE id = " + std::to_string(id));
  }
  std::string count(const std::string& table) { return query("SELECT COUNT(*) FROM " + table); }

  std::int64_t instrument = 0;
  std::int64_t source = 0;
  std::vector<DailyPrice> bars;
};

TEST_F(RunStorage, StoresTheRunAndReadsItBack) {
  const std::int64_t id = running_run();
  BacktestOutput output = output_for(id);
  // The later entry comes first here. The rows keep this order by id, while the detail is read
  // back by entry date, so the two checks below expect opposite orders.
  output.trades = {trade_of(id, "2024-01-02", "2024-01-03", instrument),
                   trade_of(id, "2024-01-01", "2024-01-02", instrument)};
  output.trades[0].direction = TradeDirection::Short;
  output.trades[1].legs_json = R"([{"date":"2024-01-01","price":"100","quantity":50}])";
  output.trade_count = 2;
  RunRecordInputs inputs = inputs_for(id);
  inputs.warmup_warning = "advice";

  auto detail = persist_backtest_result(db, output, inputs);
  ASSERT_TRUE(detail.has_value()) << display_text(detail.error());

  EXPECT_EQ(status(id), "completed 1");
  EXPECT_EQ(query("SELECT adjustment_method FROM backtests"), "split_only");
  EXPECT_EQ(query("SELECT total_return || '|' || cagr || '|' || max_drawdown || '|' || win_rate || '|' || trade_count "
                  "|| '|' || sharpe_ratio || '|' || profit_factor || '|' || avg_profit || '|' || avg_loss FROM "
                  "backtest_results"),
            "-0.000999875|-0.1|-0.0012|0.5|2|1.25|9999|10.00|-5");
  // The curve is stored as JSON strings, not numbers, which keeps the last zeros of 1000250.50 and
  // 999000.1250.
  EXPECT_EQ(query("SELECT equity_curve_json FROM backtest_results"), R"(["1000000","1000250.50","999000.1250"])");
  EXPECT_EQ(query("SELECT equity_curve_dates_json FROM backtest_results"),
            R"(["2024-01-01","2024-01-02","2024-01-03"])");
  // quote turns NULL into the word NULL. Without it, joining one NULL column would make the whole
  // result NULL and hide which value was missing.
  EXPECT_EQ(query("SELECT quote(benchmark_return) || quote(excess_return) || quote(benchmark_equity_curve_json) || "
                  "quote(benchmark_equity_dates_json) FROM backtest_results"),
            "NULLNULLNULLNULL");
  EXPECT_EQ(query("SELECT warmup_warning FROM backtest_results"), "advice");
  EXPECT_EQ(
      query("SELECT group_concat(entry_date || ' ' || exit_date || ' ' || entry_price || ' ' || exit_price || ' ' "
            "|| quantity || ' ' || net_profit || ' ' || direction || ' ' || quote(legs_json), '; ') FROM "
            "(SELECT * FROM backtest_trades ORDER BY id)"),
      "2024-01-02 2024-01-03 100.50 110 100 949.000 short NULL; 2024-01-01 2024-01-02 100.50 110 100 949.000 "
      "long '[{\"date\":\"2024-01-01\",\"price\":\"100\",\"quantity\":50}]'");

  EXPECT_EQ(detail->backtest.status, BacktestStatus::Completed);
  EXPECT_TRUE(detail->backtest.completed_at.has_value());
  EXPECT_EQ(detail->backtest.adjustment_method, AdjustmentMethod::SplitOnly);
  EXPECT_EQ(detail->result.trade_count, 2);
  ASSERT_EQ(detail->trades.size(), 2u);
  EXPECT_EQ(format_date(detail->trades[0].entry_date), "2024-01-01") << "read back in entry-date order";
  EXPECT_EQ(texts_of(detail->equity_curve), "1000000 1000250.50 999000.1250");
  EXPECT_EQ(detail->equity_curve_dates, (std::vector<std::string>{"2024-01-01", "2024-01-02", "2024-01-03"}));
  EXPECT_EQ(detail->market_code, std::optional<std::string>("JP"));
  EXPECT_EQ(detail->adjustment_method, AdjustmentMethod::SplitOnly);
  EXPECT_EQ(detail->benchmark_equity_curve, std::nullopt);
  EXPECT_EQ(detail->benchmark_equity_dates, std::nullopt);
  EXPECT_EQ(detail->warmup_warning, std::optional<std::string>("advice"));
}

TEST_F(RunStorage, ARunWithoutTradesCompletes) {
  const std::int64_t id = running_run();
  auto detail = persist_backtest_result(db, output_for(id), inputs_for(id));
  ASSERT_TRUE(detail.has_value()) << display_text(detail.error());
  EXPECT_EQ(status(id), "completed 1");
  EXPECT_EQ(count("backtest_results"), "1");
  EXPECT_EQ(count("backtest_trades"), "0");
  EXPECT_TRUE(detail->trades.empty());
  EXPECT_EQ(detail->warmup_warning, std::nullopt);
}

TEST_F(RunStorage, EquityLengthMismatchFailsTheRun) {
  const std::int64_t id = running_run();
  BacktestOutput output = output_for(id);
  // Two curve points are left for three bars. The run must end as failed with a completion time
  // and no result row, not stay in running.
  output.equity_curve.pop_back();
  auto detail = persist_backtest_result(db, output, inputs_for(id));
  ASSERT_FALSE(detail.has_value());
  EXPECT_EQ(detail.error(), AppError::conversion("Equity curve length (2) does not match dates length (3)"));
  EXPECT_EQ(status(id), "failed 1");
  EXPECT_EQ(count("backtest_results"), "0");
}

TEST_F(RunStorage, AFailingTradeLeavesNoResultAndFailsTheRun) {
  const std::int64_t id = running_run();
  BacktestOutput output = output_for(id);
  // An instrument id no row has: the foreign key refuses the second trade.
  output.trades = {trade_of(id, "2024-01-01", "2024-01-02", instrument), trade_of(id, "2024-01-02", "2024-01-03", 999)};
  // The first trade is valid, so its absence afterwards shows that the write as a whole was
  // undone. The failed status does survive, so the mark has to be written outside that
  // transaction, and the adjustment method stays none because it belongs to the part undone.
  auto detail = persist_backtest_result(db, output, inputs_for(id));
  ASSERT_FALSE(detail.has_value());
  EXPECT_EQ(detail.error().kind, AppErrorKind::Database);
  EXPECT_EQ(count("backtest_results"), "0");
  EXPECT_EQ(count("backtest_trades"), "0");
  EXPECT_EQ(status(id), "failed 1");
  EXPECT_EQ(query("SELECT adjustment_method FROM backtests"), "none");
}

TEST_F(RunStorage, AResultAlreadyStoredIsKeptAndTheRunFails) {
  const std::int64_t id = running_run();
  ASSERT_TRUE(persist_backtest_result(db, output_for(id), inputs_for(id)).has_value());
  // The run is put back to running with its result row left in place, so the second store meets an
  // existing result. It must fail, keep that row, and still mark the run failed.
  exec("UPDATE backtests SET status = 'running', completed_at = NULL");
  auto again = persist_backtest_result(db, output_for(id), inputs_for(id));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(count("backtest_results"), "1");
  EXPECT_EQ(status(id), "failed 1");
}

TEST_F(RunStorage, FailureMarksNeverReopenAFinishedRun) {
  const std::int64_t id = running_run();
  ASSERT_TRUE(persist_backtest_result(db, output_for(id), inputs_for(id)).has_value());
  DbState state;
  // The functions that take a DbState work on the connection it owns, so the fixture hands its own
  // over and takes it back at the end.
  state.connection = std::move(connection);
  // `db` stays the same connection; only its owner moved.
  EXPECT_EQ(mark_backtest_failed(state, id), std::unexpected(AppError::not_found("Backtest with id 1 not found")));
  EXPECT_EQ(status(id), "completed 1");
  // The completion time is cleared by hand. A failure mark would set it, so cancelled 0 below
  // shows that the finish left the row alone. The caller still gets the engine's own error from
  // finish_backtest_run, not a not-found error.
  exec("UPDATE backtests SET status = 'cancelled', completed_at = NULL");
  auto finished = finish_backtest_run(state, std::unexpected(EngineError::cancelled()), inputs_for(id));
  ASSERT_FALSE(finished.has_value());
  EXPECT_EQ(finished.error(), AppError::conversion("Backtest cancelled"));
  EXPECT_EQ(status(id), "cancelled 0");
  // An id without a row and a run already finished give the same not-found error, so a caller
  // cannot tell the two apart by its kind.
  EXPECT_EQ(mark_backtest_failed(state, 77), std::unexpected(AppError::not_found("Backtest with id 77 not found")));
  connection = std::move(state.connection);
}

TEST_F(RunStorage, FinishMarksAnEngineFailureFailed) {
  const std::int64_t id = running_run();
  DbState state;
  state.connection = std::move(connection);
  auto finished = finish_backtest_run(
      state, std::unexpected(EngineError::invalid_parameter("short_period must be less than long_period")),
      inputs_for(id));
  // The connection goes back before the first ASSERT, because a failed ASSERT leaves the test at
  // once and the fixture would be left without it.
  connection = std::move(state.connection);
  ASSERT_FALSE(finished.has_value());
  EXPECT_EQ(finished.error(), AppError::conversion("Invalid parameter: short_period must be less than long_period"));
  EXPECT_EQ(status(id), "failed 1");
  EXPECT_EQ(count("backtest_results"), "0");
}

TEST_F(RunStorage, FinishStoresASuccess) {
  const std::int64_t id = running_run();
  DbState state;
  state.connection = std::move(connection);
  auto finished = finish_backtest_run(state, output_for(id), inputs_for(id));
  connection = std::move(state.connection);
  ASSERT_TRUE(finished.has_value()) << display_text(finished.error());
  EXPECT_EQ(status(id), "completed 1");
}

// ---- The benchmark ---------------------------------------------------------------------------------

TEST(ComputeBenchmarkCurve, ReturnAndCurveOrNothing) {
  auto closes = [](std::initializer_list<const char*> texts) {
    std::vector<DailyPrice> bars;
    int i = 0;
    for (const char* text : texts) {
      DailyPrice bar;
      bar.date = testing::plus_days(Date::from_ymd(2024, 1, 1), i++);
      bar.close = dec(text);
      bars.push_back(bar);
    }
    return bars;
  };
  struct Case {
    std::vector<DailyPrice> bars;
    const char* initial_cash;
    std::string expected;  // "return | curve", or "none"
  };
  // The return is (last - first) / first, and each point is cash x close / first close: for 100,
  // 150, 50 that gives -0.5, and 1000000 x 150 / 100 = 1500000 in the middle. At least two bars
  // and a first close other than zero are needed, the latter because it is the divisor.
  const Case cases[] = {
      {closes({"100", "150", "50"}), "1000000", "-0.5 | 1000000 1500000 500000"},
      {closes({"100.0", "125.5"}), "1000000", "0.255 | 1000000 1255000"},
      // The product comes first: 1000 x 1 / 3 keeps all its digits instead of 1000 x 0.333...
      {closes({"3", "1"}), "1000", "-0.6666666666666666666666666667 | 1000 333.33333333333333333333333333"},
      {closes({"100"}), "1000000", "none"},
      {closes({}), "1000000", "none"},
      {closes({"0", "10"}), "1000000", "none"},
      // initial cash x close leaves the Decimal range: no benchmark rather than a wrong one.
      {closes({"1", "79228162514264337593543950335"}), "2", "none"},
  };
  for (const Case& c : cases) {
    auto curve = compute_benchmark_curve(c.bars, dec(c.initial_cash));
    std::string got = "none";
    if (curve) {
      got = to_string(curve->benchmark_return) + " | " + texts_of(curve->equity_curve);
      EXPECT_EQ(curve->dates.size(), c.bars.size());
    }
    EXPECT_EQ(got, c.expected) << c.bars.size();
  }
}

class RunBenchmark : public RunStorage {
 protected:
  // "benchmark_return|excess_return|curve json|dates json" of the stored result, NULLs as NULL.
  std::string stored_benchmark() {
    return query(
        "SELECT quote(benchmark_return) || '|' || quote(excess_return) || '|' || quote(benchmark_equity_curve_json) "
        "|| '|' || quote(benchmark_equity_dates_json) FROM backtest_results");
  }

  AppResult<BacktestDetail> persist_with_benchmark(std::int64_t benchmark) {
    // A new run is made on each call, so a test that calls this in a loop must clear
    // backtest_results first for the unfiltered query of stored_benchmark to see one row.
    const std::int64_t id = running_run();
    RunRecordInputs inputs = inputs_for(id);
    inputs.benchmark_instrument_id = benchmark;
    return persist_backtest_result(db, output_for(id), inputs);
  }
};

TEST_F(RunBenchmark, TheRunsOwnInstrument) {
  auto detail = persist_with_benchmark(instrument);
  ASSERT_TRUE(detail.has_value()) << display_text(detail.error());
  // (105 - 100) / 100 = 0.05; excess = -0.000999875 - 0.05.
  EXPECT_EQ(stored_benchmark(),
            R"('0.05'|'-0.050999875'|'["1000000","1100000","1050000"]'|'["2024-01-01","2024-01-02","2024-01-03"]')");
  ASSERT_TRUE(detail->benchmark_equity_curve.has_value());
  EXPECT_EQ(texts_of(*detail->benchmark_equity_curve), "1000000 1100000 1050000");
  EXPECT_EQ(detail->benchmark_equity_dates, (std::vector<std::string>{"2024-01-01", "2024-01-02", "2024-01-03"}));
  EXPECT_EQ(to_string(detail->result.excess_return.value_or(Decimal{})), "-0.050999875");
}

TEST_F(RunBenchmark, OwnDatesNotAlignedToTheRun) {
  const std::int64_t other = add_instrument(db, "1306");
  // Starts a day late and has a day the run lacks; only the days inside the period count.
  add_raw_days(db, other, source, "2024-01-02", {"50", "40", "99"});
  auto detail = persist_with_benchmark(other);
  ASSERT_TRUE(detail.has_value()) << display_text(detail.error());
  // The first close inside the period, 50 on 2024-01-02, is the base: (40 - 50) / 50 = -0.2, and
  // the excess is -0.000999875 + 0.2 = 0.199000125. The 99 falls on 2024-01-04, after the run.
  // Starting one day late is within the tolerance, so the return is still subtracted.
  EXPECT_EQ(stored_benchmark(), R"('-0.2'|'0.199000125'|'["1000000","800000"]'|'["2024-01-02","2024-01-03"]')");
  EXPECT_EQ(detail->benchmark_equity_dates, (std::vector<std::string>{"2024-01-02", "2024-01-03"}));
}

TEST_F(RunBenchmark, ABenchmarkOverPartOfTheRunIsNamedAndNotSubtracted) {
  // The run's bars span two months; each benchmark has its own days inside that period.
  bars = {bar_on(day("2024-01-01")), bar_on(day("2024-02-01")), bar_on(day("2024-03-01"))};
  // One close per calendar day, weekends included: 61 from 2024-01-01 end on 2024-03-01, as
  // January has 31 days and February 29 that year.
  auto daily = [](std::size_t days) { return std::vector<std::string>(days, "100"); };
  struct Case {
    const char* what;
    const char* first;
    std::vector<std::string> closes;
    std::optional<std::pair<std::string, std::string>> partial;
  };
  std::vector<std::string> rising = daily(61);
  rising.back() = "150";
  // The second case misses three weekdays at the start (2 to 4 January) and four at the end (26 to
  // 29 February), within the five allowed. The last two miss 22 and 21 weekdays at one end, so
  // each reports the range the benchmark does have.
  const Case cases[] = {
      {"the whole period", "2024-01-01", rising, std::nullopt},
      {"a few weekdays late at each end", "2024-01-05", daily(52), std::nullopt},  // 2024-01-05 .. 2024-02-25
      {"starts a month late", "2024-02-01", daily(30), std::pair<std::string, std::string>{"2024-02-01", "2024-03-01"}},
      {"ends a month early", "2024-01-01", daily(31), std::pair<std::string, std::string>{"2024-01-01", "2024-01-31"}},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM backtest_results");
    // Two cases start on the same day, so the number of closes is part of the code to keep the
    // codes distinct.
    const std::int64_t benchmark = add_instrument(db, std::string("B") + c.first + std::to_string(c.closes.size()));
    add_raw_days(db, benchmark, source, c.first, c.closes);
    const std::int64_t id = running_run();
    RunRecordInputs inputs = inputs_for(id);
    // inputs_for ends on 2024-01-03, which would cut the benchmark off after three days.
    inputs.to_date = day("2024-03-01");
    inputs.benchmark_instrument_id = benchmark;
    auto detail = persist_backtest_result(db, output_for(id), inputs);
    ASSERT_TRUE(detail.has_value()) << display_text(detail.error());
    EXPECT_EQ(detail->benchmark_partial_range, c.partial) << c.what;
    // The benchmark's own return is kept; only the comparison is dropped.
    EXPECT_TRUE(detail->result.benchmark_return.has_value()) << c.what;
    EXPECT_EQ(detail->result.excess_return.has_value(), !c.partial.has_value()) << c.what;
    EXPECT_EQ(query("SELECT excess_return IS NULL FROM backtest_results"), c.partial ? "1" : "0") << c.what;
    // The page reads the same from the stored run.
    auto read_back = load_backtest_detail(db, id);
    ASSERT_TRUE(read_back.has_value()) << display_text(read_back.error());
    // running_run stored 2024-01-03 as the row's end, and by that date the January-only benchmark
    // would cover the run. The range read back therefore cannot rest on the row's end date; it has
    // to come from other stored data.
    EXPECT_EQ(read_back->benchmark_partial_range, c.partial) << c.what;
    std::string json;
    serialize_backtest_detail(json, *read_back);
    // Without a partial range the key is left out altogether, not written as null. When present it
    // is the last key of the object, which the ends_with check relies on.
    EXPECT_EQ(json.find("\"benchmark_partial_range\":") != std::string::npos, c.partial.has_value()) << c.what;
    if (c.partial) {
      EXPECT_TRUE(
          json.ends_with(",\"benchmark_partial_range\":[\"" + c.partial->first + "\",\"" + c.partial->second + "\"]}"))
          << json.substr(json.size() - 120);
    }
  }
}

// The gap counted is the weekdays strictly between the benchmark's end and the run's end, and up
// to five are accepted on each side. From Monday 8 January to Tuesday 16 January they are the 9th
// to the 12th and the 15th, which makes five; starting one day later makes six. Days outside the
// run do not count against a benchmark that also spans it.
TEST(BenchmarkCoversRun, AFewWeekdaysOffAtEachEnd) {
  struct Case {
    const char* first;
    const char* last;
    bool covers;
  };
  // The run: Monday 2024-01-08 to Friday 2024-03-29.
  const Case cases[] = {
      {"2024-01-08", "2024-03-29", true},  {"2024-01-02", "2024-04-05", true},  // longer than the run
      {"2024-01-15", "2024-03-29", true},                                       // a week late: 4 weekdays between
      {"2024-01-16", "2024-03-29", true},                                       // 5 weekdays between
      {"2024-01-17", "2024-03-29", false},                                      // 6
      {"2024-01-08", "2024-03-21", true},                                       // 5 weekdays before the run's last day
      {"2024-01-08", "2024-03-20", false},                                      // 6
      {"2028-01-03", "2028-12-29", false},                                      // after the run altogether
  };
  for (const auto& c : cases) {
    EXPECT_EQ(benchmark_covers_run(day(c.first), day(c.last), day("2024-01-08"), day("2024-03-29")), c.covers)
        << c.first << " " << c.last;
  }
}

TEST_F(RunBenchmark, NoUsableBenchmarkLeavesNulls) {
  const std::int64_t single = add_instrument(db, "1111");
  add_raw_days(db, single, source, "2024-01-02", {"50"});
  const std::int64_t zero_first = add_instrument(db, "2222");
  add_raw_days(db, zero_first, source, "2024-01-01", {"0", "40"});
  const std::int64_t empty = add_instrument(db, "3333");
  // Each of these has no usable curve for its own reason: one bar only, a first close of zero, no
  // rows, and an id with no instrument. None may fail the run: it completes and the four benchmark
  // columns stay NULL.
  for (std::int64_t benchmark : {single, zero_first, empty, std::int64_t{4444}}) {
    exec("DELETE FROM backtest_results");
    auto detail = persist_with_benchmark(benchmark);
    ASSERT_TRUE(detail.has_value()) << display_text(detail.error());
    EXPECT_EQ(stored_benchmark(), "NULL|NULL|NULL|NULL") << benchmark;
    EXPECT_EQ(detail->benchmark_equity_curve, std::nullopt);
    EXPECT_EQ(detail->benchmark_equity_dates, std::nullopt);
    EXPECT_EQ(detail->backtest.status, BacktestStatus::Completed);
  }
}

}  // namespace
}  // namespace kelvatro
