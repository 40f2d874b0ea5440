// run_backtest end to end through the dispatcher, on an encrypted test database and the real engine: the
// reply detail and the stored rows of a completed run, the texts replied unchanged (dates, strategy
// count, name, cash and exit levels, bar shortage) with what each leaves stored, the argument errors,
// and the engine failure that ends a run failed.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>

#include "backtest_run_fixture.h"
#include "commands/backtest/run_commands.h"
#include "commands/backtest/run_price_cache.h"
#include "dispatch_fixture.h"
#include "tests/support/sync_counting_vfs.h"

namespace kelvatro {
namespace {

using nlohmann::json;
using testing::add_action;
using testing::add_instrument;
using testing::add_raw_days;
using testing::add_source;
using testing::run_request;
using testing::set_adjusted_days;
using testing::wave_closes;

class RunBacktestCommand : public testing::DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    instrument = add_instrument(raw_db(), "7203");
    source = add_source(raw_db());
  }

  InvokeReply run(const json& request) { return call("run_backtest", json{{"request", request}}.dump()).reply; }

  // The detail of a run expected to complete.
  json completed(const json& request) {
    InvokeReply reply = run(request);
    EXPECT_TRUE(reply.ok) << reply.json;
    return reply.ok ? json::parse(reply.json) : json::object();
  }

  // The failure text of a run expected to fail.
  std::string refused(const json& request) {
    InvokeReply reply = run(request);
    EXPECT_FALSE(reply.ok) << reply.json;
    return reply.ok ? "<succeeded>" : json::parse(reply.json).get<std::string>();
  }

  std::string query(const std::string& sql) { return testing::query_text(raw_db(), sql); }
  std::string stored_status() {
    return query("SELECT group_concat(status || ' ' || (completed_at IS NOT NULL)) FROM backtests");
  }

  std::int64_t instrument = 0;
  std::int64_t source = 0;
};

TEST_F(RunBacktestCommand, ARunCompletesAndRepliesItsDetail) {
  add_raw_days(raw_db(), instrument, source, "2024-01-01", wave_closes(120));
  json detail = completed(run_request(instrument));

  const json& backtest = detail["backtest"];
  EXPECT_EQ(backtest["id"], 1);
  EXPECT_EQ(backtest["name"], "SMA 5/25");
  EXPECT_EQ(backtest["status"], "Completed");
  EXPECT_EQ(backtest["strategy_type"], "MovingAverageCross");
  EXPECT_EQ(backtest["commission_json"], R"({"rate":"0.0010","minimum":"0"})");
  EXPECT_EQ(backtest["order_type_json"], nullptr);
  EXPECT_EQ(backtest["lot_size"], 1);
  EXPECT_EQ(backtest["order_validity_days"], 1);
  EXPECT_EQ(backtest["adjustment_method"], "none");
  EXPECT_TRUE(backtest["completed_at"].is_string());

  ASSERT_EQ(detail["equity_curve"].size(), 120u);
  EXPECT_EQ(detail["equity_curve"][0], "1000000");
  ASSERT_EQ(detail["equity_curve_dates"].size(), 120u);
  EXPECT_EQ(detail["equity_curve_dates"][0], "2024-01-01");
  EXPECT_EQ(detail["equity_curve_dates"][119], "2024-04-29");
  EXPECT_EQ(detail["market_code"], "JP");
  EXPECT_EQ(detail["adjustment_method"], "none");
  for (const char* absent : {"benchmark_equity_curve", "benchmark_equity_dates", "warmup_warning"}) {
    EXPECT_FALSE(detail.contains(absent)) << absent;
  }

  const int trades = detail["result"]["trade_count"];
  EXPECT_GT(trades, 1) << "the wave crosses its averages several times";
  EXPECT_EQ(detail["trades"].size(), static_cast<std::size_t>(trades));
  EXPECT_EQ(query("SELECT COUNT(*) FROM backtest_trades WHERE backtest_id = 1"), std::to_string(trades));
  EXPECT_EQ(stored_status(), "completed 1");
  // The stored curve is the one replied.
  EXPECT_EQ(json::parse(query("SELECT equity_curve_json FROM backtest_results")), detail["equity_curve"]);
  EXPECT_EQ(detail["result"]["equity_curve_json"], query("SELECT equity_curve_json FROM backtest_results"));
  // A synchronous run never registers a cancel flag.
  EXPECT_TRUE(state->registry->flags.empty());
}

// A run's commits leave the copy of the write-ahead log into the database file to follow the reply: at
// the reply the file's bytes are as they were and the copy is owed, right after it the copy is made. (A threshold
// of a few pages makes a 120-day run's log large.)
TEST_F(RunBacktestCommand, ARunsLogIsCopiedIntoTheFileAfterItsReply) {
  add_raw_days(raw_db(), instrument, source, "2024-01-01", wave_closes(120));
  testing::exec_sql(raw_db(), "PRAGMA wal_autocheckpoint=4");
  ASSERT_TRUE(fold_log(raw_db()).has_value());
  const std::filesystem::path path = dir.path / "kelvatro.db";
  const std::string file_before = testing::read_file(path);

  bool replied = false;
  bool owed_at_reply = false;
  std::string file_at_reply;
  run_command(backtest_run_command_rows().front(), *state,
              InvokeCall{"run_backtest", json{{"request", run_request(instrument)}}.dump(),
                         [&](InvokeReply reply) {
                           replied = reply.ok;
                           owed_at_reply = state->db->log_fold_owed;
                           file_at_reply = testing::read_file(path);
                         },
                         AppHandle{}});
  ASSERT_TRUE(replied);
  EXPECT_TRUE(owed_at_reply);
  EXPECT_TRUE(file_at_reply == file_before) << "the file changed before the reply";
  EXPECT_FALSE(state->db->log_fold_owed);
  EXPECT_TRUE(testing::read_file(path) != file_before) << "the log was not copied after the reply";
  EXPECT_EQ(query("PRAGMA wal_autocheckpoint"), "4");
  EXPECT_EQ(stored_status(), "completed 1");
}

TEST_F(RunBacktestCommand, TheFewestBarsThatRunAndOneFewer) {
  add_raw_days(raw_db(), instrument, source, "2024-01-01", wave_closes(26));
  EXPECT_EQ(completed(run_request(instrument))["backtest"]["status"], "Completed");

  json request = run_request(instrument);
  request["from_date"] = "2024-01-02";
  EXPECT_EQ(refused(request),
            "Insufficient price data: strategy requires at least 26 bars, but only 25 available in the date range");
  EXPECT_EQ(stored_status(), "completed 1,failed 1");
  EXPECT_EQ(query("SELECT COUNT(*) FROM backtest_results"), "1");
}

TEST_F(RunBacktestCommand, AnInstrumentWithoutBarsIsStoredThenFailed) {
  for (std::int64_t id : {instrument, std::int64_t{999}}) {
    EXPECT_EQ(refused(run_request(id)),
              "Insufficient price data: strategy requires at least 26 bars, but only 0 available in the date range");
  }
  EXPECT_EQ(stored_status(), "failed 1,failed 1");
  EXPECT_EQ(query("SELECT group_concat(instrument_id) FROM backtests"), std::to_string(instrument) + ",999");
}

TEST_F(RunBacktestCommand, ChecksRepliedUnchangedStoreNothing) {
  add_raw_days(raw_db(), instrument, source, "2024-01-01", wave_closes(60));
  struct Case {
    const char* key;
    json value;
    const char* expected;
  };
  const Case cases[] = {
      {"from_date", "2024-12-31", "from_date (2024-12-31) must be before to_date (2024-12-31)"},
      {"from_date", "2024-02-30", "Invalid date '2024-02-30': no possible date and time matching input"},
      {"to_date", "31/12/2024", "Invalid date '31/12/2024': input contains invalid characters"},
      {"strategy_composition",
       {{"strategies", json::array()}, {"combining_mode", "Any"}},
       "Strategy composition requires 1-3 strategies, got 0"},
      {"name", " \u3000 ", "Name must not be empty"},
      {"name", std::string(101, 'n'), "Name exceeds maximum length of 100 characters"},
      {"initial_cash", "0", "initial_cash must be positive"},
      {"take_profit_pct", "0", "take_profit_pct must be positive"},
      {"stop_loss_pct", "-0.01", "stop_loss_pct must be positive"},
  };
  for (const Case& c : cases) {
    json request = run_request(instrument);
    request[c.key] = c.value;
    EXPECT_EQ(refused(request), c.expected) << c.key;
  }
  EXPECT_EQ(query("SELECT COUNT(*) FROM backtests"), "0");
}

TEST_F(RunBacktestCommand, ArgumentErrors) {
  json null_order = run_request(instrument);
  null_order["order_type"] = nullptr;
  json no_name = run_request(instrument);
  no_name.erase("name");
  struct Case {
    std::string payload;
    std::string expected_start;
  };
  const Case cases[] = {
      {"{}", "invalid args `request` for command `run_backtest`: command run_backtest missing required key request"},
      {json{{"request", no_name}}.dump(), "invalid args `request` for command `run_backtest`: missing field `name`"},
      {json{{"request", null_order}}.dump(), "invalid args `request` for command `run_backtest`: invalid type: null"},
      {R"({"request":"x"})", "invalid args `request` for command `run_backtest`: invalid type: string \"x\""},
  };
  for (const Case& c : cases) {
    InvokeReply reply = call("run_backtest", c.payload).reply;
    ASSERT_FALSE(reply.ok) << c.payload;
    const std::string text = json::parse(reply.json).get<std::string>();
    EXPECT_EQ(text.substr(0, c.expected_start.size()), c.expected_start) << text;
  }
  EXPECT_EQ(query("SELECT COUNT(*) FROM backtests"), "0");
}

TEST_F(RunBacktestCommand, AnEngineFailureFailsTheRun) {
  add_raw_days(raw_db(), instrument, source, "2024-01-01", wave_closes(60));
  json request = run_request(instrument);
  request["strategy_composition"]["strategies"][0]["short_period"] = 25;
  request["strategy_composition"]["strategies"][0]["long_period"] = 5;
  EXPECT_EQ(refused(request), "Failed to load data");
  EXPECT_EQ(stored_status(), "failed 1");
  EXPECT_EQ(query("SELECT COUNT(*) FROM backtest_results"), "0");
}

TEST_F(RunBacktestCommand, ABarThatDoesNotReadFailsTheRun) {
  set_adjusted_days(raw_db(), instrument, "2024-01-01", wave_closes(60));
  testing::exec_sql(raw_db(), "UPDATE daily_prices_adjusted SET adj_open = 'x' WHERE date = '2024-01-10'");
  EXPECT_EQ(refused(run_request(instrument)), "A database error occurred");
  // Nothing would ever finish the row, so it does not stay running.
  EXPECT_EQ(stored_status(), "failed 1");
}

TEST_F(RunBacktestCommand, AnInstrumentWithoutMarketCode) {
  const std::int64_t unlabelled = add_instrument(raw_db(), "9999", std::nullopt);
  add_raw_days(raw_db(), unlabelled, source, "2024-01-01", wave_closes(40));
  json detail = completed(run_request(unlabelled));
  EXPECT_TRUE(detail.contains("market_code"));
  EXPECT_EQ(detail["market_code"], nullptr);
  EXPECT_EQ(detail["backtest"]["status"], "Completed");
}

TEST_F(RunBacktestCommand, AdjustedSeriesBenchmarkAndWarmupAdvice) {
  add_raw_days(raw_db(), instrument, source, "2024-01-01", wave_closes(30));
  set_adjusted_days(raw_db(), instrument, "2024-01-01", wave_closes(30));
  add_action(raw_db(), instrument, CorporateActionType::Split, "2025-01-01");
  json request = run_request(instrument);
  request["strategy_composition"]["strategies"] = {
      {{"type", "RsiReversal"}, {"period", 14}, {"oversold", "30"}, {"overbought", "70"}}};
  request["benchmark_instrument_id"] = instrument;
  json detail = completed(request);

  EXPECT_EQ(detail["adjustment_method"], "split_only");
  EXPECT_EQ(detail["backtest"]["adjustment_method"], "split_only");
  EXPECT_EQ(detail["backtest"]["strategy_type"], "RsiReversal");
  const std::string advice =
      "EMAベース指標のウォームアップが不足しています。シグナルの精度が低下する可能性があります。RSI(14): "
      "42本推奨（現在30本）";
  EXPECT_EQ(detail["warmup_warning"], advice);
  EXPECT_EQ(detail["result"]["warmup_warning"], advice);
  EXPECT_EQ(query("SELECT warmup_warning FROM backtest_results"), advice);

  ASSERT_EQ(detail["benchmark_equity_curve"].size(), 30u);
  EXPECT_EQ(detail["benchmark_equity_curve"][0], "1000000");
  EXPECT_EQ(detail["benchmark_equity_dates"][29], "2024-01-30");
  // From the first close 100.50 to the last 128.50.
  EXPECT_EQ(detail["result"]["benchmark_return"], "0.2786069651741293532338308458");
  auto excess = checked_sub(testing::dec(detail["result"]["total_return"].get<std::string>()),
                            testing::dec("0.2786069651741293532338308458"));
  ASSERT_TRUE(excess.has_value());
  EXPECT_EQ(detail["result"]["excess_return"], to_string(*excess));
}

// A run again over the same period, after each change to its prices through a command, replies what a
// run on a fresh state of the same rows replies.
TEST_F(RunBacktestCommand, ARunAfterAPriceChangeReadsTheChangedPrices) {
  add_raw_days(raw_db(), instrument, source, "2024-01-01", wave_closes(120));
  const json request = run_request(instrument);
  const json first = completed(request);
  // A run writes only the runs' own rows, so the next one finds the bars it kept.
  const RunPriceCache& kept = run_price_cache(*state->db);
  const std::uint64_t changes = kept.changes;
  EXPECT_EQ(completed(request)["equity_curve"], first["equity_curve"]);
  EXPECT_EQ(kept.changes, changes);
  ASSERT_EQ(kept.entries.size(), 1u);
  EXPECT_EQ(kept.entries.front().changes, changes);

  const json action_request = {
      {"instrument_id", instrument}, {"action_type", "split"}, {"effective_date", "2024-02-15"}, {"ratio", "2"}};
  auto split = call("add_corporate_action", json{{"request", action_request}}.dump());
  ASSERT_TRUE(split.reply.ok) << split.reply.json;
  const json after_split = completed(request);
  EXPECT_EQ(after_split["adjustment_method"], "split_only");
  EXPECT_NE(after_split["equity_curve"], first["equity_curve"]);

  const std::int64_t action = std::stoll(query("SELECT id FROM corporate_actions"));
  auto removed = call("delete_corporate_action", json{{"actionId", action}, {"instrumentId", instrument}}.dump());
  ASSERT_TRUE(removed.reply.ok) << removed.reply.json;
  const json after_removal = completed(request);
  EXPECT_EQ(after_removal["adjustment_method"], "none");
  EXPECT_EQ(after_removal["equity_curve"], first["equity_curve"]);

  // The same days written again with other closes and the series rebuilt: the same as the run of a
  // state that never kept a bar.
  std::vector<std::string> closes = wave_closes(120);
  for (std::size_t i = 55; i < 66; ++i) closes[i] = "150";
  add_raw_days(raw_db(), instrument, source, "2024-01-01", closes);
  auto rebuilt = call("rebuild_adjusted_prices", json{{"instrumentId", instrument}}.dump());
  ASSERT_TRUE(rebuilt.reply.ok) << rebuilt.reply.json;
  const json after_import = completed(request);
  run_price_cache(*state->db).enabled = false;
  const json uncached = completed(request);
  EXPECT_EQ(after_import["equity_curve"], uncached["equity_curve"]);
  EXPECT_EQ(after_import["trades"].size(), uncached["trades"].size());
  EXPECT_NE(after_import["equity_curve"], after_removal["equity_curve"]);
}

TEST_F(RunBacktestCommand, ARunAfterAChangeToItsBenchmarkReadsTheChangedBenchmark) {
  add_raw_days(raw_db(), instrument, source, "2024-01-01", wave_closes(120));
  const std::int64_t index = add_instrument(raw_db(), "1306");
  add_raw_days(raw_db(), index, source, "2024-01-01", wave_closes(120));
  json request = run_request(instrument);
  request["benchmark_instrument_id"] = index;
  const json first = completed(request);
  EXPECT_EQ(completed(request)["benchmark_equity_curve"], first["benchmark_equity_curve"]);

  std::vector<std::string> closes = wave_closes(120);
  closes.back() = "300";
  add_raw_days(raw_db(), index, source, "2024-01-01", closes);
  const json changed = completed(request);
  EXPECT_NE(changed["result"]["benchmark_return"], first["result"]["benchmark_return"]);
  run_price_cache(*state->db).enabled = false;
  const json uncached = completed(request);
  EXPECT_EQ(changed["benchmark_equity_curve"], uncached["benchmark_equity_curve"]);
  EXPECT_EQ(changed["result"]["benchmark_return"], uncached["result"]["benchmark_return"]);
}

// The connections of these cases go through the layer that counts the log's syncs.
class RunBacktestLogSyncs : public RunBacktestCommand {
 protected:
  void SetUp() override {
    testing::log_syncs_counted();
    RunBacktestCommand::SetUp();
  }
  int syncs_of(const std::function<void()>& work) {
    const int before = testing::log_syncs_counted();
    work();
    return testing::log_syncs_counted() - before;
  }
};

// A run waits for the disk once, at the commit of its outcome: the commit of its running mark before
// the engine runs leaves the log to the operating system, and the outcome's commit takes both to the
// disk. The connection waits for the disk at every other commit as before, and a run refused for want
// of bars keeps its failure mark.
TEST_F(RunBacktestLogSyncs, ARunWaitsForTheDiskOnce) {
  add_raw_days(raw_db(), instrument, source, "2024-01-01", wave_closes(120));
  const std::string level = query("PRAGMA synchronous");
  EXPECT_EQ(level, "2");
  const json request = run_request(instrument);
  completed(request);
  EXPECT_EQ(syncs_of([&] { completed(request); }), 1);
  EXPECT_EQ(stored_status(), "completed 1,completed 1");
  EXPECT_EQ(query("PRAGMA synchronous"), level);
  EXPECT_EQ(syncs_of([&] { testing::exec_sql(raw_db(), "UPDATE instruments SET name = 'changed'"); }), 1);

  json short_request = request;
  short_request["to_date"] = "2024-01-10";
  EXPECT_EQ(syncs_of([&] { refused(short_request); }), 0);
  EXPECT_EQ(stored_status(), "completed 1,completed 1,failed 1");
  EXPECT_EQ(query("PRAGMA synchronous"), level);
  EXPECT_EQ(syncs_of([&] { completed(request); }), 1);
}

}  // namespace
}  // namespace kelvatro
