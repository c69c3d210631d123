#include "app/allocator_bounds.hpp"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace dorvant::app {

namespace {

std::atomic<std::uint64_t> trims_made{0};

std::int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool allocator_tuned_by_environment() {
  static const bool tuned = [] {
    if (std::getenv("MALLOC_ARENA_MAX") != nullptr) return true;
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables != nullptr && std::strstr(tunables, "arena_max") != nullptr;
  }();
  return tuned;
}

std::uint64_t allocator_trims_made() { return trims_made.load(std::memory_order_relaxed); }

void bound_allocator_arenas() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (allocator_tuned_by_environment()) return;
    ::mallopt(M_ARENA_MAX, kAllocatorArenas);
  });
}

AllocatorTrim::AllocatorTrim() : enabled_(!allocator_tuned_by_environment()), last_trim_ns_(steady_ns()) {}

void AllocatorTrim::command_ended() {
  const int still_running = running_.fetch_sub(1, std::memory_order_relaxed) - 1;
  if (!enabled_) return;
  auto due = [&] {
    return trim_due(still_running,
                    std::chrono::nanoseconds(steady_ns() - last_trim_ns_.load(std::memory_order_acquire)));
  };
  if (!due()) return;
  if (trimming_.exchange(true, std::memory_order_acquire)) return;  // another thread trims right now
  // Asked again: a trim may have ended between the first look and taking the turn.
  if (due()) {
    ::malloc_trim(0);
    trims_made.fetch_add(1, std::memory_order_relaxed);
    last_trim_ns_.store(steady_ns(), std::memory_order_release);
  }
  trimming_.store(false, std::memory_order_release);
}

}  // namespace dorvant::app
