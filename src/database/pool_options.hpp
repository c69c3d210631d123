#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace dorvant::database {

// Settings of the SQLite connection pool.
struct PoolOptions {
  std::size_t max_connections = 5;
  std::size_t min_connections = 1;
  // Wait for a free connection; also bounds the first connect.
  std::chrono::milliseconds acquire_timeout{8000};
  std::chrono::milliseconds idle_timeout{300'000};
  std::chrono::milliseconds max_lifetime{300'000};
  // Acquisitions slower than this are reported at warning level.
  std::chrono::milliseconds slow_acquire_threshold{2000};
  // SQLite waits this long on a locked database before giving up with SQLITE_BUSY.
  std::chrono::milliseconds busy_timeout{5000};
  // Prepared statements each connection keeps for reuse, by text (0: prepare every time).
  std::size_t statement_cache_capacity = 128;
  // Told of every acquisition slower than the threshold (the app logs it as a warning).
  std::function<void(std::chrono::milliseconds waited)> on_slow_acquire;
};

}  // namespace dorvant::database
