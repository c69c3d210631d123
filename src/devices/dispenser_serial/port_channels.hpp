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

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace dorvant::dispenser_serial {

inline constexpr std::size_t kPortCommandCapacity = 50;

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

  // False when the receiver is gone (the item is dropped).
  bool send(T item) const {
    if (!s_) return false;
    {
      std::lock_guard lock(s_->mutex);
      if (!s_->receiver_alive) return false;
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
