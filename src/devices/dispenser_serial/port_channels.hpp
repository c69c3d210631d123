#pragma once
// The channels between the station, the port tasks and the serial receiver.
//
//   auto [tx, rx] = make_channel<PortQueueItem>(kPortCommandCapacity);
//   tx.send(PortCommand{3, {DispenserCommandKind::ReadTotal}});   // never waits
//   auto got = rx.receive_for(10ms);   // got.item, got.skipped (items lost to a full channel), got.closed
//   got.waited;                        // how long the item stayed queued
//
// A bounded channel that is full drops its oldest item and counts it; the receiver is told how
// many it missed and goes on. A capacity of 0 means unbounded: nothing is ever lost. The channel
// closes for the receiver once every sender is gone and the queued items are taken; a send
// fails once the receiver is gone.
//
// A receiver may serve its items instead of taking them one by one:
//
//   rx.serve(server, 10ms, 10);   // until the channel closes; server(Received<T>&) for each item
//
// The items are served one at a time, in the order sent, and after each one the next waits the
// pause unless the backlog has built up. An item sent while the serving receiver waits with
// nothing queued and its pause over is served by the sending thread itself before its send
// returns (waited 0): it is not handed from one thread to another, which costs a wake-up of the
// receiver's thread. The items sent meanwhile queue up and the receiver serves them.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace dorvant::dispenser_serial {

inline constexpr std::size_t kPortCommandCapacity = 50;

template <class T>
struct Received;

namespace detail {
template <class T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::pair<T, std::chrono::steady_clock::time_point>> queue;  // with the time each was sent
  std::size_t capacity = 0;
  std::size_t senders = 0;
  bool receiver_alive = true;
  std::uint64_t skipped = 0;
  // A serving receiver (ChannelReceiver::serve): its server, whether an item is being served
  // (by it or by a sender), and when its pause after the last item ends.
  const std::function<void(Received<T>&)>* server = nullptr;
  bool serving = false;
  std::chrono::steady_clock::time_point next_serve{};
  std::chrono::nanoseconds pause{};
  std::size_t backlog = 0;

  // After an item was served: the pause, unless a backlog waits.
  void served(std::chrono::steady_clock::time_point now) {
    serving = false;
    next_serve = queue.size() < backlog ? now + pause : now;
  }
};
}  // namespace detail

template <class T>
class ChannelSender {
 public:
  ChannelSender() = default;
  explicit ChannelSender(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) { attach(); }
  ChannelSender(const ChannelSender& o) : s_(o.s_) { attach(); }
  ChannelSender(ChannelSender&& o) noexcept : s_(std::move(o.s_)) {}
  ChannelSender& operator=(ChannelSender o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  ~ChannelSender() { reset(); }

  // False when the receiver is gone (the item is dropped). To a serving receiver that waits idle,
  // the item is served on this thread before this returns.
  bool send(T item) const {
    if (!s_) return false;
    {
      std::unique_lock lock(s_->mutex);
      if (!s_->receiver_alive) return false;
      if (s_->server && !s_->serving && s_->queue.empty() && std::chrono::steady_clock::now() >= s_->next_serve) {
        serve_here(lock, std::move(item));
        return true;
      }
      if (s_->capacity != 0 && s_->queue.size() >= s_->capacity) {
        s_->queue.pop_front();
        ++s_->skipped;
      }
      s_->queue.emplace_back(std::move(item), std::chrono::steady_clock::now());
    }
    s_->cv.notify_all();
    return true;
  }
  void reset() {
    if (!s_) return;
    {
      std::lock_guard lock(s_->mutex);
      --s_->senders;
    }
    s_->cv.notify_all();
    s_.reset();
  }
  bool valid() const { return s_ != nullptr; }

 private:
  void attach() {
    if (!s_) return;
    std::lock_guard lock(s_->mutex);
    ++s_->senders;
  }
  // The receiver waits in serve() until `serving` is over, so its server outlives the call; this
  // sender being alive keeps the channel open meanwhile.
  void serve_here(std::unique_lock<std::mutex>& lock, T item) const {
    Received<T> r;
    r.item.emplace(std::move(item));
    r.skipped = std::exchange(s_->skipped, 0);
    s_->serving = true;
    const auto* server = s_->server;
    lock.unlock();
    try {
      (*server)(r);
    } catch (...) {
      // The server's own failures are its to handle; the channel goes on.
    }
    lock.lock();
    s_->served(std::chrono::steady_clock::now());
    const bool queued = !s_->queue.empty();
    lock.unlock();
    if (queued) s_->cv.notify_all();  // what came meanwhile is the receiver's
  }
  std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
struct Received {
  std::optional<T> item;
  std::uint64_t skipped = 0;                     // items lost to a full channel since the last receive
  bool closed = false;                           // every sender gone and nothing left
  std::chrono::steady_clock::duration waited{};  // from the item's send to this receive
};

template <class T>
class ChannelReceiver {
 public:
  ChannelReceiver() = default;
  explicit ChannelReceiver(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
  ChannelReceiver(ChannelReceiver&& o) noexcept : s_(std::move(o.s_)) {}
  ChannelReceiver& operator=(ChannelReceiver&& o) noexcept {
    if (this != &o) {
      release();
      s_ = std::move(o.s_);
    }
    return *this;
  }
  ChannelReceiver(const ChannelReceiver&) = delete;
  ChannelReceiver& operator=(const ChannelReceiver&) = delete;
  ~ChannelReceiver() { release(); }

  // Waits at most `timeout` for an item.
  Received<T> receive_for(std::chrono::nanoseconds timeout) {
    std::unique_lock lock(s_->mutex);
    s_->cv.wait_for(lock, timeout, [&] { return !s_->queue.empty() || s_->senders == 0; });
    return take(lock);
  }
  // Waits until an item comes or the channel closes.
  Received<T> receive() {
    std::unique_lock lock(s_->mutex);
    s_->cv.wait(lock, [&] { return !s_->queue.empty() || s_->senders == 0; });
    return take(lock);
  }
  // Waits `d` without taking anything; returns early (true) only when every sender is gone.
  bool wait_closed_for(std::chrono::nanoseconds d) {
    std::unique_lock lock(s_->mutex);
    return s_->cv.wait_for(lock, d, [&] { return s_->senders == 0; });
  }
  std::size_t queued() const {
    std::lock_guard lock(s_->mutex);
    return s_->queue.size();
  }
  // Whether an item that passes `pred` is queued, without taking it.
  template <class P>
  bool any_queued(P pred) const {
    std::lock_guard lock(s_->mutex);
    for (const auto& [item, sent] : s_->queue) {
      if (pred(item)) return true;
    }
    return false;
  }
  // Takes the first queued item that passes `pred`, without waiting; the others keep their order.
  template <class P>
  std::optional<T> take_first_if(P pred) {
    std::lock_guard lock(s_->mutex);
    for (auto it = s_->queue.begin(); it != s_->queue.end(); ++it) {
      if (!pred(it->first)) continue;
      std::optional<T> item(std::move(it->first));
      s_->queue.erase(it);
      return item;
    }
    return std::nullopt;
  }
  // Serves every item with `server` until the channel closes (see the top of this file); the
  // server's failures (exceptions) are dropped.
  void serve(const std::function<void(Received<T>&)>& server, std::chrono::nanoseconds pause, std::size_t backlog) {
    std::unique_lock lock(s_->mutex);
    s_->server = &server;
    s_->pause = pause;
    s_->backlog = backlog;
    for (;;) {
      s_->cv.wait(lock, [&] { return !s_->serving && (!s_->queue.empty() || s_->senders == 0); });
      if (s_->queue.empty()) break;  // closed
      // The pause after the last item, unless a backlog builds up meanwhile.
      while (s_->queue.size() < backlog && std::chrono::steady_clock::now() < s_->next_serve) {
        s_->cv.wait_until(lock, s_->next_serve);
      }
      auto r = take(lock);
      s_->serving = true;
      lock.unlock();
      try {
        server(r);
      } catch (...) {
        // As a sender's: the next item still comes.
      }
      lock.lock();
      s_->served(std::chrono::steady_clock::now());
    }
    s_->server = nullptr;
  }

 private:
  void release() {
    if (!s_) return;
    std::lock_guard lock(s_->mutex);
    s_->receiver_alive = false;
    s_->queue.clear();
  }
  Received<T> take(std::unique_lock<std::mutex>&) {
    Received<T> r;
    r.skipped = std::exchange(s_->skipped, 0);
    if (!s_->queue.empty()) {
      r.item = std::move(s_->queue.front().first);
      r.waited = std::chrono::steady_clock::now() - s_->queue.front().second;
      s_->queue.pop_front();
    } else if (s_->senders == 0) {
      r.closed = true;
    }
    return r;
  }
  std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel(std::size_t capacity) {
  auto s = std::make_shared<detail::ChannelState<T>>();
  s->capacity = capacity;
  return {ChannelSender<T>(s), ChannelReceiver<T>(s)};
}

}  // namespace dorvant::dispenser_serial
