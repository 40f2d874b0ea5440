// Recording a run's outcome: the stored result with its benchmark curve, the final statuses, and the
// failure mark.
#include "commands/backtest/run_storage.h"

#include "commands/backtest/run_price_cache.h"
#include "commands/backtest/run_prices.h"
#include "core/try.h"
#include "database/backtest_results.h"
#include "database/backtest_trades.h"
#include "database/backtests.h"
#include "engine/fills.h"
#include "model/backtest_json.h"

namespace kelvatro {

namespace {

constexpr std::string_view kStoreRunSavepoint = "store_backtest_run";

std::vector<std::string> date_texts(std::span<const Date> dates) {
  std::vector<std::string> texts;
  texts.reserve(dates.size());
  for (const Date& date : dates) append_date(texts.emplace_back(), date);
  return texts;
}

// The benchmark part of the result row, computed from the benchmark's bars of the run's period.
struct BenchmarkValues {
  std::optional<BenchmarkCurve> curve;
  std::optional<Decimal> excess_return;
};

BenchmarkValues benchmark_values(sqlite3* db, RunPriceCache* kept_prices, const BacktestOutput& output,
                                 const RunRecordInputs& inputs) {
  if (!inputs.benchmark_instrument_id) return {};
  // A benchmark that does not load only costs the comparison, never the run.
  const std::int64_t benchmark_id = *inputs.benchmark_instrument_id;
  auto loaded = kept_prices == nullptr
                    ? load_backtest_prices(db, benchmark_id, inputs.from_date, inputs.to_date)
                    : load_backtest_prices_cached(*kept_prices, db, benchmark_id, inputs.from_date, inputs.to_date);
  if (!loaded) return {};
  auto curve = compute_benchmark_curve(loaded->bars, inputs.initial_cash);
  if (!curve) return {};
  // A benchmark over only part of the run's days has a return of another period: it is kept and shown
  // as it is, but not subtracted from the run's.
  if (!inputs.bars.empty() && !benchmark_covers_run(curve->dates.front(), curve->dates.back(), inputs.bars.front().date,
                                                    inputs.bars.back().date)) {
    return {std::move(curve), std::nullopt};
  }
  auto excess = checked_sub(output.total_return, curve->benchmark_return);
  if (!excess) return {};
  return {std::move(curve), *excess};
}

// Steps that must land together: a results row without its trades, or a completed run without its
// result, would show the history a run that never was. The savepoint rolls all of it back on failure.
// Gives the result row's id.
AppResult<std::int64_t> store_run_rows(sqlite3* db, const BacktestResult& result, std::span<const BacktestTrade> trades,
                                       std::int64_t backtest_id, AdjustmentMethod adjustment_method) {
  KELVATRO_TRY(savepoint, begin_savepoint(db, kStoreRunSavepoint));
  auto result_id = insert_backtest_result(db, result);
  if (!result_id) return result_id;
  KELVATRO_TRY_VOID(insert_backtest_trades(db, trades));
  if (auto done = set_backtest_status(db, backtest_id, BacktestStatus::Completed); !done) {
    return std::unexpected(std::move(done.error()));
  }
  if (auto done = set_adjustment_method(db, backtest_id, adjustment_method); !done) {
    return std::unexpected(std::move(done.error()));
  }
  KELVATRO_TRY_VOID(release_savepoint(*savepoint));
  return result_id;
}

}  // namespace

AppResult<BacktestDetail> persist_backtest_result(sqlite3* db, const BacktestOutput& output,
                                                  const RunRecordInputs& inputs) {
  return persist_backtest_result(db, nullptr, output, inputs);
}

AppResult<BacktestDetail> persist_backtest_result(sqlite3* db, RunPriceCache* kept_prices, const BacktestOutput& output,
                                                  const RunRecordInputs& inputs) {
  const std::int64_t id = inputs.backtest_id;
  std::vector<Date> dates;
  dates.reserve(inputs.bars.size());
  for (const DailyPrice& bar : inputs.bars) dates.push_back(bar.date);

  if (output.equity_curve.size() != dates.size()) {
    KELVATRO_TRY_VOID(mark_unfinished_backtest_failed(db, id));
    return std::unexpected(AppError::conversion("Equity curve length (" + std::to_string(output.equity_curve.size()) +
                                                ") does not match dates length (" + std::to_string(dates.size()) +
                                                ")"));
  }

  BenchmarkValues benchmark = benchmark_values(db, kept_prices, output, inputs);

  BacktestResult result;
  result.backtest_id = id;
  result.total_return = output.total_return;
  result.cagr = output.cagr;
  result.max_drawdown = output.max_drawdown;
  result.win_rate = output.win_rate;
  result.trade_count = output.trade_count;
  result.sharpe_ratio = output.sharpe_ratio;
  result.profit_factor = output.profit_factor;
  result.avg_profit = output.avg_profit;
  result.avg_loss = output.avg_loss;
  // Each date is written once: its text goes into the detail, and the stored dates text is made of those.
  std::vector<std::string> curve_dates = date_texts(dates);
  std::optional<std::vector<std::string>> benchmark_dates;
  result.equity_curve_json = equity_curve_json(output.equity_curve);
  result.equity_curve_dates_json = curve_dates_json(curve_dates);
  if (benchmark.curve) {
    benchmark_dates = date_texts(benchmark.curve->dates);
    result.benchmark_return = benchmark.curve->benchmark_return;
    result.excess_return = benchmark.excess_return;
    result.benchmark_equity_curve_json = equity_curve_json(benchmark.curve->equity_curve);
    result.benchmark_equity_dates_json = curve_dates_json(*benchmark_dates);
  }
  result.warmup_warning = inputs.warmup_warning;
  result.price_warning = inputs.price_warning;

  std::vector<BacktestTrade> trades;
  trades.reserve(output.trades.size());
  for (const Trade& trade : output.trades) trades.push_back(to_backtest_trade(trade));

  auto result_id = store_run_rows(db, result, trades, id, inputs.adjustment_method);
  if (!result_id) {
    // The savepoint is gone by now, so this mark is not rolled back with it.
    (void)mark_unfinished_backtest_failed(db, id);
    return std::unexpected(std::move(result_id.error()));
  }

  BacktestDetail detail;
  KELVATRO_TRY(backtest, get_backtest(db, id));
  detail.backtest = std::move(*backtest);
  // The row as get_backtest_result reads it back: the stored decimal texts read back as the same values,
  // and the texts are stored as they are, so nothing needs reading.
  result.id = *result_id;
  detail.result = std::move(result);
  KELVATRO_TRY(stored_trades, list_backtest_trades(db, id));
  detail.trades = std::move(*stored_trades);
  detail.equity_curve = output.equity_curve;
  detail.equity_curve_dates = std::move(curve_dates);
  detail.curve_texts_match = true;
  detail.market_code = inputs.market_code;
  detail.adjustment_method = inputs.adjustment_method;
  if (benchmark.curve) {
    detail.benchmark_equity_curve = std::move(benchmark.curve->equity_curve);
    detail.benchmark_equity_dates = std::move(benchmark_dates);
    detail.benchmark_partial_range = partial_benchmark_range(*detail.benchmark_equity_dates, detail.equity_curve_dates);
  }
  detail.warmup_warning = inputs.warmup_warning;
  detail.price_warning = inputs.price_warning;
  return detail;
}

RecordedRun record_run_outcome(sqlite3* db, RunPriceCache* kept_prices, const RunRecordInputs& inputs,
                               const EngineResult<BacktestOutput>& result) {
  const std::int64_t id = inputs.backtest_id;
  if (!result && result.error().kind == EngineErrorKind::Cancelled) {
    return {RunCancelled{}, set_backtest_status(db, id, BacktestStatus::Cancelled)};
  }
  if (!result) {
    return {RunFailed{AppError::conversion(engine_error_text(result.error()))},
            mark_unfinished_backtest_failed(db, id)};
  }
  auto detail = persist_backtest_result(db, kept_prices, *result, inputs);
  if (!detail) return {RunFailed{std::move(detail.error())}, {}};
  return {RunCompleted{std::move(*detail)}, {}};
}

AppResult<BacktestDetail> finish_backtest_run(DbState& state, const EngineResult<BacktestOutput>& outcome,
                                              const RunRecordInputs& inputs) {
  RecordedRun recorded = [&] {
    LockedDb locked = lock_db(state);
    const RunLogFold log_fold(state, locked.db);
    return record_run_outcome(locked.db, &run_price_cache(state), inputs, outcome);
  }();
  if (auto* completed = std::get_if<RunCompleted>(&recorded.outcome)) return std::move(completed->detail);
  if (!outcome) return std::unexpected(AppError::conversion(engine_error_text(outcome.error())));
  return std::unexpected(std::move(std::get<RunFailed>(recorded.outcome).error));
}

AppResult<void> mark_backtest_failed(DbState& state, std::int64_t backtest_id) {
  LockedDb locked = lock_db(state);
  return mark_unfinished_backtest_failed(locked.db, backtest_id);
}

}  // namespace kelvatro
