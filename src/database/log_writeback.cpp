#include "database/log_writeback.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "database/log_frames_vfs.hpp"

namespace dorvant::database {

LogWriteback::LogWriteback(std::filesystem::path log_file, std::uint64_t gather_bytes)
    : log_file_(std::move(log_file)), gather_bytes_(gather_bytes) {}

LogWriteback::~LogWriteback() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

void LogWriteback::request() {
  if (gather_bytes_ > 0) {
    // Read without a lock: two requests that pass at once start one round more, no harm. The
    // first request starts one whatever was gathered.
    const auto put = log_bytes_put();
    const auto from = gathered_from_.load(std::memory_order_relaxed);
    if (from != kNoRoundYet && put - from < gather_bytes_) return;
    gathered_from_.store(put, std::memory_order_relaxed);
  }
  rounds_asked_.fetch_add(1);
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    pending_ = true;
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { run(); });
      } catch (const std::system_error&) {
        pending_ = false;  // no thread: the synced commit writes the log back itself, as always
      }
      return;
    }
    wake = waiting_;  // a thread at work sees the request when it looks again
  }
  if (wake) wake_.notify_one();
}

void LogWriteback::run() {
  // A batch thread: woken, it never takes the processor from the thread that asked, which goes
  // on with its work (an answer's event after a commit of its figures) while the write-back
  // waits for a processor of its own.
  sched_param batch{};
  (void)pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
  std::unique_lock lock(mutex_);
  for (;;) {
    waiting_ = true;
    wake_.wait(lock, [this] { return pending_ || stop_; });
    waiting_ = false;
    if (stop_) return;
    pending_ = false;
    lock.unlock();
    write_back();
    lock.lock();
    ++rounds_;
    round_done_.notify_all();
  }
}

void LogWriteback::write_back() {
  struct stat held {};
  // A log removed since the last round (the last connection closed) is let go of, and the one
  // made anew in its place is opened.
  if (fd_ >= 0 && (::fstat(fd_, &held) != 0 || held.st_nlink == 0)) {
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) {
    fd_ = ::open(log_file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0 || ::fstat(fd_, &held) != 0) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
      std::lock_guard lock(mutex_);
      file_written_.reset();
      return;
    }
  }
  (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  std::lock_guard lock(mutex_);
  file_written_ = static_cast<std::uint64_t>(held.st_ino);
}

bool LogWriteback::wait_for_rounds(std::uint64_t count, std::chrono::milliseconds deadline) {
  std::unique_lock lock(mutex_);
  return round_done_.wait_for(lock, deadline, [&] { return rounds_ >= count; });
}

std::optional<std::uint64_t> LogWriteback::file_written() const {
  std::lock_guard lock(mutex_);
  return file_written_;
}

}  // namespace dorvant::database
