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

}  // namespace kelvatro
