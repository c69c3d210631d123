/*
 * Commits queued verdict writes on one background thread, so that callers need not wait for the
 * commit. The loop takes the whole waiting list at once, runs it in one transaction and then
 * reports the lists' change. One mutex guards both lists, the stop flag and the failure, and one
 * condition variable signals every change, so each waiter tests its own condition again.
 */
#include "usecases/integration/verdict_writer.hpp"

#include <exception>
#include <string>
#include <utility>

namespace dorvant::usecases {

// `thread_` is the last member declared, so the mutex, lists and flags exist before the loop
// touches them.
VerdictWriter::VerdictWriter(const database::DataStore& store) : store_(store), thread_([this] { loop(); }) {}

VerdictWriter::~VerdictWriter() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return idle(); });
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

types::Result<void> VerdictWriter::hand_over(std::vector<std::int32_t> ids, Write write) {
  {
    std::unique_lock lock(mutex_);
    // A failure ends the wait too, so it reaches the caller even when the queue is full.
    changed_.wait(lock, [this] { return failure_.has_value() || waiting_.size() < kMostWaiting; });
    if (failure_) {
      auto failure = std::move(*failure_);
      failure_.reset();
      return std::unexpected(std::move(failure));
    }
    waiting_.push_back(Handed{std::move(ids), std::move(write)});
  }
  changed_.notify_all();
  return {};
}

types::Result<void> VerdictWriter::settle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return idle(); });
  if (!failure_) return {};
  auto failure = std::move(*failure_);
  failure_.reset();
  return std::unexpected(std::move(failure));
}

std::vector<std::int32_t> VerdictWriter::rows_in_writing() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::int32_t> out;
  for (const auto* handed : {&writing_, &waiting_})
    for (const auto& write : *handed) out.insert(out.end(), write.ids.begin(), write.ids.end());
  return out;
}

void VerdictWriter::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !waiting_.empty() || stopping_; });
    // Stopping ends the thread only once nothing is waiting.
    if (waiting_.empty()) return;
    // Moved under the lock, so `rows_in_writing` finds a row in one list or the other, never in
    // neither.
    writing_ = std::move(waiting_);
    waiting_.clear();
    changed_.notify_all();  // room for the next hand-over
    lock.unlock();
    types::Result<void> written;
    try {
      // Every write taken in one transaction, committed as the sender's verdicts always are.
      written = store_.in_transaction(
          [this](SQLite::Database& tx) -> types::Result<void> {
            const database::Conn conn(tx);
            // Read without the lock: only this thread changes `writing_`.
            for (const auto& handed : writing_) DORVANT_TRY(handed.write(conn));
            return {};
          },
          database::Durability::Deferred);
    } catch (const std::exception& e) {
      // An exception leaving the thread's function would end the process, so it becomes a failure.
      written = std::unexpected(types::AppError::General(std::string("verdict write: ") + e.what()));
    }
    lock.lock();
    // Emptied under the same lock that stores the failure, so whoever sees the writer idle also
    // sees the failure.
    std::vector<Handed> done = std::move(writing_);
    writing_.clear();
    std::vector<Handed> dropped;
    if (!written) {
      failure_ = std::move(written.error());
      // Not taken after a failure: their rows stay pending, as after a kill before the commit.
      dropped = std::move(waiting_);
      waiting_.clear();
    }
    changed_.notify_all();
    // What the writes held is freed outside the lock.
    lock.unlock();
    done.clear();
    dropped.clear();
    lock.lock();
  }
}

}  // namespace dorvant::usecases
