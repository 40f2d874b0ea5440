// The backtest request model: the run definition the interface sends (RunBacktestRequest) and its parts,
// the strategies with their parameters, the voting rule, position sizing, order type and costs. Plain
// records only; request_json.h reads them from and writes them to JSON.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/decimal.h"
#include "core/enum_text.h"
#include "model/backtest.h"

namespace kelvatro {

// Periods are counts of bars; thresholds and multipliers are decimals.
struct MovingAverageCrossParams {
  std::uint32_t short_period = 0;
  std::uint32_t long_period = 0;
  friend bool operator==(const MovingAverageCrossParams&, const MovingAverageCrossParams&) = default;
};
struct BreakoutParams {
  std::uint32_t entry_period = 0;
  std::uint32_t exit_period = 0;
  friend bool operator==(const BreakoutParams&, const BreakoutParams&) = default;
};
struct RsiReversalParams {
  std::uint32_t period = 0;
  Decimal oversold;
  Decimal overbought;
  friend bool operator==(const RsiReversalParams&, const RsiReversalParams&) = default;
};
struct BollingerBandsParams {
  std::uint32_t period = 0;
  Decimal std_dev_multiplier;
  friend bool operator==(const BollingerBandsParams&, const BollingerBandsParams&) = default;
};
// Thresholds are percentages of the moving average (-5 = 5 % below it).
struct DeviationRateParams {
  std::uint32_t period = 0;
  Decimal buy_threshold;
  Decimal sell_threshold;
  friend bool operator==(const DeviationRateParams&, const DeviationRateParams&) = default;
};
struct BuyAndHoldParams {
  friend bool operator==(const BuyAndHoldParams&, const BuyAndHoldParams&) = default;
};
// interval_days counts bars, not calendar days.
struct PeriodicBuyParams {
  std::uint32_t interval_days = 0;
  friend bool operator==(const PeriodicBuyParams&, const PeriodicBuyParams&) = default;
};
struct MacdParams {
  std::uint32_t fast_period = 0;
  std::uint32_t slow_period = 0;
  std::uint32_t signal_period = 0;
  friend bool operator==(const MacdParams&, const MacdParams&) = default;
};
struct StochasticParams {
  std::uint32_t k_period = 0;
  std::uint32_t d_period = 0;
  Decimal oversold;
  Decimal overbought;
  friend bool operator==(const StochasticParams&, const StochasticParams&) = default;
};
struct DonchianBreakoutParams {
  std::uint32_t period = 0;
  friend bool operator==(const DonchianBreakoutParams&, const DonchianBreakoutParams&) = default;
};

// One strategy. The alternative's index is the variant's number (0 MovingAverageCross ... 9
// DonchianBreakout), which is also the order of the "type" names in messages.
using StrategyParams =
    std::variant<MovingAverageCrossParams, BreakoutParams, RsiReversalParams, BollingerBandsParams, DeviationRateParams,
                 BuyAndHoldParams, PeriodicBuyParams, MacdParams, StochasticParams, DonchianBreakoutParams>;

inline constexpr std::size_t kStrategyVariantCount = std::variant_size_v<StrategyParams>;
inline constexpr std::array<std::string_view, kStrategyVariantCount> kStrategyVariantNames = {
    "MovingAverageCross", "Breakout",    "RsiReversal", "BollingerBands", "DeviationRate",
    "BuyAndHold",         "PeriodicBuy", "Macd",        "Stochastic",     "DonchianBreakout",
};

// The "type" text of a strategy: "MovingAverageCross" ... "DonchianBreakout".
std::string_view strategy_variant_name(const StrategyParams& params);
std::string_view strategy_variant_name(std::size_t index);
// The stored strategy type of a one-strategy run (StrategyType has Combined in between, so this is no
// plain index cast).
StrategyType strategy_type_of(const StrategyParams& params);

enum class CombiningMode { Unanimous, Majority, Any };
inline constexpr auto kCombiningModeNames = enum_texts<CombiningMode>({
    {CombiningMode::Unanimous, "Unanimous"},
    {CombiningMode::Majority, "Majority"},
    {CombiningMode::Any, "Any"},
});
static_assert(covers_enum(kCombiningModeNames));
std::string_view combining_mode_name(CombiningMode mode);

struct StrategyComposition {
  std::vector<StrategyParams> strategies;
  CombiningMode combining_mode = CombiningMode::Unanimous;
  friend bool operator==(const StrategyComposition&, const StrategyComposition&) = default;
};

enum class SizingType { AllIn, FixedShares, FixedAmount };
inline constexpr auto kSizingTypeNames = enum_texts<SizingType>({
    {SizingType::AllIn, "AllIn"},
    {SizingType::FixedShares, "FixedShares"},
    {SizingType::FixedAmount, "FixedAmount"},
});
static_assert(covers_enum(kSizingTypeNames));
std::string_view sizing_type_name(SizingType type);

struct PositionSizing {
  SizingType sizing_type = SizingType::AllIn;
  std::optional<std::int64_t> fixed_shares;
  std::optional<Decimal> fixed_amount;
  friend bool operator==(const PositionSizing&, const PositionSizing&) = default;
};

enum class OrderTypeKind { Market, Limit, Stop };
inline constexpr auto kOrderTypeNames = enum_texts<OrderTypeKind>({
    {OrderTypeKind::Market, "Market"},
    {OrderTypeKind::Limit, "Limit"},
    {OrderTypeKind::Stop, "Stop"},
});
static_assert(covers_enum(kOrderTypeNames));
std::string_view order_type_name(OrderTypeKind kind);

// `offset_pct` is the order price's distance from the signal bar's close as a fraction; it means nothing
// (and stays zero) for Market.
struct OrderType {
  OrderTypeKind kind = OrderTypeKind::Market;
  Decimal offset_pct;
  friend bool operator==(const OrderType&, const OrderType&) = default;
};

// Rates are fractions of the traded value (0.001 = 0.1 %); minimum is money per fill.
struct CommissionConfig {
  Decimal rate;
  Decimal minimum;
  friend bool operator==(const CommissionConfig&, const CommissionConfig&) = default;
};
struct SlippageConfig {
  Decimal rate;
  friend bool operator==(const SlippageConfig&, const SlippageConfig&) = default;
};

// The sixteen fields in their order; the order decides which missing field a reader reports first.
struct RunBacktestRequest {
  std::string name;
  std::int64_t instrument_id = 0;
  std::string from_date;
  std::string to_date;
  StrategyComposition strategy_composition;
  Decimal initial_cash;
  PositionSizing position_sizing;
  CommissionConfig commission;
  SlippageConfig slippage;
  bool allow_short = false;
  std::optional<Decimal> take_profit_pct;
  std::optional<Decimal> stop_loss_pct;
  OrderType order_type;
  std::optional<std::uint32_t> lot_size;
  std::optional<std::uint32_t> order_validity_days;
  std::optional<std::int64_t> benchmark_instrument_id;
  friend bool operator==(const RunBacktestRequest&, const RunBacktestRequest&) = default;
};

}  // namespace kelvatro
