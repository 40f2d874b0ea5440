// The write connection's lock: the turns of the small writes and of the imports (write_lock.h).
#include "commands/write_lock.h"

namespace kelvatro {

namespace {

// Caller holds the lock's mutex.
bool import_waiting(const WriteLock& lock) { return lock.import_now < lock.import_next; }

}  // namespace

void WriteLock::lock() {
  std::unique_lock guard(mutex);
  const std::uint64_t ticket = small_next++;
  // A small write at or past small_first came after the waiting import's turn was fixed: it goes after it.
  changed.wait(guard,
               [&] { return !held && small_now == ticket && !(import_waiting(*this) && ticket >= small_first); });
  held = true;
  held_by_import = false;
  ++small_now;
}

bool WriteLock::try_lock() {
  std::lock_guard guard(mutex);
  if (held) return false;
  held = true;
  held_by_import = false;
  return true;
}

void WriteLock::unlock() {
  {
    std::lock_guard guard(mutex);
    if (held_by_import) small_first = small_next;
    held = false;
    held_by_import = false;
  }
  changed.notify_all();
}

void lock_for_import(WriteLock& lock) {
  std::unique_lock guard(lock.mutex);
  // With an import ahead, its letting go fixes which small writes go first; alone, this one does now.
  if (!import_waiting(lock) && !lock.held_by_import) lock.small_first = lock.small_next;
  const std::uint64_t ticket = lock.import_next++;
  lock.changed.wait(guard,
                    [&] { return !lock.held && lock.import_now == ticket && lock.small_now >= lock.small_first; });
  lock.held = true;
  lock.held_by_import = true;
  ++lock.import_now;
  // The small writes past small_first that waited for this import's turn wait now for it to let go.
}

WriteLockWaiters write_lock_waiters(WriteLock& lock) {
  std::lock_guard guard(lock.mutex);
  return {lock.small_next - lock.small_now, lock.import_next - lock.import_now};
}

}  // namespace kelvatro
