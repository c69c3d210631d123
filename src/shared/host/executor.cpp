/*
 * Keeps a pool of threads inside one io_context's run() by means of a work guard, and winds it
 * down in stop(), where the hooks end the loops before the guard goes.
 */
#include "shared/host/executor.hpp"

#include <algorithm>

namespace dorvant::host {

Executor::Executor(std::size_t threads) : work_(boost::asio::make_work_guard(io_)) {
  if (threads == 0) threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

Executor::~Executor() { stop(); }

void Executor::on_stop(std::function<void()> hook) {
  {
    std::lock_guard lock(hooks_mutex_);
    if (!stopping_) {
      stop_hooks_.push_back(std::move(hook));
      return;
    }
  }
  hook();  // a loop started while stopping ends at once
}

void Executor::stop() {
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard lock(hooks_mutex_);
    stopping_ = true;
    hooks.swap(stop_hooks_);
  }
  // Run outside the lock, so a hook may itself call on_stop() without deadlock.
  for (auto& hook : hooks) hook();
  work_.reset();
  for (auto& t : threads_) {
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
    // A task that stops its own executor cannot join its own thread, and clearing a thread that is
    // still joinable would terminate the process.
    if (t.joinable()) t.detach();
  }
  threads_.clear();
}

}  // namespace dorvant::host
