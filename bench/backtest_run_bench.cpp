// The whole run_backtest command as the dispatcher runs it: decode the request, prepare the run under the
// lock (row, status, 5,000 raw bars, market code), the engine on an SMA(10/30) cross, store the result
// and its trades under the lock, and write the detail reply. Each iteration stores one more run in an
// encrypted temporary database. Goal: at most 20 ms per call.
// The same command on a real-shaped US history (a portal's export with six-decimal prices and an
// adjusted close, imported through the import command, so the run reads the file-adjusted series as a
// user's run does), beside the engine's own run on the bars that command loads and the load alone:
// the command within 4x of the engine's run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/backtest/run_commands.h"
#include "commands/backtest/run_prices.h"
#include "commands/backtest/run_storage.h"
#include "commands/market/price_import_commands.h"
#include "database/data_sources.h"
#include "database/encrypted_connection.h"
#include "database/instruments.h"
#include "database/migrations.h"
#include "database/prices.h"
#include "dispatch/dispatcher.h"
#include "engine/signals.h"
#include "engine_series_fixture.h"
#include "price_file_fixture.h"

namespace kelvatro::bench {
namespace {

constexpr std::size_t kBars = 5000;

// Fills the database with one instrument of kBars raw days; false when any step fails.
bool seed_instrument(sqlite3* db) {
  NewInstrument instrument;
  instrument.code = "7203";
  instrument.name = "Toyota";
  instrument.market_code = "JP";
  auto stored = upsert_instrument(db, instrument);
  auto source = insert_data_source(db, {DataSourceType::SbiHyperSbi2, "SBI", std::nullopt, std::nullopt, true});
  if (!stored || !source) return false;
  std::vector<NewRawPrice> rows;
  for (const DailyPrice& bar : synthetic_bars(kBars)) {
    rows.push_back({stored->id, bar.date, bar.open, bar.high, bar.low, bar.close, bar.volume, source->id});
  }
  return upsert_raw_prices(db, rows).has_value();
}

constexpr const char* kPayload = R"({"request":{"name":"SMA 10/30","instrument_id":1,"from_date":"2000-01-01",)"
                                 R"("to_date":"2020-12-31","strategy_composition":{"strategies":[{"type":)"
                                 R"("MovingAverageCross","short_period":10,"long_period":30}],"combining_mode":)"
                                 R"("Unanimous"},"initial_cash":"10000000","position_sizing":{"sizing_type":"AllIn",)"
                                 R"("fixed_shares":null,"fixed_amount":null},"commission":{"rate":"0.001",)"
                                 R"("minimum":"0"},"slippage":{"rate":"0.001"},"allow_short":false,)"
                                 R"("lot_size":100,"benchmark_instrument_id":null}})";

// The same run compared with its own instrument: a second 5,000-bar load and curve.
const std::string kPayloadWithBenchmark = [] {
  std::string payload = kPayload;
  const std::string_view absent = "\"benchmark_instrument_id\":null";
  payload.replace(payload.find(absent), absent.size(), "\"benchmark_instrument_id\":1");
  return payload;
}();

// The US history's run: the whole of the file's twenty years.
const std::string kUsPayload = [] {
  std::string payload = kPayload;
  const std::string_view to = "\"to_date\":\"2020-12-31\"";
  payload.replace(payload.find(to), to.size(), "\"to_date\":\"2025-12-31\"");
  return payload;
}();

enum class Seed { SyntheticJp, UsHistory };

// Imports the US history as instrument 1 through the import command; false when it fails.
bool import_us_history(DbState& state) {
  const std::string file = us_history_file(static_cast<int>(kBars));
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  CommandReply reply =
      import_csv_file(state, bytes, "KVUS", std::string("Kelvatro US"), std::nullopt, std::nullopt, false);
  return reply.has_value();
}

void run_backtest_command_bench(benchmark::State& state, const std::string& payload, Seed seed = Seed::SyntheticJp) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelvatro-bench-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  {
    auto managed = std::make_shared<ManagedState>();
    managed->db = std::make_shared<DbState>();
    managed->registry = std::make_shared<BacktestRegistry>();
    auto db = open_database(dir / "kelvatro.db",
                            SecretText("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
    if (!db || !run_migrations(db->get()) || (seed == Seed::SyntheticJp && !seed_instrument(db->get()))) {
      state.SkipWithError("cannot prepare the benchmark database");
      return;
    }
    managed->db->connection = std::move(*db);
    if (seed == Seed::UsHistory && !import_us_history(*managed->db)) {
      state.SkipWithError("cannot import the US history");
      return;
    }
    const CommandRow& row = backtest_run_command_rows().front();

    std::size_t reply_bytes = 0;
    for (auto _ : state) {
      bool ok = false;
      run_command(row, *managed,
                  InvokeCall{"run_backtest", payload,
                             [&](InvokeReply reply) {
                               ok = reply.ok;
                               reply_bytes = reply.json.size();
                             },
                             AppHandle{}});
      if (!ok) {
        state.SkipWithError("run_backtest failed");
        break;
      }
    }
    state.counters["reply_bytes"] = static_cast<double>(reply_bytes);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBars));
  }
  std::filesystem::remove_all(dir);
}
void BM_RunBacktestCommand5000Bars(benchmark::State& state) { run_backtest_command_bench(state, kPayload); }
void BM_RunBacktestCommand5000BarsWithBenchmark(benchmark::State& state) {
  run_backtest_command_bench(state, kPayloadWithBenchmark);
}
void BM_RunBacktestCommandUsHistory5000(benchmark::State& state) {
  run_backtest_command_bench(state, kUsPayload, Seed::UsHistory);
}

// The US history imported into a fresh database, for the pieces of its run below.
struct UsHistoryDatabase {
  std::filesystem::path dir;
  DbState state;
  bool ready = false;

  UsHistoryDatabase() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvatro-bench-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    auto db = open_database(dir / "kelvatro.db",
                            SecretText("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
    if (!db || !run_migrations(db->get())) return;
    state.connection = std::move(*db);
    ready = import_us_history(state);
  }
  ~UsHistoryDatabase() {
    state.connection = {};
    std::filesystem::remove_all(dir);
  }
};

void BM_LoadBacktestPricesUsHistory5000(benchmark::State& state) {
  UsHistoryDatabase us;
  if (!us.ready) {
    state.SkipWithError("cannot import the US history");
    return;
  }
  for (auto _ : state) {
    auto loaded =
        load_backtest_prices(us.state.connection.get(), 1, Date::from_ymd(2000, 1, 1), Date::from_ymd(2025, 12, 31));
    if (!loaded || loaded->bars.size() != kBars || loaded->adjustment_method != AdjustmentMethod::FileAdjusted) {
      state.SkipWithError("load failed");
    }
    benchmark::DoNotOptimize(loaded);
  }
}

// The engine alone on the bars the command's run reads (the file-adjusted series), with the command's
// engine settings: what the command's figure is read against.
void BM_RunBacktestEngineUsHistory5000(benchmark::State& state) {
  UsHistoryDatabase us;
  auto loaded = us.ready ? load_backtest_prices(us.state.connection.get(), 1, Date::from_ymd(2000, 1, 1),
                                                Date::from_ymd(2025, 12, 31))
                         : std::unexpected(AppError::conversion("no database"));
  if (!loaded) {
    state.SkipWithError("cannot prepare the run");
    return;
  }
  // kPayload's settings.
  EngineConfig config;
  config.backtest_id = 1;
  config.instrument_id = 1;
  config.strategy_composition = {{MovingAverageCrossParams{10, 30}}, CombiningMode::Unanimous};
  config.initial_cash = Decimal::from_i64(10'000'000);
  config.commission = {*parse_decimal("0.001"), Decimal{}};
  config.slippage = {*parse_decimal("0.001")};
  config.position_sizing = {SizingType::AllIn, std::nullopt, std::nullopt};
  config.lot_size = 100;
  config.order_validity_days = 1;
  const CancelFlag cancel = make_cancel_flag();
  for (auto _ : state) {
    auto output = run_backtest_engine(loaded->bars, config, cancel);
    if (!output) state.SkipWithError("run failed");
    benchmark::DoNotOptimize(output);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBars));
}
// The pieces of the benchmark step on their own: the 5,000-bar load and the curve over those bars.
void BM_LoadBacktestPrices5000Bars(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelvatro-bench-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  {
    auto db = open_database(dir / "kelvatro.db",
                            SecretText("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
    if (!db || !run_migrations(db->get()) || !seed_instrument(db->get())) {
      state.SkipWithError("cannot prepare the benchmark database");
      return;
    }
    for (auto _ : state) {
      auto loaded = load_backtest_prices(db->get(), 1, Date::from_ymd(2000, 1, 1), Date::from_ymd(2020, 12, 31));
      if (!loaded || loaded->bars.size() != kBars) state.SkipWithError("load failed");
      benchmark::DoNotOptimize(loaded);
    }
  }
  std::filesystem::remove_all(dir);
}

void BM_ComputeBenchmarkCurve5000Bars(benchmark::State& state) {
  const std::vector<DailyPrice> bars = synthetic_bars(kBars);
  for (auto _ : state) benchmark::DoNotOptimize(compute_benchmark_curve(bars, Decimal::from_i64(10'000'000)));
}

BENCHMARK(BM_LoadBacktestPrices5000Bars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeBenchmarkCurve5000Bars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunBacktestCommand5000Bars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunBacktestCommand5000BarsWithBenchmark)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBacktestPricesUsHistory5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunBacktestEngineUsHistory5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunBacktestCommandUsHistory5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvatro::bench
