#include "app/allocator_bounds.hpp"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace dorvant::app {

void bound_allocator_arenas() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (std::getenv("MALLOC_ARENA_MAX") != nullptr) return;
    if (const char* tunables = std::getenv("GLIBC_TUNABLES"); tunables && std::strstr(tunables, "arena_max")) return;
    ::mallopt(M_ARENA_MAX, kAllocatorArenas);
  });
}

}  // namespace dorvant::app
