// CancelFlag: the one value a background run shares with the rest of the program. The run registry keeps
// it per running backtest, cancel_backtest sets it, and the engine reads it once at the start of every
// bar. A plain shared atomic boolean, false when made; no lock is ever taken around it.
#pragma once

#include <atomic>
#include <memory>

namespace kelvatro {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

inline CancelFlag make_cancel_flag() { return std::make_shared<std::atomic<bool>>(false); }

// Relaxed order is enough: the flag carries no data, and a set that lands mid-bar is honoured at the next.
inline void request_cancel(const CancelFlag& flag) {
  if (flag) flag->store(true, std::memory_order_relaxed);
}

// A null flag is one that nothing can set.
inline bool cancel_requested(const CancelFlag& flag) { return flag && flag->load(std::memory_order_relaxed); }

}  // namespace kelvatro
