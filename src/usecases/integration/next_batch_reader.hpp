#pragma once
// The reader of a sender loop's next batch: while a full batch is on its way to the receiver, the
// rows after it are read, their events built and their request written on the reader's thread,
// so the pass that follows sends at once instead of reading and writing first. The read passes over the rows on their
// way and those whose verdicts are being written, as a pass does.
//
//   NextBatchReader ahead;                                // one per sender loop, beside its writer
//   const SenderEnv env{clock, std::chrono::seconds(30), &stopping, &verdicts, &ahead};
//   ... run_outbox_pass(store, env, clock.now_utc()) ...  // back to back
//   ahead.drop();                                         // before the loop does anything else
//
// A read is taken only by the pass right after the one that started it; a pass that ends in any
// other way than Delivered drops it, and so does the loop before it cleans up, reconciles or
// waits, so no batch older than one request goes out. A pass that logged in anew keeps it but
// drops the settings it was read under (they hold the old token) and the client made with them.
// What a read wrote (an event id drawn for a row, an id bound to a document's content) holds
// whether or not its batch is sent. A read that failed or found nothing is not used: the pass
// reads again itself.
//
// The store a read uses must outlive it (drop, or destroy the reader, first).

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "shared/types/app_error.hpp"
#include "usecases/integration/sender.hpp"

namespace dorvant::usecases {

class NextBatchReader {
 public:
  using Batch = types::Result<PassEvents>;

  NextBatchReader();
  // Finishes the read in hand, then ends the thread.
  ~NextBatchReader();
  NextBatchReader(const NextBatchReader&) = delete;
  NextBatchReader& operator=(const NextBatchReader&) = delete;

  // Drops whatever was read or is being read (waiting for it), then starts `read`.
  void start(std::function<Batch()> read);
  // The events of the read started last, once it is done; none when nothing was started since
  // the last take or drop. A read that failed or found nothing gives none.
  std::optional<PassEvents> take();
  // Waits for the read in hand and forgets it.
  void drop();
  // Waits for the read in hand and forgets the settings it was read under and the client made
  // with them, keeping its events and their request: a pass that drew a new token leaves the
  // batch to the next pass, which reads the settings (the token, whether it may still send) anew.
  void drop_settings();

 private:
  void loop();
  std::optional<Batch> wait_for_result(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<Batch()> read_;
  bool started_ = false;  // a read was handed over and not yet taken or dropped
  bool running_ = false;  // the thread has it
  std::optional<Batch> result_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace dorvant::usecases
