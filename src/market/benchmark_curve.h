// The buy-and-hold comparison a run can be given: the curve of the same starting cash held in a
// benchmark instrument over that instrument's own bars, and its return. Pure, exact decimal.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "model/market.h"

namespace kelvatro {

// A benchmark buy-and-hold of `initial_cash` over the benchmark's own bars.
struct BenchmarkCurve {
  Decimal benchmark_return;              // (last close - first close) / first close
  std::vector<Decimal> equity_curve;     // initial_cash x close / first close, one per benchmark bar
  std::vector<Date> dates;               // the benchmark bars' own dates, not aligned to the run's
};

// The curve of `bars`, or nothing when there are fewer than 2 bars, the first close is zero, or a value
// leaves the Decimal range (no benchmark is better than a wrong one). The product is formed before the
// division so that the curve starts at exactly initial_cash.
std::optional<BenchmarkCurve> compute_benchmark_curve(std::span<const DailyPrice> bars, Decimal initial_cash);

}  // namespace kelvatro
