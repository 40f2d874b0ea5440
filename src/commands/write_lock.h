// The write connection's lock (DbState::mutex): one holder at a time, taken by two kinds of writer. An
// import holds it for its whole store, up to seconds; every other write (a memo, a save of the settings,
// a run's rows) holds it for milliseconds. Imports take it in arrival order among themselves, and so do
// the small writes; between the two kinds the lock keeps a small write from waiting behind more than one
// import:
//   - when an import lets go, every small write waiting then takes the lock before the next import;
//   - an import that finds no other import waiting or holding first lets the small writes waiting then go;
//   - a small write that arrives while an import waits for its turn goes after that import, so a stream of
//     small writes never holds an import back for good.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kelvatro {

// How many wait for the lock, for tests that must know a writer is queued before they let go.
struct WriteLockWaiters {
  std::uint64_t small_writes = 0;
  std::uint64_t imports = 0;
};

// The members are the lock's own, behind `mutex`. lock/try_lock/unlock make it a Lockable, so that
// std::unique_lock holds it; lock() is a small write's turn, lock_for_import an import's.
struct WriteLock {
  // Waits for a small write's turn: the small writes that came before it, and the one import holding the
  // lock or already next.
  void lock();
  // Takes the lock if nobody holds it, whoever waits; never waits. For the log fold after a write, which
  // leaves its work owed when another writer has the lock.
  bool try_lock();
  // Lets go; wakes the waiters, and after an import puts every small write waiting ahead of the next.
  void unlock();

  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool held_by_import = false;
  // Tickets: a writer takes `*_next` on arrival and the lock when its ticket is `*_now`.
  std::uint64_t small_next = 0;
  std::uint64_t small_now = 0;
  std::uint64_t import_next = 0;
  std::uint64_t import_now = 0;
  // Small writes whose ticket is below this go before the next import; those at or above it after it.
  std::uint64_t small_first = 0;
};

// Waits for an import's turn: the imports that came before it, and then the small writes that were
// waiting when it came or when the import before it let go. Released with unlock().
void lock_for_import(WriteLock& lock);

// The writers waiting for the lock now (not the holder).
WriteLockWaiters write_lock_waiters(WriteLock& lock);

}  // namespace kelvatro
