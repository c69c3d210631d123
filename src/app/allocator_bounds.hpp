#pragma once
// The memory allocator's arenas, bounded once per process before the core's threads start.
//
// glibc gives a thread that allocates while another holds an arena an arena of its own, up to
// eight per core, and every arena keeps the pages its frees leave behind. With sales, product
// edits and list replies running on different executor threads at once, the process grew by
// some 6 MB a minute without a leak; with the arenas bounded it stays flat (bench/soak_bench.cpp).
//
//   app::bound_allocator_arenas();   // start_core does this
//
// A MALLOC_ARENA_MAX (or a glibc.malloc.arena_max tunable) in the environment is left as set.

namespace dorvant::app {

// Arenas the core's process uses at most.
inline constexpr int kAllocatorArenas = 2;

// Sets the bound unless the environment chose one; only the first call acts.
void bound_allocator_arenas();

}  // namespace dorvant::app
