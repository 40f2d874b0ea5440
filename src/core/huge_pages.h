// Large buffers backed by the processor's large (2 MiB) pages. A request body of tens of megabytes is
// written once, front to back, into memory the process has just been given; with 4 KiB pages every
// page is a separate fault, and on a virtual machine those faults cost more than the parse of the
// text itself. Advice only: where large pages are unavailable, nothing changes.
#pragma once

#include <cstddef>

namespace kelvatro {

// Buffers smaller than this are left alone: they span too few large pages to matter.
inline constexpr std::size_t kHugePageAdviceFloor = std::size_t{4} * 1024 * 1024;

// Asks for large pages under the whole 2 MiB blocks inside [data, data + size), before any of it is
// written. Contents already there are kept. Does nothing below kHugePageAdviceFloor.
void advise_huge_pages(void* data, std::size_t size);

// Ends that advice once the buffer is written: the large pages it has keep serving it, but the range
// gets no new ones. Its memory, freed and handed back, is later reused for small allocations, which
// must not each bring in (or be gathered by the kernel into) a 2 MiB page. Same floor as above.
void end_huge_page_advice(void* data, std::size_t size);

}  // namespace kelvatro
