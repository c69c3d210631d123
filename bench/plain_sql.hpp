#pragma once
// The plain SQLite side of a bench: a statement stepped through every row with every column read,
// as the cheapest reader of the same rows would.

#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

#include <cstddef>

namespace dorvant::bench {

// Steps a statement through every row, reading every column; the number of rows. The statement
// is reset with its bindings cleared.
inline std::size_t drain(SQLite::Statement& st) {
  std::size_t n = 0;
  while (st.executeStep()) {
    for (int c = 0; c < st.getColumnCount(); ++c) benchmark::DoNotOptimize(st.getColumn(c).getText());
    ++n;
  }
  st.reset();
  st.clearBindings();
  return n;
}

}  // namespace dorvant::bench
