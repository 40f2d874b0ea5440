// The benchmark buy-and-hold curve.
#include "market/benchmark_curve.h"

#include "market/import_diagnosis.h"

namespace kelvatro {

std::optional<BenchmarkCurve> compute_benchmark_curve(std::span<const DailyPrice> bars, Decimal initial_cash) {
  if (bars.size() < 2) return std::nullopt;
  const Decimal first = bars.front().close;
  // The first close divides both the return and each curve value, so zero is turned away before
  // any division.
  if (first.is_zero()) return std::nullopt;
  auto gain = checked_sub(bars.back().close, first);
  if (!gain) return std::nullopt;
  auto benchmark_return = checked_div(*gain, first);
  if (!benchmark_return) return std::nullopt;

  BenchmarkCurve curve;
  curve.benchmark_return = *benchmark_return;
  curve.equity_curve.reserve(bars.size());
  curve.dates.reserve(bars.size());
  // One value out of range drops the whole curve, so a returned curve has as many dates as values.
  // With cash 1000 and closes 50 then 60, the second value is 1000 x 60 / 50 = 1200.
  for (const DailyPrice& bar : bars) {
    auto product = checked_mul(initial_cash, bar.close);
    if (!product) return std::nullopt;
    auto value = checked_div(*product, first);
    if (!value) return std::nullopt;
    curve.equity_curve.push_back(*value);
    curve.dates.push_back(bar.date);
  }
  return curve;
}

bool benchmark_covers_run(Date first, Date last, Date run_first, Date run_last) {
  // A benchmark that begins before the run counts as 0 here and passes. For a run starting on a
  // Monday, a first bar on Tuesday of the next week leaves 5 weekdays between and passes;
  // Wednesday leaves 6 and fails.
  return business_days_between(run_first, first) <= kMostBenchmarkWeekdaysOff &&
         business_days_between(last, run_last) <= kMostBenchmarkWeekdaysOff;
}

std::optional<std::pair<std::string, std::string>> partial_benchmark_range(std::span<const std::string> benchmark_dates,
                                                                           std::span<const std::string> run_dates) {
  if (benchmark_dates.empty() || run_dates.empty()) return std::nullopt;
  // Only the two ends are read, so both lists must run oldest first.
  auto first = parse_iso_date(benchmark_dates.front());
  auto last = parse_iso_date(benchmark_dates.back());
  auto run_first = parse_iso_date(run_dates.front());
  auto run_last = parse_iso_date(run_dates.back());
  if (!first || !last || !run_first || !run_last) return std::nullopt;
  if (benchmark_covers_run(*first, *last, *run_first, *run_last)) return std::nullopt;
  return std::pair{benchmark_dates.front(), benchmark_dates.back()};
}

}  // namespace kelvatro
