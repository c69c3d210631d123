#pragma once
// Starts the write-back of a database's write-ahead log to the disk, from a thread of its own,
// without waiting for it. After a deferred commit (transaction.hpp) the log's new pages are then
// already on their way when the synced commit that follows flushes the log, and that flush waits
// only for what is left: a sale's close waits for its own pages, not for those of every line
// edit before it.
//
//   LogWriteback writeback(db_file.string() + "-wal");
//   writeback.request();  // after a deferred commit: returns at once, requests made while a
//                         // write-back runs are served by one more
//
// Made with a gathering size, a request starts a round only once the write-ahead logs have
// gathered that many bytes since the request that started the last one (log_bytes_put(),
// log_frames_vfs.hpp): each round hands the disk one more request of its own and wakes the thread,
// so the small commits of one short sale go with its close's flush, and a long sale's lines still
// set off in runs of that size, so its close waits for its own pages and at most one run more.
//
// It is a hint to the kernel (sync_file_range, SYNC_FILE_RANGE_WRITE): it changes no content and
// no promise of durability, the synced commits still flush the log themselves, and its failures
// are ignored. The log is opened read-only and never created; a log removed and made anew is
// followed. The thread starts at the first request and stops with the object. It runs as a batch
// thread (SCHED_BATCH): woken by a request, it never takes the processor from the thread that
// asked, so a commit's caller goes on with its work (the answer path to its event) first.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace dorvant::database {

class LogWriteback {
 public:
  // `gather_bytes` 0: every request starts a round.
  explicit LogWriteback(std::filesystem::path log_file, std::uint64_t gather_bytes = 0);
  ~LogWriteback();
  LogWriteback(const LogWriteback&) = delete;
  LogWriteback& operator=(const LogWriteback&) = delete;

  void request();

  // For tests: the number of write-backs run so far, waited for until it reaches `count` (false
  // when the deadline passed first); the file the last one was started on (its inode), none
  // when the log could not be opened.
  bool wait_for_rounds(std::uint64_t count, std::chrono::milliseconds deadline);
  std::optional<std::uint64_t> file_written() const;
  // The requests that started a round (the others found too little gathered).
  std::uint64_t rounds_asked() const { return rounds_asked_.load(); }
  std::uint64_t gather_bytes() const { return gather_bytes_; }

 private:
  void run();
  void write_back();

  const std::filesystem::path log_file_;
  const std::uint64_t gather_bytes_;
  static constexpr std::uint64_t kNoRoundYet = ~std::uint64_t{0};
  std::atomic<std::uint64_t> gathered_from_{kNoRoundYet};  // log_bytes_put() at the last round's request
  std::atomic<std::uint64_t> rounds_asked_{0};
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable round_done_;
  std::thread thread_;
  bool pending_ = false;
  bool waiting_ = false;
  bool stop_ = false;
  std::uint64_t rounds_ = 0;
  std::optional<std::uint64_t> file_written_;
  int fd_ = -1;  // the log, held open between rounds; only the thread touches it
};

}  // namespace dorvant::database
