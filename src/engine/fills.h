// The account a run simulates and the steps that change it: order prices, whether a bar fills an order,
// position sizing in whole lots, commission and slippage, opening, enlarging and closing positions, and
// the trade each close produces (with its entry legs as compact JSON). The bar loop in signals.h calls
// these in its fixed order; each is usable on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "engine/decimal_ops.h"
#include "engine/engine_config.h"
#include "engine/engine_error.h"
#include "model/backtest.h"
#include "model/market.h"

namespace kelvatro {

// One fill that opened or enlarged a position.
struct TradeLeg {
  Date date;
  Decimal price;
  std::int64_t quantity = 0;
};

// The open position. A long may hold several legs (pyramiding); a short always holds exactly one.
// `quantity` is always positive; `entry_date` is the first leg's date.
struct Position {
  std::vector<TradeLeg> legs;
  Decimal average_price;
  std::int64_t quantity = 0;
  Decimal entry_commission;
  Decimal entry_slippage;
  Date entry_date;
  bool is_short = false;
  std::int64_t instrument_id = 0;
};

// A Limit or Stop order that did not fill on the bar it was placed. `remaining` counts the further bars
// it may still try.
struct PendingOrder {
  Signal side = Signal::Buy;
  Decimal price;
  std::uint32_t remaining = 0;
};

// One closed position. In the engine every trade has its exit; only the stored row allows it absent.
struct Trade {
  std::int64_t backtest_id = 0;
  std::int64_t instrument_id = 0;
  Date entry_date;
  Date exit_date;
  Decimal entry_price;  // the position's average price
  Decimal exit_price;
  std::int64_t quantity = 0;
  Decimal net_profit;  // after the entry and exit costs
  TradeDirection direction = TradeDirection::Long;
  std::optional<std::string> legs_json;  // only for positions entered more than once
};

struct Account {
  Decimal cash;
  std::optional<Position> position;
  std::optional<PendingOrder> pending_order;
  std::vector<Trade> trades;
  std::vector<Decimal> equity;  // one value per bar seen so far
};

// The order's price from the reference close c and offset off: Market c; Limit buy c x (1 - off), Limit
// sell c x (1 + off); Stop buy c x (1 + off), Stop sell c x (1 - off).
Decimal order_price(DecimalOps& ops, Signal side, Decimal reference_close, Decimal offset_pct, OrderTypeKind kind);

// The fill price of an order at `price` on `bar`, or nothing. Market fills at the open. A Limit buy or a
// Stop sell fills at the open when the open is at or below the price (a gap fills at the open, never at
// the price), else at the price when the low reaches it; a Limit sell or a Stop buy mirrors that.
std::optional<Decimal> try_fill_order(Signal side, const DailyPrice& bar, Decimal price, OrderTypeKind kind);

// max(q x p x rate, minimum), the traded value rounded first; the minimum itself when the two are equal
// in value, which decides the scale of the stored texts.
Decimal compute_commission(DecimalOps& ops, std::int64_t quantity, Decimal price, const CommissionConfig& commission);
// q x p x rate: a cost of its own; fill prices never move by it.
Decimal compute_slippage(DecimalOps& ops, std::int64_t quantity, Decimal price, const SlippageConfig& slippage);
// q x p + commission + slippage.
Decimal compute_entry_cost(DecimalOps& ops, std::int64_t quantity, Decimal price, const CommissionConfig& commission,
                           const SlippageConfig& slippage);

// Shares for a new fill at `price`, always a positive multiple of max(lot_size, 1), or nothing.
// FixedShares takes the configured count rounded down to whole lots when its entry cost fits `cash`.
// AllIn and FixedAmount (budget = cash, or fixed_amount) bound the lots by budget / (price x (1 + both
// rates)) and then bisect for the largest lot count whose entry cost fits `cash`. A non-positive price, a
// FixedShares count below one lot and an absent or non-positive fixed_amount give nothing.
// CalculationError on decimal overflow, and "Division by zero" when the two rates sum to exactly -1.
EngineResult<std::optional<std::int64_t>> compute_order_quantity(Decimal cash, Decimal price,
                                                                 const PositionSizing& sizing,
                                                                 const CommissionConfig& commission,
                                                                 const SlippageConfig& slippage,
                                                                 std::uint32_t lot_size);

struct ClosedPosition {
  Trade trade;
  Decimal cash_change;  // to be added to the account's cash
};

// Closes the whole position at `exit_price`: the exit costs plus the entry costs come off the net profit;
// a long returns qty x price less the exit costs to the cash, a short pays qty x price plus them.
EngineResult<ClosedPosition> close_position(const Position& position, Decimal exit_price, Date exit_date,
                                            std::int64_t backtest_id, const CommissionConfig& commission,
                                            const SlippageConfig& slippage);

// A Buy or Sell fill at `price` on `date`: flat opens long (Buy) or short (Sell, only with allow_short);
// long adds a leg on Buy and closes on Sell; short closes on Buy and ignores Sell. Never reverses: a
// close leaves the account flat. Hold changes nothing.
EngineResult<void> apply_fill(Signal side, Decimal price, Date date, Account& account, const EngineConfig& config);

// [{"date":"2024-01-05","price":"1523.50","quantity":100},...] in fill order; prices keep their scale.
std::string legs_json(std::span<const TradeLeg> legs);

// The stored form of an engine trade, before it has a row id.
BacktestTrade to_backtest_trade(const Trade& trade);

}  // namespace kelvatro
