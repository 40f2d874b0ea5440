// Loading a run's bars (adjusted or raw) and forming its warm-up advice.
#include "commands/backtest/run_prices.h"

#include <algorithm>
#include <variant>

#include "commands/backtest/run_request.h"
#include "core/try.h"
#include "database/corporate_actions.h"
#include "database/prices.h"
#include "engine/generators.h"

namespace kelvatro {

AdjustmentMethod adjustment_method_of(std::span<const CorporateAction> actions) {
  bool splits = false;
  bool dividends = false;
  for (const CorporateAction& action : actions) {
    if (action.action_type == CorporateActionType::Dividend) {
      dividends = true;
    } else {
      splits = true;
    }
  }
  if (splits && dividends) return AdjustmentMethod::SplitAndDividend;
  if (splits) return AdjustmentMethod::SplitOnly;
  if (dividends) return AdjustmentMethod::DividendOnly;
  return AdjustmentMethod::None;
}

namespace {

// Why a run reads raw prices although the instrument has an adjusted series: `what` covers only
// `covered` of the period's `days`.
struct RawPricesReason {
  std::string_view what;
  std::int64_t covered = 0;
  std::int64_t days = 0;
};

std::string unadjusted_prices_warning(const RawPricesReason& reason) {
  return std::string(reason.what) + " cover " + std::to_string(reason.covered) + " of the " +
         std::to_string(reason.days) + " trading days of the period; the run used unadjusted prices";
}

}  // namespace

AppResult<LoadedPrices> load_backtest_prices(sqlite3* db, std::int64_t instrument_id, Date from, Date to) {
  std::vector<std::string> adjusted_dates;
  KELVATRO_TRY(adjusted, select_adjusted_bars_in_range(db, instrument_id, from, to, &adjusted_dates));
  auto raw_bars = [&](std::optional<RawPricesReason> reason) -> AppResult<LoadedPrices> {
    KELVATRO_TRY(raw, select_raw_bars_in_range(db, instrument_id, from, to));
    LoadedPrices loaded{std::move(*raw), AdjustmentMethod::None, std::nullopt, 0, 0};
    if (reason) {
      loaded.price_warning = unadjusted_prices_warning(*reason);
      loaded.covered_days = reason->covered;
      loaded.raw_days = reason->days;
    }
    return loaded;
  };
  if (adjusted->empty()) return raw_bars(std::nullopt);

  // One series for the whole period: the adjusted one only where it has every raw day, and not when a
  // file's adjusted closes stand for some of the days and derived ones for the others.
  KELVATRO_TRY(coverage, period_coverage(db, instrument_id, from, to, adjusted_dates));
  const std::int64_t days = coverage->raw_days;
  if (coverage->raw_days_without_adjusted > 0) {
    return raw_bars(RawPricesReason{"The adjusted prices", days - coverage->raw_days_without_adjusted, days});
  }
  const std::int64_t from_file = coverage->raw_days_with_file_close;
  if (from_file > 0 && from_file < days) {
    return raw_bars(RawPricesReason{"The file's adjusted closes", from_file, days});
  }

  // The series was rebuilt from every action of the instrument, so all of them name it, not only the
  // ones inside the period.
  KELVATRO_TRY(actions, select_corporate_actions(db, instrument_id));
  AdjustmentMethod method = adjustment_method_of(*actions);
  if (from_file > 0) {
    method = actions->empty() ? AdjustmentMethod::FileAdjusted : AdjustmentMethod::FileAdjustedAndActions;
  }
  return LoadedPrices{std::move(*adjusted), method, std::nullopt, 0, 0};
}

std::uint64_t recommended_bars(const StrategyParams& strategy) {
  if (const auto* rsi = std::get_if<RsiReversalParams>(&strategy)) return 3 * std::uint64_t{rsi->period};
  if (const auto* macd = std::get_if<MacdParams>(&strategy)) {
    return 3 * std::uint64_t{macd->slow_period} + macd->signal_period;
  }
  return required_bars(std::span(&strategy, 1));
}

std::optional<std::string> build_warmup_warning(std::span<const StrategyParams> strategies, std::size_t bar_count) {
  std::uint64_t target = 1;
  for (const StrategyParams& strategy : strategies) target = std::max(target, recommended_bars(strategy));
  if (bar_count >= target) return std::nullopt;
  const std::vector<std::string> hints = format_warmup_hints(strategies, bar_count);
  if (hints.empty()) return std::nullopt;
  std::string warning(kWarmupSentence);
  for (std::size_t i = 0; i < hints.size(); ++i) {
    if (i > 0) warning += ", ";
    warning += hints[i];
  }
  return warning;
}

}  // namespace kelvatro
