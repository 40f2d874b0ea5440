// The two pieces of state every command shares: DbState, the database connection behind one lock (with
// a second, read-only connection for the commands that only read), and BacktestRegistry, the cancel
// flags of the background runs. DbState's locks and the registry's are never held together.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "commands/write_lock.h"
#include "core/cancel_flag.h"
#include "database/sqlite.h"

namespace kelvatro {

// The connection every write goes through, opened and migrated by the setup step and never replaced,
// behind `mutex` (commands/write_lock.h): the small writes take it with lock_db, the imports with
// lock_db_for_import, so that a small write waits behind one import at most. The lock has no poisoned
// state: a holder that fails releases it on the way out (every lock here is scoped), and the next
// holder uses the connection as it finds it.
//
// `reader` is a second connection to the same file, read-only, behind a lock of its own. The journal
// is write-ahead, so a read on it sees the last committed state and never waits for a write in
// progress: a command that only reads answers while an import holds `mutex` for its whole write, and
// never sees part of that import. Each read holds one read transaction for as long as it holds the
// reader, so all its statements see the same commit even when a write commits between them. Without
// a reader (tests that build the state themselves), reads go through `connection`.
//
// `writes_lack_room` is set when a command's write failed for want of disk space and cleared when a
// later write goes through; while it is set health_check does not call the database ready.
//
// `log_fold_owed` is set by a write that held back the engine's copy of the write-ahead log into the
// file (defer_log_fold) and left the log past the size at which the engine would have copied it; the
// dispatcher folds the log once the command has replied (fold_owed_log).
//
// `integrity` is what the check of the whole file after start found (setup starts it on a thread of its
// own and a connection of its own); health_check replies it, so the page can warn before more is
// written into a damaged file.
enum class IntegrityState : int { Unchecked, Checking, Intact, Damaged };

// The bars of the last runs (commands/backtest/run_price_cache.h), behind `mutex`.
struct RunPriceCache;

// `run_prices` is declared before the connection so that it outlives it: the connection's update hook
// points into it.
struct DbState {
  WriteLock mutex;
  std::shared_ptr<RunPriceCache> run_prices;
  Connection connection;
  std::mutex reader_mutex;
  Connection reader;
  std::atomic<bool> writes_lack_room = false;
  std::atomic<bool> log_fold_owed = false;
  std::atomic<IntegrityState> integrity{IntegrityState::Unchecked};
};

// The locked connection: holds the DbState lock (`lock`) or the reader's (`reading`) for its lifetime. On
// the reader it also holds the read transaction, ended (before the lock goes) when the LockedDb does.
struct LockedDb {
  std::unique_lock<WriteLock> lock;
  std::unique_lock<std::mutex> reading;
  sqlite3* db = nullptr;
  Transaction snapshot;  // open on the reader only
};

// A small write's hold of the write connection: waits without a time limit for the writes before it and
// for the one import holding the lock or next in line, never for the imports queued behind that one.
inline LockedDb lock_db(DbState& state) {
  std::unique_lock<WriteLock> lock(state.mutex);
  return LockedDb{std::move(lock), {}, state.connection.get(), Transaction()};
}

// An import's hold of the write connection: waits for the imports before it, then lets the small writes
// waiting go first (commands/write_lock.h).
inline LockedDb lock_db_for_import(DbState& state) {
  lock_for_import(state.mutex);
  return LockedDb{std::unique_lock<WriteLock>(state.mutex, std::adopt_lock), {}, state.connection.get(), Transaction()};
}

// The connection for a command that only reads: the reader when there is one, else the write connection.
inline LockedDb lock_db_for_reading(DbState& state) {
  if (!state.reader) return lock_db(state);
  std::unique_lock<std::mutex> reading(state.reader_mutex);
  sqlite3* reader = state.reader.get();
  // A deferred transaction takes its snapshot at the first statement. Should it not begin, each
  // statement still reads committed rows on its own.
  AppResult<Transaction> began = begin_transaction(reader);
  return LockedDb{{}, std::move(reading), reader, began ? std::move(*began) : Transaction()};
}

// Folds the write-ahead log when a write left that owed, under the write lock; a fold that fails leaves
// the log for the engine's own checkpoint at the next commit. It never waits for the lock: where another
// write holds it, the fold stays owed, for that write's own end (or the engine's checkpoint) to make.
inline void fold_owed_log(DbState& state) {
  if (!state.log_fold_owed.exchange(false)) return;
  std::unique_lock<WriteLock> lock(state.mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    state.log_fold_owed = true;
    return;
  }
  (void)fold_log(state.connection.get());
}

// Running background backtests by id, from the start of a run until it ends.
struct BacktestRegistry {
  std::mutex mutex;
  std::unordered_map<std::int64_t, CancelFlag> flags;
};

}  // namespace kelvatro
