#pragma once
// The writer of a sender loop's verdicts: a pass that delivered its last batch hands the write of
// that batch's verdicts over and returns, so the write runs on the writer's thread while the next
// pass reads its rows and waits for the receiver's answer. The rows being written are not taken
// again, and the next pass waits for the write (`settle`) before it writes anything itself or
// decides on a failure; a core killed before the write's commit leaves those rows pending under
// their event ids, to be sent again as after a kill between the request and its verdicts.
//
//   VerdictWriter verdicts;                               // one per sender loop
//   const SenderEnv env{clock, std::chrono::seconds(30), &stopping, &verdicts};
//   ... run_outbox_pass(store, env, clock.now_utc()) ...  // back to back
//   DORVANT_TRY(verdicts.settle());                       // before the loop waits or ends
//
// The store the writes go to must outlive the write in hand (settle, or destroy the writer, first).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "shared/types/app_error.hpp"

namespace dorvant::usecases {

class VerdictWriter {
 public:
  VerdictWriter();
  // Finishes the write in hand, then ends the thread.
  ~VerdictWriter();
  VerdictWriter(const VerdictWriter&) = delete;
  VerdictWriter& operator=(const VerdictWriter&) = delete;

  // Waits for the write before (its failure is given back and this one is not started), then
  // starts `write` for the rows `ids`.
  [[nodiscard]] types::Result<void> hand_over(std::vector<std::int32_t> ids,
                                              std::function<types::Result<void>()> write);
  // Waits until no write is in hand; the failure of the last one, given back once.
  [[nodiscard]] types::Result<void> settle();
  // The rows of the write in hand (none when idle).
  std::vector<std::int32_t> rows_in_writing() const;

 private:
  void loop();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::function<types::Result<void>()> write_;
  std::vector<std::int32_t> ids_;
  bool in_hand_ = false;
  bool stopping_ = false;
  std::optional<types::AppError> failure_;
  std::thread thread_;
};

}  // namespace dorvant::usecases
