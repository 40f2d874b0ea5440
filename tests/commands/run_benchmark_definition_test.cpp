// A stored run keeps the benchmark it was compared with, so that a re-run and a clone can name it
// again: run_backtest stores the request's benchmark id, the history and the detail reply it, and a run
// without one (or stored before the column) has none, written as before the key existed.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "backtest_run_fixture.h"
#include "dispatch_fixture.h"

namespace kelvatro {
namespace {

using nlohmann::json;
using testing::add_instrument;
using testing::add_raw_days;
using testing::add_source;
using testing::run_request;
using testing::wave_closes;

class RunBenchmarkDefinition : public testing::DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    instrument = add_instrument(raw_db(), "7203");
    benchmark = add_instrument(raw_db(), "1306");
    const std::int64_t source = add_source(raw_db());
    add_raw_days(raw_db(), instrument, source, "2024-01-01", wave_closes(120));
    add_raw_days(raw_db(), benchmark, source, "2024-01-01", wave_closes(120));
  }

  json reply_of(const std::string& command, const json& args) {
    InvokeReply reply = call(command, args.dump()).reply;
    EXPECT_TRUE(reply.ok) << reply.json;
    return reply.ok ? json::parse(reply.json) : json::object();
  }
  std::string query(const std::string& sql) { return testing::query_text(raw_db(), sql); }

  std::int64_t instrument = 0;
  std::int64_t benchmark = 0;
};

TEST_F(RunBenchmarkDefinition, TheBenchmarkIdIsStoredAndRepliedWithTheRun) {
  json request = run_request(instrument);
  request["benchmark_instrument_id"] = benchmark;
  const json detail = reply_of("run_backtest", json{{"request", request}});
  EXPECT_EQ(detail["backtest"]["benchmark_instrument_id"], benchmark);
  EXPECT_TRUE(detail.contains("benchmark_equity_curve"));
  const std::string id = std::to_string(detail["backtest"]["id"].get<std::int64_t>());
  EXPECT_EQ(query("SELECT benchmark_instrument_id FROM backtests WHERE id = " + id), std::to_string(benchmark));

  const json listed = reply_of("list_backtests", json::object());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["benchmark_instrument_id"], benchmark);
  const json again = reply_of("get_backtest_detail", json{{"backtestId", detail["backtest"]["id"]}});
  EXPECT_EQ(again["backtest"]["benchmark_instrument_id"], benchmark);
}

TEST_F(RunBenchmarkDefinition, ARunWithoutABenchmarkKeepsNone) {
  const json detail = reply_of("run_backtest", json{{"request", run_request(instrument)}});
  EXPECT_FALSE(detail["backtest"].contains("benchmark_instrument_id")) << detail["backtest"].dump();
  EXPECT_EQ(query("SELECT typeof(benchmark_instrument_id) FROM backtests"), "null");
  const json listed = reply_of("list_backtests", json::object());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_FALSE(listed[0].contains("benchmark_instrument_id"));
}

}  // namespace
}  // namespace kelvatro
