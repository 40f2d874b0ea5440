// The audit command body: gathers the facts the audit's rules look at, the closes of the bars a run
// would read and the span of the whole stored series among them.
#include "commands/backtest/audit.h"

#include "commands/backtest/run_prices.h"
#include "commands/backtest/run_request.h"
#include "database/prices.h"

namespace kelvatro {

// Validation comes first, so a refused request returns its text before the lock is taken or a bar
// is read. The stored facts are then gathered in one locked block, the request's own values are
// copied in, and the rules run on the finished input after the lock is released.
CommandReply audit_backtest(DbState& state, const RunBacktestRequest& request) {
  auto period = validate_run_request(request);
  if (!period) return std::unexpected(failure_text(std::move(period.error())));

  AuditInput input;
  input.min_bars = required_bars(request.strategy_composition.strategies);
  {
    LockedDb locked = lock_db_for_reading(state);
    auto prices = load_backtest_prices(locked.db, request.instrument_id, period->from, period->to);
    if (!prices) return std::unexpected(app_failure(std::move(prices.error())));
    input.price_count = prices->bars.size();
    // An empty period is no failure here: back() needs at least one bar, so last_close keeps its
    // initial value and the rules still run with a price_count of 0.
    if (!prices->bars.empty()) input.last_close = prices->bars.back().close;
    input.closes.reserve(prices->bars.size());
    for (const DailyPrice& bar : prices->bars) input.closes.push_back({bar.date, bar.close, std::nullopt});
    if (prices->price_warning) {
      input.partial_adjusted_coverage = AdjustedCoverage{prices->covered_days, prices->raw_days};
    }
    // Takes only the instrument, not the period, so the span can reach beyond the bars loaded
    // above.
    auto span = summarize_raw_prices(locked.db, request.instrument_id);
    if (!span) return std::unexpected(app_failure(std::move(span.error())));
    input.data_first_day = span->earliest;
    input.data_last_day = span->latest;
  }
  input.initial_cash = request.initial_cash;
  input.from_date = request.from_date;
  input.to_date = request.to_date;
  input.commission = request.commission;
  input.slippage = request.slippage;
  input.position_sizing = request.position_sizing;
  // A request without a lot size is audited as lots of 1.
  input.lot_size = request.lot_size.value_or(1);

  std::string reply;
  serialize_audit_report(reply, run_audit_checks(input), input.price_count);
  return reply;
}

}  // namespace kelvatro
