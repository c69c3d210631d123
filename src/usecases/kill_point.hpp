#pragma once
// Named points of the use cases where a test run ends the process at once, as SIGKILL or a power
// cut would, to prove that what was written up to there is enough to carry on from after a
// restart. DORVANT_TEST_KILL_AT=<name> in the environment ends the process the first time the
// point of that name is passed; without it (always, outside those tests) a point does nothing.
//
//   kill_point("sale armed");   // the sale and its arming committed, its preset not yet sent

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>

namespace dorvant::usecases {

inline void kill_point(std::string_view name) {
  static const char* const wanted = std::getenv("DORVANT_TEST_KILL_AT");
  if (wanted == nullptr || name != wanted) return;
  ::raise(SIGKILL);
}

// A named point where a test holds the thread that passes it, as a processor starved of time would
// while the other threads run on: with DORVANT_TEST_STALL_AT=<name> and DORVANT_TEST_STALL_FILE=<path>,
// the first thread to pass the point creates <path>.reached and waits until <path> exists (a
// minute at most, so a test that never lets go cannot hold the process for ever). Without them
// (always, outside those tests) a point does nothing.
//
//   stall_point("pour adopting");   // the adopted pour's order not yet made nor linked
inline void stall_point(std::string_view name) {
  static const char* const wanted = std::getenv("DORVANT_TEST_STALL_AT");
  static const char* const file = std::getenv("DORVANT_TEST_STALL_FILE");
  if (wanted == nullptr || file == nullptr || name != wanted) return;
  static std::atomic<bool> passed{false};  // only the first thread to come stalls
  if (passed.exchange(true)) return;
  const std::string release(file);
  if (const int fd = ::open((release + ".reached").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
  const timespec step{0, 5'000'000};
  for (int i = 0; i < 12'000 && ::access(release.c_str(), F_OK) != 0; ++i) ::nanosleep(&step, nullptr);
}

}  // namespace dorvant::usecases
