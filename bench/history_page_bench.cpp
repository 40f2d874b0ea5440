// The history's page of runs at 10,000 stored runs in an encrypted temporary database: the first page
// newest first, a page in the middle sorted by name, a filtered page, and the comparison's candidates,
// each with its reply written; beside them the whole list as list_backtests reads and writes it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "commands/backtest/history_page.h"
#include "database/backtests.h"
#include "database/encrypted_connection.h"
#include "database/migrations.h"
#include "database/query.h"
#include "model/backtest_json.h"

namespace kelvatro {
namespace {

// Handed to open_database as the key of a throwaway database that each StoredRuns creates and
// deletes itself.
constexpr std::string_view kKey = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// A database of `runs` runs over 40 instruments, shaped as the run commands store them: every third
// run named "swing", one in ten failed, the rest completed with a result row.
struct StoredRuns {
  std::filesystem::path dir;
  Connection db;
  // Stays false on every early return of the constructor, so callers must check it before they use
  // db.
  bool ready = false;

  explicit StoredRuns(std::int64_t runs) {
    // mkdtemp writes the unique suffix over the X's in place, so the pattern has to be a writable
    // string.
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvatro-bench-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    auto opened = open_database(dir / "kelvatro.db", SecretText(kKey));
    if (!opened || !run_migrations(opened->get())) return;
    db = std::move(*opened);
    // One transaction around all the inserts, because SQLite would otherwise commit each row by
    // itself and make the filling far slower.
    if (!execute_statement(db.get(), "BEGIN", {})) return;
    for (std::int64_t i = 0; i < runs; ++i) {
      // Fails i = 7, 17, 27 and so on: 100 of 1,000 runs.
      const bool failed = i % 10 == 7;
      // created_at is i minutes after the start of 2024, so each run is newer than the one before
      // it: i = 9999 gives 2024-01-07 22:39.
      auto inserted = execute_statement(
          db.get(),
          "INSERT INTO backtests (name, instrument_id, status, from_date, to_date, strategy_type, params_json, "
          "initial_cash, commission_json, slippage_json, engine_version, lot_size, order_validity_days, tags, memo, "
          "created_at, position_sizing_json, order_type_json) VALUES (?1, ?2, ?3, '2020-01-06', '2024-12-30', "
          "'moving_average_cross', "
          "'{\"strategies\":[{\"type\":\"MovingAverageCross\",\"short_period\":5,\"long_period\":25}],"
          "\"combining_mode\":\"Any\"}', '10000000', '{\"rate\":\"0.001\",\"minimum\":\"0\"}', "
          "'{\"rate\":\"0.001\"}', '1.0.0', 100, 1, 'jp,trend', 'a memo of a few words', "
          "datetime('2024-01-01', ?4 || ' minutes'), "
          "'{\"sizing_type\":\"AllIn\",\"fixed_shares\":null,\"fixed_amount\":null}', '{\"type\":\"Market\"}')",
          {text_param("Run " + std::to_string(i) + (i % 3 == 0 ? " swing" : " trend")), int_param(1 + i % 40),
           text_param(failed ? "failed" : "completed"), text_param(std::to_string(i))});
      if (!inserted) return;
      if (failed) continue;
      // last_insert_rowid() is the run just inserted on this connection, so no other insert may
      // come between the two statements.
      auto result = execute_statement(db.get(),
                                      "INSERT INTO backtest_results (backtest_id, total_return, cagr, max_drawdown, "
                                      "win_rate, trade_count, sharpe_ratio, profit_factor) VALUES "
                                      "(last_insert_rowid(), '0.1234', '0.05', '0.2', '0.5', 12, '1.1', '1.4')",
                                      {});
      if (!result) return;
    }
    ready = execute_statement(db.get(), "COMMIT", {}).has_value();
  }
  // Closes the connection before its folder is deleted; the error_code overload keeps a failed
  // removal from throwing out of the destructor.
  ~StoredRuns() {
    db.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

// The database is filled before the loop and so stays out of the timing; each iteration covers the
// query and the writing of its reply.
void run_page(benchmark::State& state, BacktestPageQuery query) {
  StoredRuns stored(state.range(0));
  if (!stored.ready) {
    state.SkipWithError("cannot fill the benchmark database");
    return;
  }
  for (auto _ : state) {
    auto page = query_backtest_page(stored.db.get(), query);
    if (!page) {
      state.SkipWithError(page.error().text.c_str());
      // SkipWithError does not leave a range-based loop by itself, and *page must not be read
      // after a failure.
      break;
    }
    std::string reply;
    serialize_backtest_page(reply, *page);
    benchmark::DoNotOptimize(reply);
  }
}

void BM_BacktestPageFirst(benchmark::State& state) { run_page(state, BacktestPageQuery{}); }
BENCHMARK(BM_BacktestPageFirst)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_BacktestPageMiddleByName(benchmark::State& state) {
  BacktestPageQuery query;
  query.sort = BacktestSortKey::Name;
  query.descending = false;
  // Half of the pages at 50 runs each: 10,000 runs give page 100, 1,000 give page 10. The 50 has
  // to agree with the query's default page size, which is not set here.
  query.page = state.range(0) / 50 / 2;
  run_page(state, query);
}
BENCHMARK(BM_BacktestPageMiddleByName)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_BacktestPageLastNewestFirst(benchmark::State& state) {
  BacktestPageQuery query;
  // The last page counted from zero: 199 for 10,000 runs, 19 for 1,000. Fewer than 50 runs would
  // give -1.
  query.page = state.range(0) / 50 - 1;
  run_page(state, query);
}
BENCHMARK(BM_BacktestPageLastNewestFirst)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_BacktestPageFiltered(benchmark::State& state) {
  BacktestPageQuery query;
  // Stored names hold "swing" in lower case, so rows are found only if the filter ignores case.
  // Together with the status, 301 of 1,000 runs fit: 334 have the name, and 33 of those failed (i
  // = 27, 57 and so on).
  query.name = "SWING";
  query.status = BacktestStatus::Completed;
  run_page(state, query);
}
BENCHMARK(BM_BacktestPageFiltered)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_BacktestPageComparisonCandidates(benchmark::State& state) {
  BacktestPageQuery query;
  query.status = BacktestStatus::Completed;
  // Instrument 7 belongs to the runs with i % 40 == 6, which are never failed ones: 25 of 1,000
  // and 250 of 10,000, more than one page of 20 either way.
  query.instrument_id = 7;
  query.exclude_id = 7;
  query.page_size = 20;
  run_page(state, query);
}
BENCHMARK(BM_BacktestPageComparisonCandidates)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// What every screen asked before: every run read and written.
void BM_ListAllBacktests(benchmark::State& state) {
  StoredRuns stored(state.range(0));
  if (!stored.ready) {
    state.SkipWithError("cannot fill the benchmark database");
    return;
  }
  for (auto _ : state) {
    auto all = list_all_backtests(stored.db.get());
    if (!all) {
      state.SkipWithError(all.error().text.c_str());
      break;
    }
    // Unlike a page's reply, this one grows with the number of stored runs.
    std::string reply;
    serialize_backtest_list(reply, *all);
    benchmark::DoNotOptimize(reply);
  }
}
// The same run counts as the page cases, so the times can be read side by side.
BENCHMARK(BM_ListAllBacktests)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvatro
