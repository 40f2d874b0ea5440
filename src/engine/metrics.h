// The metrics step: turns a run's equity curve and trades into the figures the result screens show and
// the run commands store (total return, growth rate, drawdown, win rate, Sharpe ratio, profit factor,
// average profit and loss). All are exact decimals except the growth rate and the Sharpe ratio, which go
// through double precision by the two fixed conversions of core/decimal.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "engine/engine_error.h"
#include "engine/fills.h"

namespace kelvatro {

// The engine's successful result. benchmark_return and excess_return are never set here: the step that
// stores the run fills them when it has a benchmark.
struct BacktestOutput {
  std::vector<Trade> trades;          // in closing order
  std::vector<Decimal> equity_curve;  // one value per bar; the last is the final cash
  Decimal total_return;
  Decimal cagr;
  Decimal max_drawdown;
  Decimal win_rate;
  Decimal sharpe_ratio;
  Decimal profit_factor;
  Decimal avg_profit;  // 0 or positive
  Decimal avg_loss;    // 0 or negative
  std::int64_t backtest_id = 0;
  std::int32_t trade_count = 0;
  std::optional<Decimal> benchmark_return;
  std::optional<Decimal> excess_return;
};

// Profit factor of a run whose trades lost nothing but gained something.
inline const Decimal kProfitFactorWithoutLosses = Decimal::from_i64(9999);

// Fills every figure of the output from its curve and trades. Only a decimal overflow fails (as
// CalculationError naming the operation); every division that could meet zero gives 0 instead.
EngineResult<BacktestOutput> compute_metrics(std::vector<Decimal> equity_curve, std::vector<Trade> trades,
                                             Decimal initial_cash, Date first_date, Date last_date,
                                             std::int64_t backtest_id);

// The steps one by one, for the figures that have rules of their own.
// (final - initial) / initial, or 0 when initial is 0.
EngineResult<Decimal> total_return(Decimal initial_cash, Decimal final_equity);
// (final / initial)^(365.25 / days) - 1 in double precision; 0 when initial is 0, final <= 0, fewer than
// one day lies between the dates, or the double does not convert back.
EngineResult<Decimal> compound_annual_growth_rate(Decimal initial_cash, Decimal final_equity, Date first_date,
                                                  Date last_date);
// The largest (peak - value) / peak, measured only while the running peak is positive; 0 when it never falls.
EngineResult<Decimal> max_drawdown(std::span<const Decimal> equity_curve);
// Mean over sample deviation of the bar returns, times sqrt(252); 0 with fewer than three values, a
// deviation below 1e-15, or a double that does not convert back.
EngineResult<Decimal> sharpe_ratio(std::span<const Decimal> equity_curve);

struct TradeFigures {
  std::int32_t trade_count = 0;
  Decimal win_rate;
  Decimal profit_factor;
  Decimal avg_profit;
  Decimal avg_loss;
};
// A trade of exactly zero counts in trade_count and the win-rate denominator only.
EngineResult<TradeFigures> trade_figures(std::span<const Trade> trades);

}  // namespace kelvatro
