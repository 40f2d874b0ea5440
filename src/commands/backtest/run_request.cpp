// Run definition checks, the new row's values and the minimum bar count.
#include "commands/backtest/run_request.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "core/text.h"
#include "core/try.h"
#include "engine/request_json.h"

namespace kelvatro {

namespace {

// The error is a plain string, not an AppError, because validate_run_request passes it on
// unchanged as its own error. The quoted text goes through shorten_quoted_value first, so the
// message need not hold all of what was sent.
std::expected<Date, std::string> parse_run_date(const std::string& text) {
  auto date = parse_iso_date(text);
  if (!date)
    return std::unexpected("Invalid date '" + shorten_quoted_value(text) +
                           "': " + std::string(date_parse_error_text(date.error())));
  return *date;
}

// Widened before adding so that a period near 2^32 cannot wrap.
std::uint64_t bars_needed(const StrategyParams& strategy) {
  return std::visit(
      [](const auto& p) -> std::uint64_t {
        using P = std::decay_t<decltype(p)>;
        // The longest window plus one more bar: a long_period of 25 needs 26.
        if constexpr (std::is_same_v<P, MovingAverageCrossParams>) {
          return std::uint64_t{p.long_period} + 1;
        } else if constexpr (std::is_same_v<P, BreakoutParams>) {
          // Both windows look back over the same bars, so only the longer counts: entry 20 and
          // exit 10 need 21.
          return std::uint64_t{std::max(p.entry_period, p.exit_period)} + 1;
        } else if constexpr (std::is_same_v<P, RsiReversalParams>) {
          // Two bars beyond the period: 14 needs 16.
          return std::uint64_t{p.period} + 2;
        } else if constexpr (std::is_same_v<P, BuyAndHoldParams> || std::is_same_v<P, PeriodicBuyParams>) {
          return 2;
        } else if constexpr (std::is_same_v<P, MacdParams>) {
          // The two periods add up here: slow 26 and signal 9 need 36. Widening the first operand
          // makes the whole sum 64-bit.
          return std::uint64_t{p.slow_period} + p.signal_period + 1;
        } else if constexpr (std::is_same_v<P, StochasticParams>) {
          return std::uint64_t{p.k_period} + p.d_period + 1;
        } else {  // BollingerBands, DeviationRate, DonchianBreakout
          // This branch takes every type not named above. A new strategy with a `period` member
          // compiles and gets period + 1 without notice; one without it fails to compile.
          return std::uint64_t{p.period} + 1;
        }
      },
      strategy);
}

bool is_positive(const Decimal& value) { return value > Decimal{}; }

}  // namespace

std::expected<RunPeriod, std::string> validate_run_request(const RunBacktestRequest& request) {
  KELVATRO_TRY(from, parse_run_date(request.from_date));
  KELVATRO_TRY(to, parse_run_date(request.to_date));
  // Equal dates are refused too, so a one-day period never passes.
  if (!(*from < *to)) {
    return std::unexpected("from_date (" + format_date(*from) + ") must be before to_date (" + format_date(*to) + ")");
  }
  const std::size_t count = request.strategy_composition.strategies.size();
  if (count < 1 || count > 3) {
    return std::unexpected("Strategy composition requires 1-3 strategies, got " + std::to_string(count));
  }
  return RunPeriod{*from, *to};
}

// Relies on validate_run_request for the period and the strategy count and checks neither again.
// The first failed check returns before any row value is set.
AppResult<NewBacktest> build_new_backtest(const RunBacktestRequest& request, RunPeriod period) {
  const std::string_view name = trim_unicode(request.name);
  if (name.empty()) return std::unexpected(AppError::conversion("Name must not be empty"));
  // Counts characters, not bytes: 100 kana pass although they take 300 bytes in UTF-8.
  if (count_scalar_values(name) > kMaxBacktestNameLength) {
    return std::unexpected(AppError::conversion("Name exceeds maximum length of " +
                                                std::to_string(kMaxBacktestNameLength) + " characters"));
  }
  if (!is_positive(request.initial_cash)) return std::unexpected(AppError::conversion("initial_cash must be positive"));
  // An absent level skips the check and stays empty in the row; zero is refused, so it cannot
  // stand for "no level".
  if (request.take_profit_pct && !is_positive(*request.take_profit_pct)) {
    return std::unexpected(AppError::conversion("take_profit_pct must be positive"));
  }
  if (request.stop_loss_pct && !is_positive(*request.stop_loss_pct)) {
    return std::unexpected(AppError::conversion("stop_loss_pct must be positive"));
  }

  const auto& strategies = request.strategy_composition.strategies;
  NewBacktest row;
  row.name = std::string(name);
  row.instrument_id = request.instrument_id;
  row.from_date = period.from;
  row.to_date = period.to;
  // An empty list would also be labelled Combined; the count check in validate_run_request keeps
  // it from getting here.
  row.strategy_type = strategies.size() == 1 ? strategy_type_of(strategies.front()) : StrategyType::Combined;
  row.params_json = params_json(request.strategy_composition);
  row.initial_cash = request.initial_cash;
  row.commission_json = commission_json(request.commission);
  row.slippage_json = slippage_json(request.slippage);
  row.engine_version = std::string(kEngineVersion);
  // Only a missing value becomes 1; a zero that was sent is stored as zero. The default must stay
  // equal to the one build_engine_config applies, or the row would describe another run.
  row.lot_size = request.lot_size.value_or(1);
  row.order_validity_days = request.order_validity_days.value_or(1);
  row.position_sizing_json = serialize_position_sizing(request.position_sizing);
  row.take_profit_pct = request.take_profit_pct;
  row.stop_loss_pct = request.stop_loss_pct;
  // The interface reads a missing order type as Market, so Market keeps the column NULL.
  if (request.order_type.kind != OrderTypeKind::Market) row.order_type_json = serialize_order_type(request.order_type);
  row.allow_short = request.allow_short;
  row.benchmark_instrument_id = request.benchmark_instrument_id;
  return row;
}

std::uint64_t required_bars(std::span<const StrategyParams> strategies) {
  // Every strategy needs at least one bar, so 1 is both the floor and the answer for an empty list.
  std::uint64_t need = 1;
  // The largest need, not the sum, since all strategies read the same bars: needs of 26 and 36
  // give 36.
  for (const StrategyParams& strategy : strategies) need = std::max(need, bars_needed(strategy));
  return need;
}

}  // namespace kelvatro
