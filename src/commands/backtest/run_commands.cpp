// run_backtest from its arguments to its reply, and the locked preparation it shares with the
// background run.
#include "commands/backtest/run_commands.h"

#include <exception>
#include <utility>

#include "commands/backtest/run_storage.h"
#include "core/cancel_flag.h"
#include "database/backtests.h"
#include "database/instruments.h"
#include "engine/request_json.h"
#include "engine/signals.h"
#include "model/backtest_json.h"

namespace kelvatro {

namespace {

// The engine returns its own errors as values; anything it throws (memory exhausted) is still an engine
// failure of this run, which must end failed rather than stay running.
EngineResult<BacktestOutput> run_engine_guarded(std::span<const DailyPrice> bars, const EngineConfig& config) {
  const CancelFlag never_set = make_cancel_flag();
  try {
    return run_backtest_engine(bars, config, never_set);
  } catch (const std::exception& error) {
    return std::unexpected(EngineError::calculation(std::string("engine stopped: ") + error.what()));
  } catch (...) {
    return std::unexpected(EngineError::calculation("engine stopped"));
  }
}

CommandReply run_backtest_command(const CommandCall& call) {
  auto db = arg_db(call);
  if (!db) return std::unexpected(std::move(db.error()));
  auto request = arg_record(call, "request", deserialize_run_backtest_request);
  if (!request) return std::unexpected(std::move(request.error()));
  return run_backtest(**db, *request);
}

constexpr CommandRow kBacktestRunRows[] = {
    {"run_backtest", run_backtest_command, CommandMode::Synchronous},
};

}  // namespace

CommandResult<PreparedRun> prepare_backtest_run(DbState& state, const RunBacktestRequest& request, RunPeriod period) {
  LockedDb locked = lock_db(state);
  auto row = build_new_backtest(request, period);
  if (!row) return std::unexpected(failure_text(std::move(row.error().text)));
  auto backtest = insert_backtest(locked.db, *row);
  if (!backtest) return std::unexpected(app_failure(std::move(backtest.error())));
  const std::int64_t id = backtest->id;

  auto fail = [&](AppError error) -> CommandResult<PreparedRun> {
    (void)mark_unfinished_backtest_failed(locked.db, id);
    return std::unexpected(app_failure(std::move(error)));
  };
  if (auto running = set_backtest_status(locked.db, id, BacktestStatus::Running); !running) {
    return fail(std::move(running.error()));
  }
  backtest->status = BacktestStatus::Running;
  auto prices = load_backtest_prices(locked.db, request.instrument_id, period.from, period.to);
  if (!prices) return fail(std::move(prices.error()));

  PreparedRun prepared;
  prepared.backtest = std::move(*backtest);
  prepared.prices = std::move(*prices);
  // The market code only labels the result; a run goes ahead without it.
  if (auto instrument = get_instrument(locked.db, request.instrument_id)) prepared.market_code = instrument->market_code;
  prepared.config = build_engine_config(request, id);
  return prepared;
}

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
  auto period = validate_run_request(request);
  if (!period) return std::unexpected(failure_text(std::move(period.error())));

  auto prepared = prepare_backtest_run(state, request, *period);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  const std::int64_t id = prepared->backtest.id;
  const std::vector<DailyPrice>& bars = prepared->prices.bars;
  const auto& strategies = request.strategy_composition.strategies;

  const std::uint64_t need = required_bars(strategies);
  if (bars.size() < need) {
    (void)mark_backtest_failed(state, id);
    return std::unexpected(failure_text("Insufficient price data: strategy requires at least " + std::to_string(need) +
                                        " bars, but only " + std::to_string(bars.size()) +
                                        " available in the date range"));
  }

  RunRecordInputs inputs;
  inputs.backtest_id = id;
  inputs.bars = bars;
  inputs.benchmark_instrument_id = request.benchmark_instrument_id;
  inputs.initial_cash = request.initial_cash;
  inputs.from_date = period->from;
  inputs.to_date = period->to;
  inputs.market_code = std::move(prepared->market_code);
  inputs.adjustment_method = std::move(prepared->prices.adjustment_method);
  inputs.warmup_warning = build_warmup_warning(strategies, bars.size());

  // No lock is held here: other commands use the database meanwhile and see the run as running.
  const EngineResult<BacktestOutput> outcome = run_engine_guarded(bars, prepared->config);
  try {
    return reply_backtest_detail(finish_backtest_run(state, outcome, inputs));
  } catch (...) {
    // Only an exhausted machine gets here; the dispatcher reports the failure, and the row must not be
    // left running. The lock of finish_backtest_run is released by now.
    (void)mark_backtest_failed(state, id);
    throw;
  }
}

std::span<const CommandRow> backtest_run_command_rows() { return kBacktestRunRows; }

}  // namespace kelvatro
