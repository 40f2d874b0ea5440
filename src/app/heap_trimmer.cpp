// The allocator's settings for the whole process and the thread that hands freed heap back to the
// system once a burst of work is over.
#include "app/heap_trimmer.h"

#include <malloc.h>

#include <chrono>
#include <thread>

namespace kelvatro {

void tune_memory_allocator() {
  // Buffers below 64 MiB come from the heap instead of their own mappings, and up to 128 MiB of freed
  // heap is kept for reuse. A backtest's indicator series and curves are far below both.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
  // One arena for every thread. With an arena per thread, each of the hosts' many request threads kept
  // the heap of the last large body it read (tens of megabytes each, out of reach of malloc_trim); with
  // one, the heap trimmer's hand-back reaches it all. Small allocations still come from each
  // thread's own cache without a lock.
  mallopt(M_ARENA_MAX, 1);
  start_heap_trimmer();
}

void start_heap_trimmer() {
  // The heap keeps what a burst of work freed (queued runs, many imports, a large page body) for reuse;
  // after the burst it is handed back. Twice a second the free amount is looked at, and once it has
  // not moved for a whole second the free pages go back to the system (heap_trim_due): no call is under
  // way that would fault them in again, back-to-back imports (a few hundred milliseconds apart) reuse
  // one another's pages instead of zeroing fresh ones, and at most a second and a half after the last
  // call the process is at about its idle size. A trim takes the heap's lock for a few milliseconds at
  // most, and only while nothing allocates.
  static constexpr std::size_t kTrimFreeBytes = std::size_t{16} * 1024 * 1024;
  static constexpr auto kCheckEvery = std::chrono::milliseconds(500);
  std::thread([] {
    HeapTrimState state;
    while (true) {
      std::this_thread::sleep_for(kCheckEvery);
      if (heap_trim_due(state, mallinfo2().fordblks, kTrimFreeBytes)) {
        malloc_trim(0);
        const std::size_t left = mallinfo2().fordblks;
        state = HeapTrimState{left, left, left};
      }
    }
  }).detach();
}

bool heap_trim_due(HeapTrimState& state, std::size_t free_bytes, std::size_t least_free) {
  const bool quiet = free_bytes == state.free_one_check_ago && free_bytes == state.free_two_checks_ago;
  state.free_two_checks_ago = state.free_one_check_ago;
  state.free_one_check_ago = free_bytes;
  return quiet && free_bytes > least_free && free_bytes != state.free_after_trim;
}

}  // namespace kelvatro
