// advise_huge_pages: madvise(MADV_HUGEPAGE) over the aligned inside of a buffer. The kernel then fills
// each 2 MiB block of it with one large page on its first write (when the system allows large pages
// on advice, as Debian's default does), instead of 512 faults of 4 KiB.
#include "core/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace kelvatro {

void advise_huge_pages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  if (data == nullptr || size < kHugePageAdviceFloor) return;
  constexpr std::uintptr_t kBlock = std::uintptr_t{2} * 1024 * 1024;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kBlock - 1) & ~(kBlock - 1);
  const std::uintptr_t last = (begin + size) & ~(kBlock - 1);
  if (last <= first) return;
  // A refusal (no large pages on this system) leaves the buffer as it was; there is nothing to report.
  (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace kelvatro
