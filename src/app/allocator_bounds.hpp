#pragma once
// The memory allocator's arenas, bounded once per process before the core's threads start, and
// the pages a burst of commands leaves free, handed back once the burst is over.
//
// glibc gives a thread that allocates while another holds an arena an arena of its own, up to
// eight per core, and every arena keeps the pages its frees leave behind. With sales, product
// edits and list replies running on different executor threads at once, the process grew by
// some 6 MB a minute without a leak; with the arenas bounded it grows far slower. Even two
// arenas keep the free pages between the blocks that stay (a cached statement, a session's
// record after a long reply's text), and only the heap's top goes back to the system by itself:
// so once no command runs any more, at most every kTrimAtMostEvery, the core gives every whole
// free page back (malloc_trim), and under a load that never pauses, every kTrimAtLeastEvery.
// bench/soak_bench.cpp reads the resident memory under a mixed day with both, with the bound
// alone and with neither.
//
//   app::bound_allocator_arenas();   // start_core does this
//   AllocatorTrim trim;              // the core's: around each command, on its executor or a host's thread
//   trim.command_started(); ...run and reply...; trim.command_ended();
//
// A MALLOC_ARENA_MAX (or a glibc.malloc.arena_max tunable) in the environment is left as set,
// and then the core trims nothing either: whoever tunes the allocator keeps its own behaviour.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace dorvant::app {

// Arenas the core's process uses at most.
inline constexpr int kAllocatorArenas = 2;

// Sets the bound unless the environment chose one; only the first call acts.
void bound_allocator_arenas();

// Whether the environment chose the arenas itself (MALLOC_ARENA_MAX, or GLIBC_TUNABLES naming
// arena_max); read once.
bool allocator_tuned_by_environment();

inline constexpr std::chrono::seconds kTrimAtMostEvery{2};
inline constexpr std::chrono::seconds kTrimAtLeastEvery{30};

// Whether a command that ends now trims: some command ended since the last trim (this one does),
// and either none runs any more and kTrimAtMostEvery has passed, or kTrimAtLeastEvery has.
constexpr bool trim_due(int still_running, std::chrono::steady_clock::duration since_last_trim) {
  return since_last_trim >= (still_running == 0 ? kTrimAtMostEvery : kTrimAtLeastEvery);
}

// Counts the commands running (on the executor, or on a host's thread by invoke_here) and trims
// after a burst (see above). Safe from any thread; one trim runs at a time, on the thread whose
// command ended, after its reply.
// The trims this process has made so far, by every AllocatorTrim.
std::uint64_t allocator_trims_made();

class AllocatorTrim {
 public:
  AllocatorTrim();
  void command_started() { running_.fetch_add(1, std::memory_order_relaxed); }
  void command_ended();

 private:
  bool enabled_;
  std::atomic<int> running_{0};
  std::atomic<std::int64_t> last_trim_ns_;
  std::atomic<bool> trimming_{false};
};

}  // namespace dorvant::app
