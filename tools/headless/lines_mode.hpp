#pragma once
// Lines mode: requests from an input stream, answers and events to an output, one JSON
// object per line. Each request is run as soon as it is read, on the thread that read it
// (`Core::invoke_here`); when it has not ended within a moment, another thread reads on, so a
// slow request never holds up the next ones for longer. Answers come in the order the core
// gives them.

#include <chrono>
#include <functional>
#include <istream>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "app/core_api.hpp"

namespace dorvant::headless {

// Writes whole lines to one output from any thread. A line is given as one text or as pieces
// written one after the other (a long answer is not copied to join them); the writer adds the
// line feed.
class LineWriter {
 public:
  using Pieces = std::span<const std::string_view>;
  explicit LineWriter(std::function<void(std::string_view)> write) : write_(std::move(write)) {}
  explicit LineWriter(std::function<void(Pieces)> write_pieces) : write_pieces_(std::move(write_pieces)) {}
  void line(std::string_view text) { line(Pieces(&text, 1)); }
  void line(Pieces pieces);

 private:
  std::mutex mutex_;
  std::function<void(std::string_view)> write_;
  std::function<void(Pieces)> write_pieces_;
};

// How long a request runs before another thread reads on (`patience`), how long with no request
// before the threads that watch for that sleep until the next one (`quiet`), and how long the end
// of input waits for the answers before it stops the core (`stop_wait`).
struct LinesTiming {
  std::chrono::milliseconds patience{2};
  std::chrono::milliseconds quiet{200};
  std::chrono::milliseconds stop_wait{3000};
};

// Reads requests until the end of `in`, then waits for the last answer and returns. With calls
// still unanswered `stop_wait` after the end, it logs how many and stops the core (Core::shutdown:
// the calls queued for a peer are answered that it does not answer, and logged by command; those
// under way end at their peer's time-out); their answers are still written before it returns.
void run_lines(app::Core& core, std::istream& in, LineWriter& out, LinesTiming timing = {});

}  // namespace dorvant::headless
