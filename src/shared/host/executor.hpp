#pragma once
// The core's executor: one io_context driven by a small pool of threads. Commands are
// plain synchronous functions, each posted as its own task; background loops run here too.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace dorvant::host {

class Executor {
 public:
  // `threads` 0 picks one per logical processor, between 2 and 8.
  explicit Executor(std::size_t threads = 0);
  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  boost::asio::io_context& context() { return io_; }

  template <class F>
  void post(F&& task) {
    boost::asio::post(io_, std::forward<F>(task));
  }

  // Registers what ends a background loop (a timer cancelled, a channel closed); stop() runs
  // every hook first, so endless loops let the threads finish.
  void on_stop(std::function<void()> hook);

  // Ends the background loops, lets the queued tasks finish, then joins the threads. Idempotent.
  void stop();
  // True on one of this executor's threads.
  bool running_in_this_thread() { return io_.get_executor().running_in_this_thread(); }

 private:
  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::vector<std::thread> threads_;
  std::mutex hooks_mutex_;
  std::vector<std::function<void()>> stop_hooks_;
  bool stopping_ = false;
};

}  // namespace dorvant::host
