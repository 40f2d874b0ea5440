// Names of the request model's variants and enumerations, as they appear in JSON and in messages.
#include "engine/request.h"

namespace kelvatro {

namespace {
// Ties three orderings together: the alternatives of StrategyParams, their names and the stored
// StrategyType values. The lookups below use the variant's index as position, so index 7
// (MacdParams) gives "Macd" and StrategyType::Macd. Alternatives added or moved need the same
// change here; a short list still compiles and leaves zero-valued entries at its end.
constexpr std::array<StrategyType, kStrategyVariantCount> kStrategyTypes = {
    StrategyType::MovingAverageCross, StrategyType::Breakout,      StrategyType::RsiReversal,
    StrategyType::BollingerBands,     StrategyType::DeviationRate, StrategyType::BuyAndHold,
    StrategyType::PeriodicBuy,        StrategyType::Macd,          StrategyType::Stochastic,
    StrategyType::DonchianBreakout,
};
}  // namespace

// An index past the last name gives an empty view rather than an out-of-range read.
std::string_view strategy_variant_name(std::size_t index) {
  return index < kStrategyVariantNames.size() ? kStrategyVariantNames[index] : std::string_view{};
}
std::string_view strategy_variant_name(const StrategyParams& params) { return strategy_variant_name(params.index()); }
StrategyType strategy_type_of(const StrategyParams& params) { return kStrategyTypes[params.index()]; }

std::string_view combining_mode_name(CombiningMode mode) { return enum_text(kCombiningModeNames, mode); }
std::string_view sizing_type_name(SizingType type) { return enum_text(kSizingTypeNames, type); }
std::string_view order_type_name(OrderTypeKind kind) { return enum_text(kOrderTypeNames, kind); }

}  // namespace kelvatro
