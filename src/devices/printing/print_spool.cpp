#include "devices/printing/print_spool.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "devices/printing/print_backend.hpp"
#include "devices/printing/print_helpers.hpp"
#include "shared/types/ids.hpp"

namespace dorvant::printing {

template <class T>
using Result = types::Result<T>;

namespace {

using types::AppError;

std::string errno_text() { return std::strerror(errno); }

// Print work queue served by a fixed set of detached threads. The threads hold the queue
// alive, so a worker stuck in a printer call never blocks the program's exit.
class PrintWorkers {
 public:
  static PrintWorkers& instance() {
    static PrintWorkers* workers = new PrintWorkers(kThreads);  // lives as long as the threads
    return *workers;
  }

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(state_->mutex);
      state_->tasks.push_back(std::move(task));
    }
    state_->ready.notify_one();
  }

 private:
  static constexpr int kThreads = 2;

  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> tasks;
  };

  explicit PrintWorkers(int threads) : state_(std::make_shared<State>()) {
    for (int i = 0; i < threads; ++i) {
      std::thread([state = state_] {
        for (;;) {
          std::function<void()> task;
          {
            std::unique_lock lock(state->mutex);
            state->ready.wait(lock, [&] { return !state->tasks.empty(); });
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
          }
          task();
        }
      }).detach();
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace

Result<std::filesystem::path> print_spool_dir() {
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  const auto dir = base / fmt::format("dorvant-print-{}", ::getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(AppError::General(fmt::format("Failed to create print folder: {}", errno_text())));
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0077) != 0) {
    return std::unexpected(AppError::General(fmt::format("Unsafe print folder: {}", dir.string())));
  }
  return dir;
}

Result<std::filesystem::path> write_spool_file(const std::filesystem::path& dir, std::string_view stem,
                                               std::string_view bytes) {
  const auto path = dir / fmt::format("{}_{}.bin", stem, types::uuid_v4());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(AppError::General(fmt::format("Failed to write print file: {}", errno_text())));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string reason = n < 0 ? errno_text() : "short write";
      ::close(fd);
      ::unlink(path.c_str());
      return std::unexpected(AppError::General(fmt::format("Failed to write print file: {}", reason)));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    const std::string reason = errno_text();
    ::unlink(path.c_str());
    return std::unexpected(AppError::General(fmt::format("Failed to write print file: {}", reason)));
  }
  return path;
}

std::string escpos_text_job(std::string_view receipt_text) {
  std::string job("\x1B\x40\x1B\x74\x11", 5);
  job.reserve(job.size() + receipt_text.size() + 16);
  std::size_t start = 0;
  for (;;) {
    const auto lf = receipt_text.find('\n', start);
    auto line = receipt_text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    job += encode_cp866(line);
    job += '\n';
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return job;
}

Result<void> send_print_jobs(PrintBackend& backend, std::string_view printer, const std::vector<PrintJob>& jobs,
                             const std::filesystem::path& spool_dir) {
  for (const auto& job : jobs) {
    auto file = write_spool_file(spool_dir, "job", job.bytes);
    Result<void> sent =
        file ? backend.print_raw_file(printer, job.label, *file) : Result<void>(std::unexpected(file.error()));
    if (file) {
      std::error_code ignored;
      std::filesystem::remove(*file, ignored);
    }
    if (!sent && job.required) return sent;
  }
  return {};
}

Result<void> run_print_work(std::function<Result<void>()> work, std::chrono::milliseconds limit) {
  auto promise = std::make_shared<std::promise<Result<void>>>();
  auto outcome = promise->get_future();
  PrintWorkers::instance().post([promise, work = std::move(work)] {
    try {
      promise->set_value(work());
    } catch (const std::exception& e) {
      promise->set_value(std::unexpected(AppError::General(e.what())));
    }
  });
  if (outcome.wait_for(limit) != std::future_status::ready) {
    return std::unexpected(AppError::General(fmt::format("Printer did not answer within {} ms", limit.count())));
  }
  return outcome.get();
}

}  // namespace dorvant::printing
