// The metrics step of a run, figure by figure.
#include "engine/metrics.h"

#include <cmath>
#include <utility>

#include "core/try.h"
#include "engine/decimal_ops.h"

namespace kelvatro {
namespace {

// sqrt(252): the trading days of a year that annualise the daily Sharpe ratio.
constexpr double kSqrtTradingDays = 15.874507866387544;
constexpr double kDaysPerYear = 365.25;
constexpr double kFlatDeviation = 1e-15;

// The daily returns of the Sharpe ratio, kept between runs on the same thread so that a run of ordinary
// length allocates nothing for them; a longer run's buffer is given back when it ends.
constexpr std::size_t kKeptReturns = 1 << 17;
std::vector<double>& returns_buffer() {
  thread_local std::vector<double> buffer;
  return buffer;
}

Decimal decimal_or_zero(double value) { return decimal_from_double(value).value_or(Decimal{}); }

using u128 = unsigned __int128;

// current - previous as checked_sub gives it, for two nonnegative values at one scale (their difference
// fits the mantissa as it is and never overflows), choosing the larger without a branch: a day's direction
// cannot be predicted. False, leaving it to checked_sub, for any other pair.
bool difference_at_one_scale(const Decimal& current, const Decimal& previous, Decimal& out) {
  if (current.is_negative() || previous.is_negative() || current.scale() != previous.scale()) return false;
  const u128 x = current.mantissa(), y = previous.mantissa();
  if (((x | y) >> 64) == 0) {  // the usual pair, in 64-bit registers
    const uint64_t narrow_x = static_cast<uint64_t>(x), narrow_y = static_cast<uint64_t>(y);
    const bool falls = narrow_x < narrow_y;
    out = DecimalInline::make(falls ? narrow_y - narrow_x : narrow_x - narrow_y, current.scale(), falls);
    return true;
  }
  const bool falls = x < y;
  out = DecimalInline::make(falls ? y - x : x - y, current.scale(), falls);
  return true;
}

// The drawdown's running peak and low as mantissas at one scale, for nonnegative values that fit it in
// the unsigned type U (64 bits for the usual run, 128 for 28-digit values).
template <class U>
struct CommonScaleOrder {
  uint32_t scale = 0;
  U peak = 0;
  U lowest = 0;

  static bool fits(const Decimal& value) {
    return !value.is_negative() && (sizeof(U) == sizeof(u128) || (value.mantissa() >> 64) == 0);
  }

  bool start(const Decimal& first) {
    if (!fits(first)) return false;
    scale = first.scale();
    peak = lowest = static_cast<U>(first.mantissa());
    return true;
  }

  // The value's mantissa at the common scale, raising the scale to the value's when the peak and the low
  // fit there; false when no scale holds all three.
  bool mantissa_of(const Decimal& value, U& out) {
    if (!fits(value)) return false;
    if (value.scale() > scale && !raise_to(value.scale())) return false;
    return lifted(static_cast<U>(value.mantissa()), scale - value.scale(), out);
  }

 private:
  static bool lifted(U m, uint32_t digits, U& out) {
    if (digits == 0) {  // most values: no multiplication on the way to the comparison
      out = m;
      return true;
    }
    // 10^digits in at most two factors of 10^19 or less (a run's cash takes 28 digits after a fill).
    if (digits > 19) {
      if (__builtin_mul_overflow(m, U{DecimalInline::kPow10[19]}, &m)) return false;
      digits -= 19;
    }
    return !__builtin_mul_overflow(m, U{DecimalInline::kPow10[digits]}, &out);
  }

  bool raise_to(uint32_t finer) {
    U new_peak = 0, new_lowest = 0;
    if (!lifted(peak, finer - scale, new_peak) || !lifted(lowest, finer - scale, new_lowest)) return false;
    scale = finer;
    peak = new_peak;
    lowest = new_lowest;
    return true;
  }
};

}  // namespace

EngineResult<Decimal> total_return(Decimal initial_cash, Decimal final_equity) {
  if (initial_cash.is_zero()) return Decimal{};
  DecimalOps ops;
  const Decimal result = ops.div(ops.sub(final_equity, initial_cash), initial_cash);
  if (ops.failed()) return std::unexpected(ops.failure());
  return result;
}

EngineResult<Decimal> compound_annual_growth_rate(Decimal initial_cash, Decimal final_equity, Date first_date,
                                                  Date last_date) {
  const std::int64_t days = days_between(first_date, last_date);
  if (initial_cash.is_zero() || final_equity <= Decimal{} || days < 1) return Decimal{};
  auto ratio = checked_div(final_equity, initial_cash);
  if (!ratio) return std::unexpected(calculation_error(ratio.error()));
  const double years = static_cast<double>(days) / kDaysPerYear;
  return decimal_or_zero(std::pow(decimal_to_double(*ratio), 1.0 / years) - 1.0);
}

EngineResult<Decimal> max_drawdown(std::span<const Decimal> equity_curve) {
  if (equity_curve.empty()) return Decimal{};
  // Against one peak the drawdown only grows as the value falls, and rounding keeps that order, so a
  // value no lower than an earlier one since the peak can never raise the maximum. Dividing only at each
  // new low since the peak therefore gives exactly the bar-by-bar result, and the same first overflow.
  DecimalOps ops;
  std::size_t peak_at = 0;
  std::size_t lowest_at = 0;
  Decimal maximum;
  auto measure = [&](std::size_t i) {
    const Decimal& peak = equity_curve[peak_at];
    const Decimal drawdown = ops.div(ops.sub(peak, equity_curve[i]), peak);
    if (!ops.failed() && drawdown > maximum) maximum = drawdown;
  };
  // While the values are nonnegative and fit 64 bits at one scale, their order is their mantissas' order
  // at that scale, compared in registers; then, the same in 128 bits. The scale rises to a finer value's
  // as long as the peak and the low still fit; the first value that fits no common scale hands the rest
  // to the decimal comparisons.
  std::size_t i = 0;
  // The values from i on while `order` holds them; false on an overflow.
  auto scan = [&](auto& order) {
    for (; i < equity_curve.size(); ++i) {
      auto value = order.peak;
      if (!order.mantissa_of(equity_curve[i], value)) break;
      if (value > order.peak) {
        order.peak = value;
        order.lowest = value;
        peak_at = lowest_at = i;
        continue;
      }
      if (value >= order.lowest) continue;
      // Below a zero peak lies no nonnegative value, so every new low here lies under a positive peak.
      order.lowest = value;
      lowest_at = i;
      measure(i);
      if (ops.failed()) return false;
    }
    return true;
  };
  CommonScaleOrder<uint64_t> narrow;
  CommonScaleOrder<u128> wide;
  bool ordered = false;
  if (narrow.start(equity_curve[0])) {
    if (!scan(narrow)) return std::unexpected(ops.failure());
    wide = {narrow.scale, narrow.peak, narrow.lowest};
    ordered = true;
  } else {
    ordered = wide.start(equity_curve[0]);
  }
  if (ordered && !scan(wide)) return std::unexpected(ops.failure());
  Decimal peak = equity_curve[peak_at];
  Decimal lowest = equity_curve[lowest_at];
  for (; i < equity_curve.size(); ++i) {
    const Decimal& value = equity_curve[i];
    if (value > peak) {
      peak = value;
      lowest = value;
      peak_at = i;
      continue;
    }
    if (!(value < lowest)) continue;
    lowest = value;
    if (peak <= Decimal{}) continue;
    measure(i);
    if (ops.failed()) return std::unexpected(ops.failure());
  }
  return maximum;
}

EngineResult<Decimal> sharpe_ratio(std::span<const Decimal> equity_curve) {
  const std::size_t n = equity_curve.size();
  if (n < 3) return Decimal{};
  // Every return is written below, so the kept buffer is only grown, never cleared; and the sum is taken
  // as each return is made, in the same order as a pass over them afterwards, so with the same result.
  std::vector<double>& buffer = returns_buffer();
  if (buffer.size() < n - 1) buffer.resize(n - 1);
  const std::span<double> returns(buffer.data(), n - 1);
  double sum = 0.0;
  DecimalOps ops;
  for (std::size_t i = 1; i < n; ++i) {
    const Decimal& previous = equity_curve[i - 1];
    double r = 0.0;
    if (!previous.is_zero()) {
      // An unchanged value (a difference of exactly zero, which never overflows) is a return of exactly
      // 0.0, which the division would also give.
      Decimal difference;
      if (!difference_at_one_scale(equity_curve[i], previous, difference)) {
        difference = ops.sub(equity_curve[i], previous);
        if (ops.failed()) return std::unexpected(ops.failure());
      }
      if (!difference.is_zero()) {
        // Most returns are settled by the quotient's leading bits; the rest, and every division that
        // could fail, take the exact division.
        r = rounded_quotient_to_double(difference, previous);
        if (std::isnan(r)) {
          const Decimal change = ops.div(difference, previous);
          if (ops.failed()) return std::unexpected(ops.failure());
          r = decimal_to_double(change);
        }
      }
    }
    returns[i - 1] = r;
    sum += r;
  }
  const double mean = sum / static_cast<double>(n - 1);
  double squares = 0.0;
  for (double r : returns) {
    const double d = r - mean;
    squares += d * d;
  }
  const double deviation = std::sqrt(squares / static_cast<double>(n - 2));
  if (buffer.capacity() > kKeptReturns) std::vector<double>().swap(buffer);
  if (deviation < kFlatDeviation) return Decimal{};
  return decimal_or_zero(mean / deviation * kSqrtTradingDays);
}

EngineResult<TradeFigures> trade_figures(std::span<const Trade> trades) {
  TradeFigures figures;
  figures.trade_count = static_cast<std::int32_t>(trades.size());
  if (trades.empty()) return figures;
  DecimalOps ops;
  std::int64_t winners = 0;
  std::int64_t losers = 0;
  Decimal gross_profit;
  Decimal gross_loss;  // the size of the losses
  Decimal loss_sum;    // the losses themselves, negative
  for (const Trade& trade : trades) {
    if (trade.net_profit > Decimal{}) {
      ++winners;
      gross_profit = ops.add(gross_profit, trade.net_profit);
    } else if (trade.net_profit < Decimal{}) {
      ++losers;
      gross_loss = ops.add(gross_loss, abs(trade.net_profit));
      loss_sum = ops.add(loss_sum, trade.net_profit);
    }
  }
  figures.win_rate = ops.div(Decimal::from_i64(winners), Decimal::from_i64(static_cast<std::int64_t>(trades.size())));
  if (!gross_loss.is_zero()) {
    figures.profit_factor = ops.div(gross_profit, gross_loss);
  } else if (gross_profit > Decimal{}) {
    figures.profit_factor = kProfitFactorWithoutLosses;
  }
  if (winners > 0) figures.avg_profit = ops.div(gross_profit, Decimal::from_i64(winners));
  if (losers > 0) figures.avg_loss = ops.div(loss_sum, Decimal::from_i64(losers));
  if (ops.failed()) return std::unexpected(ops.failure());
  return figures;
}

EngineResult<BacktestOutput> compute_metrics(std::vector<Decimal> equity_curve, std::vector<Trade> trades,
                                             Decimal initial_cash, Date first_date, Date last_date,
                                             std::int64_t backtest_id) {
  const Decimal final_equity = equity_curve.empty() ? Decimal{} : equity_curve.back();
  // In the order of the figures, so that the first overflow named is the first one met.
  KELVATRO_TRY(total, total_return(initial_cash, final_equity));
  KELVATRO_TRY(cagr, compound_annual_growth_rate(initial_cash, final_equity, first_date, last_date));
  KELVATRO_TRY(drawdown, max_drawdown(equity_curve));
  KELVATRO_TRY(sharpe, sharpe_ratio(equity_curve));
  KELVATRO_TRY(figures, trade_figures(trades));

  BacktestOutput output;
  output.trades = std::move(trades);
  output.equity_curve = std::move(equity_curve);
  output.total_return = *total;
  output.cagr = *cagr;
  output.max_drawdown = *drawdown;
  output.win_rate = figures->win_rate;
  output.sharpe_ratio = *sharpe;
  output.profit_factor = figures->profit_factor;
  output.avg_profit = figures->avg_profit;
  output.avg_loss = figures->avg_loss;
  output.backtest_id = backtest_id;
  output.trade_count = figures->trade_count;
  return output;
}

}  // namespace kelvatro
