// Building a run's plan from its request, and the engine call over it.
#include "commands/backtest/run_plan.h"

#include <string>
#include <utility>

#include "commands/backtest/run_price_cache.h"
#include "commands/backtest/run_prices.h"
#include "database/backtests.h"
#include "database/instruments.h"
#include "database/sqlite.h"
#include "engine/signals.h"

namespace kelvatro {

CommandResult<RunPlan> plan_backtest_run(DbState& state, const RunBacktestRequest& request, ShortageWording wording,
                                         RefusedRunRow refused) {
  auto period = validate_run_request(request);
  if (!period) return std::unexpected(failure_text(std::move(period.error())));

  LockedDb locked = lock_db(state);
  const RunLogFold log_fold(state, locked.db);
  auto row = build_new_backtest(request, *period);
  if (!row) return std::unexpected(failure_text(std::move(row.error().text)));
  // The new row, its running mark and the reads of its bars in one transaction: one commit where each
  // write on its own would have been one. Every way out below commits what it wrote. That commit does
  // not wait for the disk: the running mark matters only until the run's outcome is stored, and the
  // outcome's commit (which waits) takes it to the disk with it; a power cut in between loses at most
  // the mark of a run that never replied, a failure mark with it.
  const UnsyncedCommits unsynced = commit_without_sync(locked.db);
  auto unit = begin_write_unit(locked.db);
  if (!unit) return std::unexpected(app_failure(std::move(unit.error())));
  auto backtest = insert_backtest(locked.db, *row);
  if (!backtest) return std::unexpected(app_failure(std::move(backtest.error())));
  const std::int64_t id = backtest->id;

  auto fail = [&](CommandFailure failure) -> CommandResult<RunPlan> {
    // The unit's guard rolls the insert back when it is left unfinished.
    if (refused == RefusedRunRow::NotStored) return std::unexpected(std::move(failure));
    (void)mark_unfinished_backtest_failed(locked.db, id);
    (void)finish_write_unit(*unit);
    return std::unexpected(std::move(failure));
  };
  if (auto running = set_backtest_status(locked.db, id, BacktestStatus::Running); !running) {
    return fail(app_failure(std::move(running.error())));
  }
  backtest->status = BacktestStatus::Running;
  auto prices =
      load_backtest_prices_cached(run_price_cache(state), locked.db, request.instrument_id, period->from, period->to);
  if (!prices) return fail(app_failure(std::move(prices.error())));

  const auto& strategies = request.strategy_composition.strategies;
  const std::uint64_t need = required_bars(strategies);
  const std::size_t bar_count = prices->bars.size();
  if (bar_count < need) {
    std::string text = "Insufficient price data: strategy requires at least " + std::to_string(need) +
                       " bars, but only " + std::to_string(bar_count) + " available";
    if (wording == ShortageWording::NamesDateRange) text += " in the date range";
    return fail(failure_text(std::move(text)));
  }

  RunPlan plan;
  plan.backtest = std::move(*backtest);
  plan.config = build_engine_config(request, id);
  RunRecordInputs& record = plan.record;
  record.backtest_id = id;
  record.bars = std::move(prices->bars);
  record.benchmark_instrument_id = request.benchmark_instrument_id;
  record.initial_cash = request.initial_cash;
  record.from_date = period->from;
  record.to_date = period->to;
  if (auto instrument = get_instrument(locked.db, request.instrument_id)) record.market_code = instrument->market_code;
  record.adjustment_method = std::move(prices->adjustment_method);
  record.warmup_warning = build_warmup_warning(strategies, bar_count);
  record.price_warning = std::move(prices->price_warning);
  if (auto committed = finish_write_unit(*unit); !committed) return fail(app_failure(std::move(committed.error())));
  return plan;
}

EngineResult<BacktestOutput> run_planned_engine(const RunPlan& plan, const CancelFlag& cancel) {
  return run_backtest_engine(plan.record.bars, plan.config, cancel);
}

}  // namespace kelvatro
