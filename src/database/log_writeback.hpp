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
// It is a hint to the kernel (sync_file_range, SYNC_FILE_RANGE_WRITE): it changes no content and
// no promise of durability, the synced commits still flush the log themselves, and its failures
// are ignored. The log is opened read-only and never created; a log removed and made anew is
// followed. The thread starts at the first request and stops with the object. It runs as a batch
// thread (SCHED_BATCH): woken by a request, it never takes the processor from the thread that
// asked, so a commit's caller goes on with its work (the answer path to its event) first.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace dorvant::database {

class LogWriteback {
 public:
  explicit LogWriteback(std::filesystem::path log_file);
  ~LogWriteback();
  LogWriteback(const LogWriteback&) = delete;
  LogWriteback& operator=(const LogWriteback&) = delete;

  void request();

  // For tests: the number of write-backs run so far, waited for until it reaches `count` (false
  // when the deadline passed first); the file the last one was started on (its inode), none
  // when the log could not be opened.
  bool wait_for_rounds(std::uint64_t count, std::chrono::milliseconds deadline);
  std::optional<std::uint64_t> file_written() const;

 private:
  void run();
  void write_back();

  const std::filesystem::path log_file_;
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
