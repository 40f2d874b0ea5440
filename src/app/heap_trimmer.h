// The heap of both executables: the allocator's settings and the heap trimmer, which hands what a burst
// of work freed back to the system once the process is quiet.
#pragma once

#include <cstddef>

namespace kelvatro {

// Keeps the heap from handing run-sized buffers (a few hundred KiB each for a 20-year series) back to
// the system after every run, so the next run does not pay for fresh pages again, and keeps all threads
// on one heap, so the heap trimmer's hand-back reaches everything freed. Called once at the start of
// both executables.
void tune_memory_allocator();

// The thread, started by tune_memory_allocator, that hands freed heap back to the system once the work
// that freed it is over (a second without a change, checked twice a second), so the process returns
// to about its idle size.
void start_heap_trimmer();

// What the heap trimmer remembers between its checks: the heap's free amount one and two checks ago,
// and just after its last hand-back.
struct HeapTrimState {
  std::size_t free_one_check_ago = 0;
  std::size_t free_two_checks_ago = 0;
  std::size_t free_after_trim = 0;
};

// One check of the trimmer with the heap's free amount now: true when the free pages are to go back,
// that is more than `least_free` is free, the amount is the same as at the two checks before (nothing
// has allocated or freed since) and it differs from the amount just after the last hand-back (a trim
// keeps the chunks free, only their pages go, so the same amount means nothing is left to hand back).
// Records `free_bytes` for the next check.
bool heap_trim_due(HeapTrimState& state, std::size_t free_bytes, std::size_t least_free);

}  // namespace kelvatro
