// The benchmark buy-and-hold curve.
#include "market/benchmark_curve.h"

namespace kelvatro {

std::optional<BenchmarkCurve> compute_benchmark_curve(std::span<const DailyPrice> bars, Decimal initial_cash) {
  if (bars.size() < 2) return std::nullopt;
  const Decimal first = bars.front().close;
  if (first.is_zero()) return std::nullopt;
  auto gain = checked_sub(bars.back().close, first);
  if (!gain) return std::nullopt;
  auto benchmark_return = checked_div(*gain, first);
  if (!benchmark_return) return std::nullopt;

  BenchmarkCurve curve;
  curve.benchmark_return = *benchmark_return;
  curve.equity_curve.reserve(bars.size());
  curve.dates.reserve(bars.size());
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

}  // namespace kelvatro
