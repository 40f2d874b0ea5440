// The two pieces of state every command shares: DbState, the one database connection behind one lock,
// and BacktestRegistry, the cancel flags of the background runs. The two locks are never held together.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/cancel_flag.h"
#include "database/sqlite.h"

namespace kelvatro {

// One connection, opened and migrated by the setup step and never replaced. A std::mutex has no poisoned
// state: a holder that fails releases the lock on the way out (every lock here is scoped), and the next
// holder uses the connection as it finds it.
struct DbState {
  std::mutex mutex;
  Connection connection;
};

// The locked connection: holds the DbState lock for its lifetime.
struct LockedDb {
  std::unique_lock<std::mutex> lock;
  sqlite3* db = nullptr;
};

// Waits for the lock without a time limit.
inline LockedDb lock_db(DbState& state) {
  std::unique_lock<std::mutex> lock(state.mutex);
  return LockedDb{std::move(lock), state.connection.get()};
}

// Running background backtests by id, from the start of a run until it ends.
struct BacktestRegistry {
  std::mutex mutex;
  std::unordered_map<std::int64_t, CancelFlag> flags;
};

}  // namespace kelvatro
