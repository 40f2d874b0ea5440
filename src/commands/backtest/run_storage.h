// Recording a run's outcome, shared by the synchronous run command and the background run: a success as
// the result row with its curves and the optional benchmark, the trade rows, the completed status and
// the adjustment method, written together or not at all, then read back as the BacktestDetail the
// result page shows; a cancelled or failed run as its status; and the failure mark of a run that could
// not finish.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "commands/state.h"
#include "core/date.h"
#include "core/decimal.h"
#include "core/error.h"
#include "database/sqlite.h"
#include "engine/engine_error.h"
#include "engine/metrics.h"
#include "market/benchmark_curve.h"
#include "model/backtest.h"
#include "model/market.h"

namespace kelvatro {

// Held over a run's commits, after the DbState lock is taken: the engine's copy of the write-ahead log
// into the database file is held back while it lives, and when the commits left that copy due it sets
// DbState's log_fold_owed as it ends, so that the copy follows the reply (the dispatcher's, or a
// background run's own after its event). Where the threshold cannot be read the engine copies the log
// in the commit, as it would have.
struct RunLogFold {
  RunLogFold(DbState& db_state, sqlite3* db) : state(db_state), deferral(defer_log_fold(db)) {}
  RunLogFold(const RunLogFold&) = delete;
  RunLogFold& operator=(const RunLogFold&) = delete;
  ~RunLogFold() {
    if (deferral && log_fold_due(*deferral)) state.log_fold_owed = true;
  }

  DbState& state;
  AppResult<LogFoldDeferral> deferral;
};

// Everything the storing of a run needs besides the engine's output.
struct RunRecordInputs {
  std::int64_t backtest_id = 0;
  std::vector<DailyPrice> bars;  // the bars the engine runs on
  std::optional<std::int64_t> benchmark_instrument_id;
  Decimal initial_cash;
  Date from_date;
  Date to_date;
  std::optional<std::string> market_code;
  AdjustmentMethod adjustment_method = AdjustmentMethod::None;
  std::optional<std::string> warmup_warning;
  std::optional<std::string> price_warning;
};

// Stores a successful run (caller holds the DbState lock) and returns its detail, whose equity curve is
// the engine's own list. An equity curve whose length differs from the bar count marks the run failed and
// gives Conversion "Equity curve length ({}) does not match dates length ({})". A benchmark that cannot be
// loaded or computed leaves the four benchmark values NULL and never fails the run. The result row, the
// trade rows, status completed and the adjustment method are written inside one savepoint; when any of
// them fails nothing of them stays and the run is marked failed (best effort) before the error returns.
// A failure reading the run back leaves it completed.
AppResult<BacktestDetail> persist_backtest_result(sqlite3* db, const BacktestOutput& output,
                                                  const RunRecordInputs& inputs);
// The same, the benchmark's bars through `kept_prices` (the cache of the connection `db`) when given.
AppResult<BacktestDetail> persist_backtest_result(sqlite3* db, RunPriceCache* kept_prices, const BacktestOutput& output,
                                                  const RunRecordInputs& inputs);

// How a run ended, as recorded in its row.
struct RunCompleted {
  BacktestDetail detail;
};
struct RunCancelled {};
struct RunFailed {
  AppError error;
};
using RunOutcome = std::variant<RunCompleted, RunCancelled, RunFailed>;

struct RecordedRun {
  RunOutcome outcome;
  // The status write of a cancelled or failed engine run: an update that changes no row (the row was
  // deleted meanwhile, or had already finished) or fails gives its error here. Success otherwise.
  AppResult<void> status_written;
};

// The engine's `result` written to the run's row (caller holds the DbState lock). Cancelled sets status
// cancelled (completed_at stays NULL); another engine error marks the run failed while it is unfinished
// and gives Conversion with the engine error's text; a success is persist_backtest_result, completed
// with its detail or failed with its error; the benchmark's bars come through `kept_prices` when given.
RecordedRun record_run_outcome(sqlite3* db, RunPriceCache* kept_prices, const RunRecordInputs& inputs,
                               const EngineResult<BacktestOutput>& result);

// The synchronous run's step after the engine, under a DbState lock it takes and releases itself:
// record_run_outcome, then the detail, or the engine error's text as Conversion (whatever the status
// write reported is dropped), or the error storing the success failed with.
AppResult<BacktestDetail> finish_backtest_run(DbState& state, const EngineResult<BacktestOutput>& outcome,
                                              const RunRecordInputs& inputs);

// Marks a run failed with completed_at set, under a DbState lock it takes itself. Only a pending or running
// row changes; NotFound "Backtest with id {} not found" otherwise.
AppResult<void> mark_backtest_failed(DbState& state, std::int64_t backtest_id);

}  // namespace kelvatro
