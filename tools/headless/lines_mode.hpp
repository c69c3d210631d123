#pragma once
// Lines mode: requests from an input stream, answers and events to an output, one JSON
// object per line. Requests are passed on as they are read; answers come in the order the
// core gives them.

#include <functional>
#include <istream>
#include <mutex>
#include <string>

#include "app/core_api.hpp"

namespace dorvant::headless {

// Writes whole lines to one output from any thread.
class LineWriter {
 public:
  explicit LineWriter(std::function<void(std::string_view)> write) : write_(std::move(write)) {}
  void line(std::string_view text);

 private:
  std::mutex mutex_;
  std::function<void(std::string_view)> write_;
};

// Reads requests until the end of `in`, then waits for the last answer and returns.
void run_lines(app::Core& core, std::istream& in, LineWriter& out);

}  // namespace dorvant::headless
