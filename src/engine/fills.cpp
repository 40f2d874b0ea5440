// Fills, sizing, costs and the opening and closing of positions for the bar loop.
#include "engine/fills.h"

#include <algorithm>
#include <utility>

#include "core/json_writer.h"
#include "core/try.h"

namespace kelvatro {
namespace {

const Decimal kOne = Decimal::from_i64(1);

Decimal quantity_decimal(std::int64_t quantity) { return Decimal::from_i64(quantity); }

// compute_commission and compute_slippage for a caller that holds their product quantity x price, the
// traded value, already: the same steps on the same value, without forming it again.
Decimal commission_on(DecimalOps& ops, Decimal traded, const CommissionConfig& commission) {
  const Decimal value = ops.mul(traded, commission.rate);
  return value > commission.minimum ? value : commission.minimum;
}

Decimal slippage_on(DecimalOps& ops, Decimal traded, const SlippageConfig& slippage) {
  return ops.mul(traded, slippage.rate);
}

// The entry cost of compute_entry_cost, step for step, and the smallest scale (the coarsest unit) among
// its five rounded results: the traded value, the commission's and the slippage's products, the two sums.
struct EntryCostSteps {
  Decimal traded;
  Decimal fee;
  Decimal slip;
  Decimal cost;
  std::uint32_t coarsest_scale = 0;
};

EntryCostSteps entry_cost_steps(DecimalOps& ops, std::int64_t quantity, Decimal price,
                                const CommissionConfig& commission, const SlippageConfig& slippage) {
  const Decimal traded = ops.mul(quantity_decimal(quantity), price);
  const Decimal fee_product = ops.mul(traded, commission.rate);
  const Decimal fee = fee_product > commission.minimum ? fee_product : commission.minimum;
  const Decimal slip = ops.mul(traded, slippage.rate);
  const Decimal with_fee = ops.add(traded, fee);
  const Decimal cost = ops.add(with_fee, slip);
  return {traded, fee, slip, cost,
          std::min({traded.scale(), fee_product.scale(), slip.scale(), with_fee.scale(), cost.scale()})};
}

// Whether max_lots, the most lots the budget allows, is the answer of compute_order_quantity's search,
// settled in one step; when not, the search runs as before, its errors included.
//
// Why it may answer. Take both rates nonnegative, the price p positive, lots of L, rates r and s, the
// minimum M, and u the coarsest unit among the five rounded results of max_lots' cost. A step's result
// keeps the fewer of its operands' digits and of those its magnitude leaves room for; so, going through
// the steps in order, as long as each step's input is no larger for fewer lots, no step of a smaller count
// rounds on a coarser unit than u, and each is off by at most u / 2 from the exact value of its rounded
// inputs. With T = m L p the cost of m lots is then T (1 + s) + max(T r + a, M) + b, where
// |a| <= u (1 + r) / 2 gathers the commission's two roundings and |b| <= u (4 + s) / 2 the other four's
// share. One more lot adds L p (1 + s) to the first term, at least -u (1 + r) to the second (max is
// monotone and moves no more than its argument) and at least -u (4 + s) to the third, and each step's
// input likewise grows by more than its errors can take back. So when L p > u (5 + r + s), checked with a
// factor of two to spare for the check's own roundings, the cost rises with the count: affordability is
// monotone in it and the search finds the largest affordable count. The magnitudes rise with it too, and
// a step overflows exactly when its magnitude rounded to a whole number leaves 96 bits, so max_lots
// costing without an overflow means no count the search tries overflows. An affordable max_lots is
// then the search's answer.
// When it settles, the steps of max_lots' cost come back with it: the fill of that count makes the same
// products and sums from the same operands (open_position below), so it takes them as they are.
std::optional<EntryCostSteps> largest_lot_count_settles(Decimal cash, Decimal price, const CommissionConfig& commission,
                                                        const SlippageConfig& slippage, std::int64_t lot,
                                                        std::int64_t max_lots) {
  if (commission.rate.is_negative() || slippage.rate.is_negative()) return std::nullopt;
  DecimalOps ops;
  const EntryCostSteps steps = entry_cost_steps(ops, max_lots * lot, price, commission, slippage);
  if (ops.failed() || !(steps.cost <= cash)) return std::nullopt;
  const Decimal unit = *Decimal::from_parts(1, steps.coarsest_scale, false);
  const Decimal margin = ops.mul(ops.mul(unit, ops.add(ops.add(Decimal::from_i64(5), commission.rate), slippage.rate)),
                                 Decimal::from_i64(2));
  const Decimal lot_value = ops.mul(quantity_decimal(lot), price);
  if (ops.failed() || !(margin < lot_value)) return std::nullopt;
  return steps;
}

// compute_order_quantity's count, with the steps of its entry cost where the count was settled at once.
struct SizedOrder {
  std::optional<std::int64_t> quantity;
  std::optional<EntryCostSteps> steps;
};

EngineResult<SizedOrder> size_order(Decimal cash, Decimal price, const PositionSizing& sizing,
                                    const CommissionConfig& commission, const SlippageConfig& slippage,
                                    std::uint32_t lot_size) {
  const std::int64_t lot = lot_size == 0 ? 1 : static_cast<std::int64_t>(lot_size);
  if (price <= Decimal{}) return SizedOrder{};
  DecimalOps ops;

  if (sizing.sizing_type == SizingType::FixedShares) {
    // A count below one lot, or a negative one, must never open a position of that size.
    const std::int64_t q = sizing.fixed_shares.value_or(0) / lot * lot;
    if (q <= 0) return SizedOrder{};
    const Decimal cost = compute_entry_cost(ops, q, price, commission, slippage);
    if (ops.failed()) return std::unexpected(ops.failure());
    if (cost <= cash) return SizedOrder{q, std::nullopt};
    return SizedOrder{};
  }

  Decimal budget = cash;
  if (sizing.sizing_type == SizingType::FixedAmount) {
    if (!sizing.fixed_amount || *sizing.fixed_amount <= Decimal{}) return SizedOrder{};
    budget = *sizing.fixed_amount;
  }
  const Decimal factor = ops.add(ops.add(kOne, commission.rate), slippage.rate);
  const Decimal units_exact = ops.div(budget, ops.mul(price, factor));
  if (ops.failed()) return std::unexpected(ops.failure());
  const std::optional<std::int64_t> units = floor_to_i64(units_exact);
  if (!units) return SizedOrder{};
  const std::int64_t max_lots = *units / lot;
  if (max_lots <= 0) return SizedOrder{};

  // The test is against the cash even for FixedAmount: the budget only bounds the search.
  if (auto steps = largest_lot_count_settles(cash, price, commission, slippage, lot, max_lots)) {
    return SizedOrder{max_lots * lot, *steps};
  }
  std::optional<std::int64_t> best;
  std::int64_t lo = 1;
  std::int64_t hi = max_lots;
  while (lo <= hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    const Decimal cost = compute_entry_cost(ops, mid * lot, price, commission, slippage);
    if (ops.failed()) return std::unexpected(ops.failure());
    if (cost <= cash) {
      best = mid * lot;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return SizedOrder{best, std::nullopt};
}

// The traded value, the commission, the slippage and a buy's cost are the steps of entry_cost_steps on
// the same operands; where the sizing made them for this count, they are taken as it made them.
EngineResult<void> open_position(Signal side, Decimal price, Date date, Account& account, const EngineConfig& config) {
  KELVATRO_TRY(sized, size_order(account.cash, price, config.position_sizing, config.commission, config.slippage,
                                 config.lot_size));
  if (!sized->quantity) return {};
  const std::int64_t q = *sized->quantity;
  DecimalOps ops;
  const bool made = sized->steps.has_value();
  const Decimal traded = made ? sized->steps->traded : ops.mul(quantity_decimal(q), price);
  const Decimal commission = made ? sized->steps->fee : commission_on(ops, traded, config.commission);
  const Decimal slippage = made ? sized->steps->slip : slippage_on(ops, traded, config.slippage);
  Decimal cash;
  if (side == Signal::Buy) {
    cash = ops.sub(account.cash, made ? sized->steps->cost : ops.add(ops.add(traded, commission), slippage));
  } else {
    cash = ops.add(account.cash, ops.sub(ops.sub(traded, commission), slippage));
  }
  if (ops.failed()) return std::unexpected(ops.failure());
  account.cash = cash;
  Position position;
  position.legs.push_back(TradeLeg{date, price, q});
  position.average_price = price;
  position.quantity = q;
  position.entry_commission = commission;
  position.entry_slippage = slippage;
  position.entry_date = date;
  position.is_short = side == Signal::Sell;
  position.instrument_id = config.instrument_id;
  account.position = std::move(position);
  return {};
}

EngineResult<void> add_to_long(Decimal price, Date date, Account& account, const EngineConfig& config) {
  Position& position = *account.position;
  KELVATRO_TRY(quantity, compute_order_quantity(account.cash, price, config.position_sizing, config.commission,
                                                config.slippage, config.lot_size));
  if (!*quantity) return {};
  const std::int64_t q = **quantity;
  std::int64_t total = 0;
  if (__builtin_add_overflow(position.quantity, q, &total) || total <= 0) return {};
  DecimalOps ops;
  const Decimal traded = ops.mul(quantity_decimal(q), price);
  const Decimal commission = commission_on(ops, traded, config.commission);
  const Decimal slippage = slippage_on(ops, traded, config.slippage);
  const Decimal cash = ops.sub(account.cash, ops.add(ops.add(traded, commission), slippage));
  const Decimal held_value = ops.mul(position.average_price, quantity_decimal(position.quantity));
  const Decimal added_value = ops.mul(price, quantity_decimal(q));
  const Decimal average = ops.div(ops.add(held_value, added_value), quantity_decimal(total));
  const Decimal entry_commission = ops.add(position.entry_commission, commission);
  const Decimal entry_slippage = ops.add(position.entry_slippage, slippage);
  if (ops.failed()) return std::unexpected(ops.failure());
  account.cash = cash;
  position.average_price = average;
  position.quantity = total;
  position.entry_commission = entry_commission;
  position.entry_slippage = entry_slippage;
  position.legs.push_back(TradeLeg{date, price, q});
  return {};
}

EngineResult<void> close_into_account(Decimal price, Date date, Account& account, const EngineConfig& config) {
  auto closed = close_position(*account.position, price, date, config.backtest_id, config.commission, config.slippage);
  if (!closed) return std::unexpected(std::move(closed.error()));
  auto cash = checked_add(account.cash, closed->cash_change);
  if (!cash) return std::unexpected(calculation_error(cash.error()));
  account.cash = *cash;
  account.trades.push_back(std::move(closed->trade));
  account.position.reset();
  return {};
}

}  // namespace

Decimal order_price(DecimalOps& ops, Signal side, Decimal reference_close, Decimal offset_pct, OrderTypeKind kind) {
  if (kind == OrderTypeKind::Market) return reference_close;
  // A Limit buys below and sells above the close; a Stop does the opposite.
  const bool below = (kind == OrderTypeKind::Limit) == (side == Signal::Buy);
  const Decimal factor = below ? ops.sub(kOne, offset_pct) : ops.add(kOne, offset_pct);
  return ops.mul(reference_close, factor);
}

std::optional<Decimal> try_fill_order(Signal side, const DailyPrice& bar, Decimal price, OrderTypeKind kind) {
  if (kind == OrderTypeKind::Market) return bar.open;
  const bool fills_from_above = (kind == OrderTypeKind::Limit) == (side == Signal::Buy);
  if (fills_from_above) {
    if (bar.open <= price) return bar.open;
    if (bar.low <= price) return price;
  } else {
    if (bar.open >= price) return bar.open;
    if (bar.high >= price) return price;
  }
  return std::nullopt;
}

Decimal compute_commission(DecimalOps& ops, std::int64_t quantity, Decimal price, const CommissionConfig& commission) {
  return commission_on(ops, ops.mul(quantity_decimal(quantity), price), commission);
}

Decimal compute_slippage(DecimalOps& ops, std::int64_t quantity, Decimal price, const SlippageConfig& slippage) {
  return slippage_on(ops, ops.mul(quantity_decimal(quantity), price), slippage);
}

Decimal compute_entry_cost(DecimalOps& ops, std::int64_t quantity, Decimal price, const CommissionConfig& commission,
                           const SlippageConfig& slippage) {
  const Decimal traded = ops.mul(quantity_decimal(quantity), price);
  const Decimal fee = commission_on(ops, traded, commission);
  const Decimal slip = slippage_on(ops, traded, slippage);
  return ops.add(ops.add(traded, fee), slip);
}

EngineResult<std::optional<std::int64_t>> compute_order_quantity(Decimal cash, Decimal price,
                                                                 const PositionSizing& sizing,
                                                                 const CommissionConfig& commission,
                                                                 const SlippageConfig& slippage,
                                                                 std::uint32_t lot_size) {
  KELVATRO_TRY(sized, size_order(cash, price, sizing, commission, slippage, lot_size));
  return sized->quantity;
}

EngineResult<ClosedPosition> close_position(const Position& position, Decimal exit_price, Date exit_date,
                                            std::int64_t backtest_id, const CommissionConfig& commission,
                                            const SlippageConfig& slippage) {
  DecimalOps ops;
  const std::int64_t qty = position.quantity;
  const Decimal quantity = quantity_decimal(qty);
  const Decimal traded = ops.mul(quantity, exit_price);
  const Decimal exit_commission = commission_on(ops, traded, commission);
  const Decimal exit_slippage = slippage_on(ops, traded, slippage);
  const Decimal costs =
      ops.add(ops.add(ops.add(exit_commission, exit_slippage), position.entry_commission), position.entry_slippage);
  ClosedPosition closed;
  Trade& trade = closed.trade;
  if (!position.is_short) {
    trade.net_profit = ops.sub(ops.mul(ops.sub(exit_price, position.average_price), quantity), costs);
    closed.cash_change = ops.sub(ops.sub(traded, exit_commission), exit_slippage);
    trade.direction = TradeDirection::Long;
  } else {
    trade.net_profit = ops.sub(ops.mul(ops.sub(position.average_price, exit_price), quantity), costs);
    closed.cash_change = negate(ops.add(ops.add(traded, exit_commission), exit_slippage));
    trade.direction = TradeDirection::Short;
  }
  if (ops.failed()) return std::unexpected(ops.failure());
  trade.backtest_id = backtest_id;
  trade.instrument_id = position.instrument_id;
  trade.entry_date = position.entry_date;
  trade.exit_date = exit_date;
  trade.entry_price = position.average_price;
  trade.exit_price = exit_price;
  trade.quantity = qty;
  if (position.legs.size() >= 2) trade.legs_json = legs_json(position.legs);
  return closed;
}

EngineResult<void> apply_fill(Signal side, Decimal price, Date date, Account& account, const EngineConfig& config) {
  if (side == Signal::Hold) return {};
  if (!account.position) {
    if (side == Signal::Sell && !config.allow_short) return {};
    return open_position(side, price, date, account, config);
  }
  const bool is_short = account.position->is_short;
  if (!is_short && side == Signal::Buy) return add_to_long(price, date, account, config);
  if (is_short && side == Signal::Sell) return {};
  return close_into_account(price, date, account, config);
}

std::string legs_json(std::span<const TradeLeg> legs) {
  std::string out;
  JsonArrayWriter array = begin_json_array(out);
  for (const TradeLeg& leg : legs) {
    next_json_element(array);
    JsonObjectWriter object = begin_json_object(out);
    write_date_field(object, "date", leg.date);
    write_decimal_field(object, "price", leg.price);
    write_i64_field(object, "quantity", leg.quantity);
    end_json_object(object);
  }
  end_json_array(array);
  return out;
}

BacktestTrade to_backtest_trade(const Trade& trade) {
  BacktestTrade row;
  row.backtest_id = trade.backtest_id;
  row.instrument_id = trade.instrument_id;
  row.entry_date = trade.entry_date;
  row.exit_date = trade.exit_date;
  row.entry_price = trade.entry_price;
  row.exit_price = trade.exit_price;
  row.quantity = trade.quantity;
  row.net_profit = trade.net_profit;
  row.direction = trade.direction;
  row.legs_json = trade.legs_json;
  return row;
}

}  // namespace kelvatro
