// The bar loop of a run: per bar the cancel check, protective exits, the resting order, the new order
// from the previous bar's signal and the bar's equity, in that order; then the end-of-run close and the
// metrics step.
#include "engine/signals.h"

#include <algorithm>
#include <utility>

#include "core/try.h"
#include "engine/decimal_ops.h"
#include "engine/fills.h"
#include "engine/generators.h"

namespace kelvatro {
namespace {

const Decimal kOne = Decimal::from_i64(1);

// The factors 1 - pct and 1 + pct of one protective percentage, computed once per run. An overflow is kept
// rather than raised, because it only counts on a bar where an open position needs the level.
struct LevelFactors {
  bool present = false;
  std::expected<Decimal, DecimalError> below = Decimal{};
  std::expected<Decimal, DecimalError> above = Decimal{};
};

LevelFactors level_factors(const std::optional<Decimal>& pct) {
  if (!pct) return {};
  return {true, checked_sub(kOne, *pct), checked_add(kOne, *pct)};
}

// A protective level of the open position, computed on the first bar that tests it and kept until a fill
// changes the position.
struct CachedLevel {
  bool valid = false;
  Decimal value;
};

enum class ExitKind { None, StopLoss, TakeProfit };

struct ProtectiveExit {
  bool triggered = false;
  Decimal price;
};

// A long exits at the open when it gapped through the level, else at the level when the bar reached it;
// a short mirrors that. `below` says which side of the market the level lies on.
ProtectiveExit test_level(const DailyPrice& bar, Decimal level, bool below) {
  if (below) {
    if (bar.open <= level) return {true, bar.open};
    if (bar.low <= level) return {true, level};
  } else {
    if (bar.open >= level) return {true, bar.open};
    if (bar.high >= level) return {true, level};
  }
  return {};
}

struct LoopState {
  const EngineConfig& config;
  LevelFactors stop_loss;
  LevelFactors take_profit;
  CachedLevel stop_level;
  CachedLevel target_level;
  Account account;
};

// The level of one percentage for the open position: a long's stop and a short's target lie below the
// average price, the others above it.
EngineResult<Decimal> level_of(const Position& position, const LevelFactors& factors, CachedLevel& cache, bool below) {
  if (cache.valid) return cache.value;
  const auto& factor = below ? factors.below : factors.above;
  if (!factor) return std::unexpected(calculation_error(factor.error()));
  auto level = checked_mul(position.average_price, *factor);
  if (!level) return std::unexpected(calculation_error(level.error()));
  cache = {true, *level};
  return *level;
}

// Stop-loss first, then take-profit; a triggered exit closes the whole position at its price.
EngineResult<bool> run_protective_exits(LoopState& state, const DailyPrice& bar) {
  const Position& position = *state.account.position;
  const bool is_long = !position.is_short;
  ProtectiveExit exit;
  if (state.config.stop_loss_pct) {
    KELVATRO_TRY(stop, level_of(position, state.stop_loss, state.stop_level, is_long));
    exit = test_level(bar, *stop, is_long);
  }
  if (!exit.triggered && state.config.take_profit_pct) {
    KELVATRO_TRY(target, level_of(position, state.take_profit, state.target_level, !is_long));
    exit = test_level(bar, *target, !is_long);
  }
  if (!exit.triggered) return false;
  KELVATRO_TRY(closed, close_position(position, exit.price, bar.date, state.config.backtest_id, state.config.commission,
                                      state.config.slippage));
  auto cash = checked_add(state.account.cash, closed->cash_change);
  if (!cash) return std::unexpected(calculation_error(cash.error()));
  state.account.cash = *cash;
  state.account.trades.push_back(std::move(closed->trade));
  state.account.position.reset();
  return true;
}

// apply_fill, forgetting the cached levels because the average price may have moved.
EngineResult<void> fill(LoopState& state, Signal side, Decimal price, Date date) {
  state.stop_level.valid = false;
  state.target_level.valid = false;
  return apply_fill(side, price, date, state.account, state.config);
}

// The resting order's try on this bar; true when it filled (and so the new order is skipped).
EngineResult<bool> try_resting_order(LoopState& state, const DailyPrice& bar) {
  PendingOrder& order = *state.account.pending_order;
  if (auto price = try_fill_order(order.side, bar, order.price, state.config.order_type.kind)) {
    const Signal side = order.side;
    state.account.pending_order.reset();
    KELVATRO_TRY(filled, fill(state, side, *price, bar.date));
    return true;
  }
  if (order.remaining < 2) {
    state.account.pending_order.reset();
  } else {
    --order.remaining;
  }
  return false;
}

EngineResult<void> place_new_order(LoopState& state, Signal side, const DailyPrice& bar, const DailyPrice& previous) {
  const OrderType& order_type = state.config.order_type;
  if (order_type.kind == OrderTypeKind::Market) return fill(state, side, bar.open, bar.date);
  DecimalOps ops;
  const Decimal price = order_price(ops, side, previous.close, order_type.offset_pct, order_type.kind);
  if (ops.failed()) return std::unexpected(ops.failure());
  if (auto fill_price = try_fill_order(side, bar, price, order_type.kind)) {
    // Filling at once leaves an older resting order where it is.
    return fill(state, side, *fill_price, bar.date);
  }
  if (state.config.order_validity_days > 0) {
    state.account.pending_order = PendingOrder{side, price, state.config.order_validity_days};
  }
  return {};
}

// Steps 2 to 4 of bar i; `signal` is the previous bar's (Hold on bar 0).
EngineResult<void> run_bar(LoopState& state, std::span<const DailyPrice> bars, Signal signal, std::size_t i) {
  const DailyPrice& bar = bars[i];
  Account& account = state.account;
  bool exited = false;
  if (account.position) {
    KELVATRO_TRY(result, run_protective_exits(state, bar));
    exited = *result;
  }
  if (!exited) {
    bool resting_filled = false;
    if (account.pending_order) {
      KELVATRO_TRY(result, try_resting_order(state, bar));
      resting_filled = *result;
    }
    if (!resting_filled && signal != Signal::Hold) {
      KELVATRO_TRY(result, place_new_order(state, signal, bar, bars[i - 1]));
    }
  }
  return {};
}

// Cash, plus the long's value at the close, or less what buying back the short would cost. A failure is
// left in `ops`. The value comes back in registers: through an EngineResult it would be written to memory
// and read back on every bar.
Decimal equity_at(DecimalOps& ops, const Account& account, const DailyPrice& bar) {
  if (!account.position) return account.cash;
  const Decimal held = ops.mul(Decimal::from_i64(account.position->quantity), bar.close);
  return account.position->is_short ? ops.sub(account.cash, held) : ops.add(account.cash, held);
}

// The equity of a bar while a long is held and the account has not changed since the terms were set:
// cash C >= 0 at scale c, q shares, the close's 64-bit mantissa m at the scale s <= c the terms were set
// for. equity_at multiplies q by the close, which is q m at scale s exactly when q m < 2^96 (the inline
// product), and adds that to the cash, which is C + q m 10^(c - s) at scale c exactly when that sum is
// below 2^96 (the inline sum and the general one alike keep an exact sum that fits). Both hold when
// q m <= limit = (2^96 - 1 - C) / 10^(c - s), so such a bar's equity is that sum, made here with one
// multiplication; any other bar, and any other account, takes equity_at.
struct HeldEquity {
  bool set = false;      // the terms are those of the account as it is now
  bool applies = false;  // the account is such a long
  std::uint32_t close_scale = 0;
  std::uint32_t cash_scale = 0;
  std::uint64_t quantity = 0;
  unsigned __int128 cash = 0;
  unsigned __int128 power = 1;  // 10^(c - s)
  unsigned __int128 limit = 0;
};

void set_held_equity(HeldEquity& held, const Account& account, const Decimal& close) {
  using u128 = unsigned __int128;
  held = {};
  held.set = true;
  if (!account.position || account.position->is_short || account.position->quantity <= 0) return;
  const Decimal& cash = account.cash;
  if (cash.is_negative() || cash.scale() < close.scale()) return;
  const std::uint32_t digits = cash.scale() - close.scale();  // at most 28
  held.power = digits <= 19 ? u128{DecimalInline::kPow10[digits]}
                            : u128{DecimalInline::kPow10[19]} * DecimalInline::kPow10[digits - 19];
  held.limit = ((u128{1} << 96) - 1 - cash.mantissa()) / held.power;
  held.close_scale = close.scale();
  held.cash_scale = cash.scale();
  held.quantity = static_cast<std::uint64_t>(account.position->quantity);
  held.cash = cash.mantissa();
  held.applies = true;
}

// The bar's equity through `held` into `out`; false where equity_at must give it.
[[gnu::always_inline]] inline bool held_equity(HeldEquity& held, const Account& account, const DailyPrice& bar,
                                               Decimal& out) {
  if (!held.set) set_held_equity(held, account, bar.close);
  const Decimal& close = bar.close;
  if (!held.applies || close.scale() != held.close_scale || close.is_negative() || (close.mantissa() >> 64) != 0) {
    return false;
  }
  const unsigned __int128 product =
      static_cast<unsigned __int128>(held.quantity) * static_cast<std::uint64_t>(close.mantissa());
  if (product > held.limit) return false;
  out = DecimalInline::make(held.cash + product * held.power, held.cash_scale, false);
  return true;
}

// The bars from `from` on that need no step, as long as the account is flat or a long held on `held`'s
// terms: their equities written, and the index of the first bar left to the loop (a bar with a signal
// to act on, a close the terms do not take, a cancel request, or the end). The caller runs this only
// when no protective level and no resting order waits, and none can appear on a bar without a step, so
// each such bar's equity is the one the loop makes: the cash of a flat account (what equity_at gives
// it), or held_equity's sum.
std::size_t record_quiet_bars(std::span<const DailyPrice> bars, std::span<const Signal> signals, std::size_t from,
                              HeldEquity& held, Account& account, const CancelFlag& cancel) {
  const std::size_t n = bars.size();
  const std::size_t signalled = std::min(n, signals.size() + 1);  // bars past it have no signal to act on
  std::vector<Decimal>& curve = account.equity;
  std::size_t i = from;
  auto quiet = [&](std::size_t at) { return at >= signalled || signals[at - 1] == Signal::Hold; };
  if (!account.position) {
    const Decimal cash = account.cash;
    for (; i < n && quiet(i) && !cancel_requested(cancel); ++i) curve[i] = cash;
    return i;
  }
  if (!held.set || !held.applies) return i;
  for (; i < n && quiet(i) && !cancel_requested(cancel); ++i) {
    Decimal equity;
    if (!held_equity(held, account, bars[i], equity)) break;
    curve[i] = equity;
  }
  return i;
}

bool dates_strictly_increase(std::span<const DailyPrice> bars) {
  for (std::size_t i = 1; i < bars.size(); ++i) {
    if (!(bars[i - 1].date < bars[i].date)) return false;
  }
  return true;
}

}  // namespace

EngineResult<BacktestOutput> run_bar_loop(std::span<const DailyPrice> bars, std::span<const Signal> signals,
                                          const EngineConfig& config, const CancelFlag& cancel) {
  if (bars.empty()) return std::unexpected(EngineError::insufficient_data(1, 0));
  LoopState state{config, level_factors(config.stop_loss_pct), level_factors(config.take_profit_pct), {}, {}, {}};
  Account& account = state.account;
  account.cash = config.initial_cash;
  // One value per bar, written in place: a bar's equity goes to its own slot.
  account.equity.resize(bars.size());
  auto acts_on = [&](std::size_t i) { return i >= 1 && i - 1 < signals.size() && signals[i - 1] != Signal::Hold; };
  // An open position asks for the bar's steps only when it has protective levels to test.
  const bool has_exits = config.stop_loss_pct.has_value() || config.take_profit_pct.has_value();
  HeldEquity held;
  for (std::size_t i = 0; i < bars.size();) {
    if (cancel_requested(cancel)) return std::unexpected(EngineError::cancelled());
    // A bar with nothing to do only records its equity; that is most bars of most runs, and those after
    // this one go through record_quiet_bars.
    if ((account.position && has_exits) || account.pending_order || acts_on(i)) {
      KELVATRO_TRY(stepped, run_bar(state, bars, acts_on(i) ? signals[i - 1] : Signal::Hold, i));
      held.set = false;
    }
    Decimal equity;
    if (!held_equity(held, account, bars[i], equity)) {
      DecimalOps ops;
      equity = equity_at(ops, account, bars[i]);
      if (ops.failed()) return std::unexpected(ops.failure());
    }
    account.equity[i] = equity;
    ++i;
    if (!(account.position && has_exits) && !account.pending_order) {
      i = record_quiet_bars(bars, signals, i, held, account, cancel);
    }
  }

  const DailyPrice& last = bars.back();
  if (account.position) {
    KELVATRO_TRY(closed, close_position(*account.position, last.close, last.date, config.backtest_id, config.commission,
                                        config.slippage));
    auto cash = checked_add(account.cash, closed->cash_change);
    if (!cash) return std::unexpected(calculation_error(cash.error()));
    account.cash = *cash;
    account.trades.push_back(std::move(closed->trade));
    account.position.reset();
    account.equity.back() = account.cash;
  }
  account.pending_order.reset();

  return compute_metrics(std::move(account.equity), std::move(account.trades), config.initial_cash, bars.front().date,
                         last.date, config.backtest_id);
}

EngineResult<BacktestOutput> run_backtest_engine(std::span<const DailyPrice> bars, const EngineConfig& config,
                                                 const CancelFlag& cancel) {
  if (!dates_strictly_increase(bars)) return std::unexpected(EngineError::unsorted_prices());
  if (bars.empty()) return std::unexpected(EngineError::insufficient_data(1, 0));
  KELVATRO_TRY(signals, combine_signals(bars, config.strategy_composition, config.fast_paths));
  return run_bar_loop(bars, *signals, config, cancel);
}

}  // namespace kelvatro
