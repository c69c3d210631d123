#pragma once
// The writer of a sender loop's verdicts: a pass that delivered its last batch hands the write of
// that batch's verdicts over and returns, so the write runs on the writer's thread while the next
// pass reads its rows and waits for the receiver's answer. The rows being written are not taken
// again, and the next pass waits for the write (`settle`) before it writes anything itself or
// decides on a failure; a core killed before the write's commit leaves those rows pending under
// their event ids, to be sent again as after a kill between the request and its verdicts.
//
//   VerdictWriter verdicts(store);                        // one per sender loop and store
//   const SenderEnv env{clock, std::chrono::seconds(30), &stopping, &verdicts};
//   ... run_outbox_pass(store, env, clock.now_utc()) ...  // back to back
//   DORVANT_TRY(verdicts.settle());                       // before the loop waits or ends
//
// Writes handed over while the writer is busy wait for it, four at most, and are then written in
// one transaction: a writer that fell behind catches up by sharing a commit among batches, and a
// pass waits for it only when four batches are waiting already (a core killed then leaves them
// all pending, sent again and answered "duplicate"). The store must outlive the writer.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "database/data_store.hpp"
#include "database/statement_exec.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::usecases {

class VerdictWriter {
 public:
  // One batch's write inside the writer's transaction, which holds the store's write lock while
  // it runs: it waits on nothing but the database.
  using Write = std::function<types::Result<void>(const database::Conn&)>;
  // Writes handed over and not yet taken by the writer, at most.
  static constexpr std::size_t kMostWaiting = 4;

  explicit VerdictWriter(const database::DataStore& store);
  // Finishes every write handed over, then ends the thread.
  ~VerdictWriter();
  VerdictWriter(const VerdictWriter&) = delete;
  VerdictWriter& operator=(const VerdictWriter&) = delete;

  // Gives back a failure not yet given back (and this write is not taken), else waits while
  // `kMostWaiting` writes wait and queues `write` for the rows `ids`.
  [[nodiscard]] types::Result<void> hand_over(std::vector<std::int32_t> ids, Write write);
  // Waits until every write handed over is done; the failure of one, given back once. A write
  // fails with the transaction it was written in: the writes waiting then are not taken and
  // their rows stay as they are.
  [[nodiscard]] types::Result<void> settle();
  // The rows of the writes handed over and not done (none when idle).
  std::vector<std::int32_t> rows_in_writing() const;

 private:
  struct Handed {
    std::vector<std::int32_t> ids;
    Write write;
  };
  void loop();
  bool idle() const { return waiting_.empty() && writing_.empty(); }

  const database::DataStore& store_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Handed> waiting_;  // handed over, not yet taken
  std::vector<Handed> writing_;  // taken, in the writer's transaction
  bool stopping_ = false;
  std::optional<types::AppError> failure_;
  std::thread thread_;
};

}  // namespace dorvant::usecases
