// run_backtest from its arguments to its reply.
#include "commands/backtest/run_commands.h"

#include <exception>
#include <utility>

#include "commands/backtest/run_plan.h"
#include "commands/backtest/run_storage.h"
#include "core/cancel_flag.h"
#include "core/try.h"
#include "model/backtest_json.h"

namespace kelvatro {

namespace {

// The engine returns its own errors as values; anything it throws (memory exhausted) is still an engine
// failure of this run, which must end failed rather than stay running.
EngineResult<BacktestOutput> run_engine_guarded(const RunPlan& plan) {
  const CancelFlag never_set = make_cancel_flag();
  try {
    return run_planned_engine(plan, never_set);
  } catch (const std::exception& error) {
    return std::unexpected(EngineError::calculation(std::string("engine stopped: ") + error.what()));
  } catch (...) {
    return std::unexpected(EngineError::calculation("engine stopped"));
  }
}

}  // namespace

CommandReply reply_backtest_detail(const AppResult<BacktestDetail>& detail) {
  if (!detail) return std::unexpected(app_failure(detail.error()));
  // The curves travel twice (as arrays and as the stored, escaped texts of the result), which makes the
  // reply of a long run several hundred kilobytes: sized once rather than grown step by step.
  const BacktestResult& result = detail->result;
  std::size_t curve_bytes = result.equity_curve_json.size() + result.equity_curve_dates_json.size();
  if (result.benchmark_equity_curve_json) curve_bytes += result.benchmark_equity_curve_json->size();
  if (result.benchmark_equity_dates_json) curve_bytes += result.benchmark_equity_dates_json->size();
  std::string out;
  out.reserve(curve_bytes * 3 + detail->trades.size() * 400 + 4096);
  serialize_backtest_detail(out, *detail);
  return out;
}

CommandReply run_backtest(DbState& state, const RunBacktestRequest& request) {
  KELVATRO_TRY(plan, plan_backtest_run(state, request, ShortageWording::NamesDateRange));

  const EngineResult<BacktestOutput> outcome = run_engine_guarded(*plan);
  try {
    return reply_backtest_detail(finish_backtest_run(state, outcome, plan->record));
  } catch (...) {
    // Only an exhausted machine gets here; the dispatcher reports the failure, and the row must not be
    // left running. The lock of finish_backtest_run is released by now.
    (void)mark_backtest_failed(state, plan->backtest.id);
    throw;
  }
}

}  // namespace kelvatro
