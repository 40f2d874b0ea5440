// Every benchmark of this binary runs under the allocator setting the application applies at start, so
// that its figures are the application's. Most of the engine does not depend on it (its simple-average
// run allocates little besides its output), but the indicator series of the other strategies still come
// and go in blocks of a size the setting decides about.
#include "app/heap_trimmer.h"

namespace {

[[maybe_unused]] const bool kApplicationAllocator = (kelvatro::tune_memory_allocator(), true);

}  // namespace
