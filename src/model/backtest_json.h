// JSON forms of the stored-run records as the interface receives them: compact, keys in field order,
// decimals as strings of their exact text, date-times with a "T". The *_json fields travel as escaped
// strings that the reader parses a second time, and six keys (the benchmark curves and the warm-up
// advice of a result and of a detail) are left out when absent instead of written as null.
#pragma once

#include <span>
#include <string>

#include "core/date.h"
#include "core/decimal.h"
#include "model/backtest.h"

namespace kelvatro {

// The 25 keys of a Backtest, from "id" to "allow_short", then "benchmark_instrument_id" when the run
// named a benchmark (a run without one is written as before the key existed).
void serialize_backtest(std::string& out, const Backtest& backtest);
// The list_backtests reply: "[" the objects separated by "," "]"; [] when there is none.
void serialize_backtest_list(std::string& out, std::span<const Backtest> backtests);
// The 18 keys of a BacktestResult; benchmark_equity_curve_json, benchmark_equity_dates_json,
// warmup_warning and price_warning only when present.
void serialize_backtest_result(std::string& out, const BacktestResult& result);
// The 11 keys of a BacktestTrade.
void serialize_backtest_trade(std::string& out, const BacktestTrade& trade);
// The reply of run_backtest and get_backtest_detail and the "detail" of "backtest:complete";
// benchmark_equity_curve, benchmark_equity_dates, warmup_warning and price_warning only when present.
void serialize_backtest_detail(std::string& out, const BacktestDetail& detail);

// The stored curve texts: ["1000000","1000250.5",...] and ["2024-01-04","2024-01-05",...].
std::string equity_curve_json(std::span<const Decimal> equity_curve);
std::string curve_dates_json(std::span<const Date> dates);
// The same dates text from the dates' own texts (format_date's), for a caller that has them already.
std::string curve_dates_json(std::span<const std::string> date_texts);

// Releases the detail's record, result, trades and curves, leaving an empty detail.
inline void drop_backtest_detail(BacktestDetail& detail) { detail = BacktestDetail{}; }

}  // namespace kelvatro
