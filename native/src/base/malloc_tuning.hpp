// How the program's malloc holds memory over a long life of runs: set once at
// the start of each executable before it starts any thread, and given back
// once each run has ended.
#pragma once

#include <cstddef>

namespace vantel {

// Blocks at least this big are mapped on their own and given back when freed.
inline constexpr std::size_t kMallocMapThreshold = 128 * 1024;
// At most this many malloc arenas.
inline constexpr int kMallocArenas = 2;

// Each run sends the whole conversation both ways, so its largest buffers
// grow a little with every run. With malloc's own rule a freed mapped block
// raises the size from which blocks are mapped, after which each run's
// buffers are carved from the heap above the last run's and what they leave
// is never given back; a fixed threshold maps them, and returns them, every
// time. Each run's threads would also each take an arena of their own (up to
// eight a core), every one keeping its own free memory; two are plenty for
// threads that mostly wait on pipes.
void tune_malloc();

// Hands the pages that malloc keeps free, in any arena and between blocks
// still in use, back to the system (malloc_trim). A run's threads and its
// conversation's buffers leave free pages among the blocks that outlive it
// (the store's page cache above all), which malloc never returns by itself;
// a run's end is a quiet moment to return them, on the run's own thread.
void give_back_free_memory();

}  // namespace vantel
