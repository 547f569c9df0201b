/*
 * Applies the fixed malloc settings and trims free pages through glibc's mallopt and malloc_trim.
 */
#include "base/malloc_tuning.hpp"

#include <malloc.h>

namespace vantel {

void tune_malloc() {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMallocMapThreshold));
    mallopt(M_ARENA_MAX, kMallocArenas);
}

void give_back_free_memory() { malloc_trim(0); }

}  // namespace vantel
