// The buy-and-hold comparison a run can be given: the curve of the same starting cash held in a
// benchmark instrument over that instrument's own bars, and its return. Pure, exact decimal.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "model/market.h"

namespace kelvatro {

// A benchmark buy-and-hold of `initial_cash` over the benchmark's own bars.
struct BenchmarkCurve {
  Decimal benchmark_return;           // (last close - first close) / first close
  std::vector<Decimal> equity_curve;  // initial_cash x close / first close, one per benchmark bar
  std::vector<Date> dates;            // the benchmark bars' own dates, not aligned to the run's
};

// The curve of `bars`, or nothing when there are fewer than 2 bars, the first close is zero, or a value
// leaves the Decimal range (no benchmark is better than a wrong one). The product is formed before the
// division so that the curve starts at exactly initial_cash.
std::optional<BenchmarkCurve> compute_benchmark_curve(std::span<const DailyPrice> bars, Decimal initial_cash);

// Whether a benchmark whose bars run from `first` to `last` covers a run whose bars run from `run_first`
// to `run_last`: it may begin later or end earlier by at most kMostBenchmarkWeekdaysOff weekdays (holidays
// of its own market), no more. A benchmark that does not cover the run is no measure of it: its return
// is over another period.
inline constexpr std::int64_t kMostBenchmarkWeekdaysOff = 5;
bool benchmark_covers_run(Date first, Date last, Date run_first, Date run_last);

// The same test over "%Y-%m-%d" texts, as a stored run keeps its dates: the benchmark's first and last
// day when it does not cover the run, nullopt when it does or when a list is empty or a text does not read.
std::optional<std::pair<std::string, std::string>> partial_benchmark_range(std::span<const std::string> benchmark_dates,
                                                                           std::span<const std::string> run_dates);

}  // namespace kelvatro
