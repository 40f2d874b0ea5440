// Texts of the stored-run enumerations.
#include "model/backtest.h"

#include "core/enum_text.h"
#include "core/text.h"

namespace kelvatro {
namespace {

// Turns the enumerations of a stored run into text and reads stored text back. Constant tables
// pairing each value with its text hold the wording, and the functions below only look things up
// in them. Status and strategy have two tables each, one for replies and one for storage, while
// direction and adjustment method use a single table for both. Parsing searches the storage or
// shared table and hands back an error text when nothing is found. A static_assert after each
// table stops the build when covers_enum rejects it.
constexpr auto kStatusJson = enum_texts<BacktestStatus>({
    {BacktestStatus::Pending, "Pending"},
    {BacktestStatus::Running, "Running"},
    {BacktestStatus::Completed, "Completed"},
    {BacktestStatus::Failed, "Failed"},
    {BacktestStatus::Cancelled, "Cancelled"},
});
static_assert(covers_enum(kStatusJson));

// Used in both directions: backtest_status_db_text writes from it and parse_backtest_status reads
// through it. Rows saved under a text that is later changed here would no longer parse, so a
// rename has to convert those rows too.
constexpr auto kStatusDb = enum_texts<BacktestStatus>({
    {BacktestStatus::Pending, "pending"},
    {BacktestStatus::Running, "running"},
    {BacktestStatus::Completed, "completed"},
    {BacktestStatus::Failed, "failed"},
    {BacktestStatus::Cancelled, "cancelled"},
});
static_assert(covers_enum(kStatusDb));

constexpr auto kStrategyJson = enum_texts<StrategyType>({
    {StrategyType::MovingAverageCross, "MovingAverageCross"},
    {StrategyType::Breakout, "Breakout"},
    {StrategyType::RsiReversal, "RsiReversal"},
    {StrategyType::BollingerBands, "BollingerBands"},
    {StrategyType::Combined, "Combined"},
    {StrategyType::DeviationRate, "DeviationRate"},
    {StrategyType::BuyAndHold, "BuyAndHold"},
    {StrategyType::PeriodicBuy, "PeriodicBuy"},
    {StrategyType::Macd, "Macd"},
    {StrategyType::Stochastic, "Stochastic"},
    {StrategyType::DonchianBreakout, "DonchianBreakout"},
});
static_assert(covers_enum(kStrategyJson));

// Lowercasing the reply text does not give the stored one: MovingAverageCross is
// "moving_average_cross" here. The two strategy tables therefore have to be kept side by side.
constexpr auto kStrategyDb = enum_texts<StrategyType>({
    {StrategyType::MovingAverageCross, "moving_average_cross"},
    {StrategyType::Breakout, "breakout"},
    {StrategyType::RsiReversal, "rsi_reversal"},
    {StrategyType::BollingerBands, "bollinger_bands"},
    {StrategyType::Combined, "combined"},
    {StrategyType::DeviationRate, "deviation_rate"},
    {StrategyType::BuyAndHold, "buy_and_hold"},
    {StrategyType::PeriodicBuy, "periodic_buy"},
    {StrategyType::Macd, "macd"},
    {StrategyType::Stochastic, "stochastic"},
    {StrategyType::DonchianBreakout, "donchian_breakout"},
});
static_assert(covers_enum(kStrategyDb));

constexpr auto kTradeDirectionTexts = enum_texts<TradeDirection>({
    {TradeDirection::Long, "long"},
    {TradeDirection::Short, "short"},
});
static_assert(covers_enum(kTradeDirectionTexts));

// One table for storage and replies, so a changed text alters the JSON and the reading of stored
// rows at once.
constexpr auto kAdjustmentMethodTexts = enum_texts<AdjustmentMethod>({
    {AdjustmentMethod::None, "none"},
    {AdjustmentMethod::SplitOnly, "split_only"},
    {AdjustmentMethod::DividendOnly, "dividend_only"},
    {AdjustmentMethod::SplitAndDividend, "split_and_dividend"},
    {AdjustmentMethod::FileAdjusted, "file_adjusted"},
    {AdjustmentMethod::FileAdjustedAndActions, "file_adjusted_and_actions"},
});
static_assert(covers_enum(kAdjustmentMethodTexts));

}  // namespace

std::string_view backtest_status_json_text(BacktestStatus status) { return enum_text(kStatusJson, status); }
std::string_view backtest_status_db_text(BacktestStatus status) { return enum_text(kStatusDb, status); }

// Looks in kStatusDb only; the reply spellings of kStatusJson are not consulted.
std::expected<BacktestStatus, std::string> parse_backtest_status(std::string_view db_text) {
  if (auto found = enum_from_text(kStatusDb, db_text)) return *found;
  // The message is a string of its own, so it stays valid after the buffer behind db_text is gone.
  return std::unexpected("Unknown backtest status: " + shorten_quoted_value(db_text));
}

std::string_view strategy_type_json_text(StrategyType type) { return enum_text(kStrategyJson, type); }
std::string_view strategy_type_db_text(StrategyType type) { return enum_text(kStrategyDb, type); }

std::expected<StrategyType, std::string> parse_strategy_type(std::string_view db_text) {
  if (auto found = enum_from_text(kStrategyDb, db_text)) return *found;
  return std::unexpected("Unknown strategy type: " + shorten_quoted_value(db_text));
}

std::string_view trade_direction_text(TradeDirection direction) { return enum_text(kTradeDirectionTexts, direction); }

// Reads the same table that trade_direction_text writes from, so a written direction comes back as
// the same value.
std::expected<TradeDirection, std::string> parse_trade_direction(std::string_view text) {
  if (auto found = enum_from_text(kTradeDirectionTexts, text)) return *found;
  return std::unexpected("Unknown trade direction: " + shorten_quoted_value(text));
}

std::string_view adjustment_method_text(AdjustmentMethod method) { return enum_text(kAdjustmentMethodTexts, method); }

std::expected<AdjustmentMethod, std::string> parse_adjustment_method(std::string_view text) {
  if (auto found = enum_from_text(kAdjustmentMethodTexts, text)) return *found;
  return std::unexpected("Unknown adjustment method: " + shorten_quoted_value(text));
}

}  // namespace kelvatro
