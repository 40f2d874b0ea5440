// Texts of the stored-run enumerations.
#include "model/backtest.h"

#include <array>

#include "core/text.h"

namespace kelvatro {
namespace {

constexpr std::array<std::string_view, 5> kStatusJson = {"Pending", "Running", "Completed", "Failed", "Cancelled"};
constexpr std::array<std::string_view, 5> kStatusDb = {"pending", "running", "completed", "failed", "cancelled"};
constexpr std::array<std::string_view, 11> kStrategyJson = {
    "MovingAverageCross", "Breakout", "RsiReversal", "BollingerBands", "Combined",        "DeviationRate",
    "BuyAndHold",         "PeriodicBuy", "Macd",     "Stochastic",     "DonchianBreakout"};
constexpr std::array<std::string_view, 11> kStrategyDb = {
    "moving_average_cross", "breakout",     "rsi_reversal", "bollinger_bands", "combined",         "deviation_rate",
    "buy_and_hold",         "periodic_buy", "macd",         "stochastic",      "donchian_breakout"};

template <class Enum, std::size_t N>
std::optional<Enum> find_text(const std::array<std::string_view, N>& texts, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (texts[i] == text) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view backtest_status_json_text(BacktestStatus status) { return kStatusJson[static_cast<std::size_t>(status)]; }
std::string_view backtest_status_db_text(BacktestStatus status) { return kStatusDb[static_cast<std::size_t>(status)]; }

std::expected<BacktestStatus, std::string> parse_backtest_status(std::string_view db_text) {
  if (auto found = find_text<BacktestStatus>(kStatusDb, db_text)) return *found;
  return std::unexpected("Unknown backtest status: " + shorten_quoted_value(db_text));
}

std::string_view strategy_type_json_text(StrategyType type) { return kStrategyJson[static_cast<std::size_t>(type)]; }
std::string_view strategy_type_db_text(StrategyType type) { return kStrategyDb[static_cast<std::size_t>(type)]; }

std::expected<StrategyType, std::string> parse_strategy_type(std::string_view db_text) {
  if (auto found = find_text<StrategyType>(kStrategyDb, db_text)) return *found;
  return std::unexpected("Unknown strategy type: " + shorten_quoted_value(db_text));
}

std::string_view trade_direction_text(TradeDirection direction) {
  return direction == TradeDirection::Long ? "long" : "short";
}

}  // namespace kelvatro
