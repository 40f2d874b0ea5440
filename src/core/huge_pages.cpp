// advise_huge_pages and its end: madvise over the aligned inside of a buffer. With the advice the kernel
// fills each 2 MiB block with one large page on its first write (when the system allows large pages on
// advice, as Debian's default does), instead of 512 faults of 4 KiB.
#include "core/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace kelvatro {

namespace {

// madvise over the whole 2 MiB blocks inside the buffer. A refusal (no large pages on this system)
// leaves the buffer as it was; there is nothing to report.
void advise_blocks(void* data, std::size_t size, int advice) {
  if (data == nullptr || size < kHugePageAdviceFloor) return;
  constexpr std::uintptr_t kBlock = std::uintptr_t{2} * 1024 * 1024;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kBlock - 1) & ~(kBlock - 1);
  const std::uintptr_t last = (begin + size) & ~(kBlock - 1);
  if (last <= first) return;
  (void)madvise(reinterpret_cast<void*>(first), last - first, advice);
}

}  // namespace

void advise_huge_pages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  advise_blocks(data, size, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

void end_huge_page_advice(void* data, std::size_t size) {
#ifdef MADV_NOHUGEPAGE
  advise_blocks(data, size, MADV_NOHUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace kelvatro
