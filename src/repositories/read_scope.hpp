#pragma once
// Shared knobs of the repositories' readers.

#include <cstddef>

namespace dorvant::repositories {

// Which rows a list reads: the live ones, or every row with the soft-deleted ones.
enum class Liveness { LiveOnly, Any };

// Ids per IN list: far below SQLite's limit of bound values, and short enough to plan well.
inline constexpr std::size_t kIdChunk = 500;

}  // namespace dorvant::repositories
