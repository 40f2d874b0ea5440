// The stored-run records: a run's definition and state (Backtest), its metrics and curves
// (BacktestResult), its trades (BacktestTrade) and everything the result page needs (BacktestDetail),
// with the texts of their enumerations. Row access reads them; the run commands write them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"

namespace kelvatro {

enum class BacktestStatus { Pending, Running, Completed, Failed, Cancelled };

// "Pending" ... in JSON; "pending" ... in storage.
std::string_view backtest_status_json_text(BacktestStatus status);
std::string_view backtest_status_db_text(BacktestStatus status);
// From the stored text; otherwise the error text "Unknown backtest status: {}".
std::expected<BacktestStatus, std::string> parse_backtest_status(std::string_view db_text);

// The strategy variants in their order, with Combined put in at 4 for runs of two or three strategies.
enum class StrategyType {
  MovingAverageCross,
  Breakout,
  RsiReversal,
  BollingerBands,
  Combined,
  DeviationRate,
  BuyAndHold,
  PeriodicBuy,
  Macd,
  Stochastic,
  DonchianBreakout,
};

// "MovingAverageCross" ... in JSON; "moving_average_cross" ... in storage.
std::string_view strategy_type_json_text(StrategyType type);
std::string_view strategy_type_db_text(StrategyType type);
// From the stored text; otherwise the error text "Unknown strategy type: {}".
std::expected<StrategyType, std::string> parse_strategy_type(std::string_view db_text);

enum class TradeDirection { Long, Short };
// "long", "short": the one text in storage and replies.
std::string_view trade_direction_text(TradeDirection direction);
// From the stored text; otherwise the error text "Unknown trade direction: {}".
std::expected<TradeDirection, std::string> parse_trade_direction(std::string_view text);

// Which series the bars of a run came from: raw bars (none); the series derived from the corporate
// actions (splits and reverse splits, dividends, or both); the adjusted closes of the price file, alone
// or with corporate actions applied on top.
enum class AdjustmentMethod { None, SplitOnly, DividendOnly, SplitAndDividend, FileAdjusted, FileAdjustedAndActions };
// "none", "split_only", "dividend_only", "split_and_dividend", "file_adjusted",
// "file_adjusted_and_actions": the one text in storage and replies.
std::string_view adjustment_method_text(AdjustmentMethod method);
// From the stored text; otherwise the error text "Unknown adjustment method: {}".
std::expected<AdjustmentMethod, std::string> parse_adjustment_method(std::string_view text);

struct Backtest {
  std::int64_t id = 0;
  std::string name;
  std::int64_t instrument_id = 0;
  BacktestStatus status = BacktestStatus::Pending;
  Date from_date;
  Date to_date;
  StrategyType strategy_type = StrategyType::BuyAndHold;
  std::string params_json;
  Decimal initial_cash;
  std::string commission_json;
  std::string slippage_json;
  std::string engine_version;
  std::int64_t lot_size = 1;
  std::int64_t order_validity_days = 1;
  std::string tags;
  std::string memo;
  bool is_favorite = false;
  AdjustmentMethod adjustment_method = AdjustmentMethod::None;
  DateTime created_at;
  std::optional<DateTime> completed_at;
  std::string position_sizing_json;
  std::optional<Decimal> take_profit_pct;
  std::optional<Decimal> stop_loss_pct;
  std::optional<std::string> order_type_json;
  bool allow_short = false;
  // The instrument the run was compared with; none for a run without one and for runs stored before
  // the column existed.
  std::optional<std::int64_t> benchmark_instrument_id;
};

struct BacktestResult {
  std::int64_t id = 0;
  std::int64_t backtest_id = 0;
  Decimal total_return;
  Decimal cagr;
  Decimal max_drawdown;
  Decimal win_rate;
  std::int64_t trade_count = 0;
  Decimal sharpe_ratio;
  Decimal profit_factor;
  Decimal avg_profit;
  Decimal avg_loss;
  std::optional<Decimal> benchmark_return;
  std::optional<Decimal> excess_return;
  std::string equity_curve_json;
  std::string equity_curve_dates_json;
  std::optional<std::string> benchmark_equity_curve_json;
  std::optional<std::string> benchmark_equity_dates_json;
  std::optional<std::string> warmup_warning;
  std::optional<std::string> price_warning;
};

struct BacktestTrade {
  std::int64_t id = 0;
  std::int64_t backtest_id = 0;
  std::int64_t instrument_id = 0;
  Date entry_date;
  std::optional<Date> exit_date;
  Decimal entry_price;
  std::optional<Decimal> exit_price;
  std::int64_t quantity = 0;
  std::optional<Decimal> net_profit;
  TradeDirection direction = TradeDirection::Long;
  std::optional<std::string> legs_json;
};

struct BacktestDetail {
  Backtest backtest;
  BacktestResult result;
  std::vector<BacktestTrade> trades;
  std::vector<Decimal> equity_curve;
  std::vector<std::string> equity_curve_dates;
  std::optional<std::string> market_code;
  AdjustmentMethod adjustment_method = AdjustmentMethod::None;
  std::optional<std::vector<Decimal>> benchmark_equity_curve;
  std::optional<std::vector<std::string>> benchmark_equity_dates;
  std::optional<std::string> warmup_warning;
  // The benchmark's first and last day when its bars do not cover the run's period (its excess return
  // is then not computed); absent otherwise.
  std::optional<std::pair<std::string, std::string>> benchmark_partial_range;
  std::optional<std::string> price_warning;
  // True when equity_curve and equity_curve_dates are the very lists the result's equity_curve_json and
  // equity_curve_dates_json were written from (a run just stored): serialize_backtest_detail then copies
  // those texts instead of writing the lists again, the same bytes either way.
  bool curve_texts_match = false;
};

}  // namespace kelvatro
