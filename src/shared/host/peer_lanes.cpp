/*
 * Admits tasks to bounded queues and runs them on threads started on demand. PeerLanes picks the
 * lane and hands the task to BoundedLane::post, which counts it under the lane's mutex; work()
 * takes it off the queue, runs it unlocked and only then gives its place back. A task counted
 * against a caller is wrapped so that the caller's count ends after it. stop() closes admission
 * first, then joins the threads, which leave once the queue is empty.
 */
#include "shared/host/peer_lanes.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace dorvant::host {

// Bounds of 0 and 0 become 1 and 1: one task can run, and the lane holds no fewer tasks than may
// run. The second bound reads the member under_way_, which must therefore stay declared before
// waiting_max_.
BoundedLane::BoundedLane(std::size_t under_way, std::size_t waiting, std::size_t per_caller)
    : under_way_(std::max<std::size_t>(under_way, 1)),
      waiting_max_(std::max(waiting, under_way_)),
      per_caller_(per_caller) {}

BoundedLane::~BoundedLane() { stop(); }

bool BoundedLane::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  return post_locked(std::move(task));
}

bool BoundedLane::post(const std::string& caller, std::function<void()> task) {
  if (per_caller_ == 0) return post(std::move(task));
  std::lock_guard lock(mutex_);
  auto& held = callers_[caller];
  if (held >= per_caller_) return false;
  // The caller's count ends with its task.
  auto counted = [this, caller, task = std::move(task)]() mutable {
    task();
    task = nullptr;
    release_caller(caller);
  };
  if (!post_locked(std::move(counted))) {
    // The lookup above made an entry for a new caller; a refused post must not leave it behind at
    // 0.
    if (held == 0) callers_.erase(caller);
    return false;
  }
  // Counting after the post works because the mutex is still held: release_caller() needs it, so
  // even a task that ends at once finds its count already raised.
  ++held;
  return true;
}

void BoundedLane::release_caller(const std::string& caller) {
  std::lock_guard lock(mutex_);
  const auto it = callers_.find(caller);
  if (it != callers_.end() && --it->second == 0) callers_.erase(it);
}

bool BoundedLane::post_locked(std::function<void()> task) {
  if (stopping_ || held_ >= waiting_max_) return false;
  // Each queued task not yet taken by an idle thread wants a thread of its own, up to the bound.
  if (queue_.size() + 1 > idle_ && threads_.size() < under_way_) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      if (threads_.empty()) return false;  // no thread would ever run it
    }
  }
  queue_.push_back(std::move(task));
  ++held_;
  ready_.notify_one();
  return true;
}

std::size_t BoundedLane::waiting() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void BoundedLane::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    ready_.wait(lock, [this] { return !queue_.empty() || stopping_; });
    --idle_;
    if (queue_.empty()) return;  // stopping, and nothing left to run
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // what the task holds goes before it counts as ended
    lock.lock();
    --held_;
  }
}

void BoundedLane::stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Swapped out under the lock, so a second stop() finds nothing to join; joined outside it,
    // because work() needs the mutex to finish.
    threads.swap(threads_);
  }
  ready_.notify_all();
  for (auto& t : threads) {
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();  // a task of this lane stopping it: its thread ends after the task
    } else {
      t.join();
    }
  }
}

PeerLanes::PeerLanes() {
  for (std::size_t i = 0; i < kLanePeers.size(); ++i) {
    const auto bound = peer_bound(kLanePeers[i]);
    lanes_[i] = std::make_unique<BoundedLane>(bound.under_way, bound.waiting, bound.per_caller);
  }
}

PeerLanes::~PeerLanes() { stop(); }

BoundedLane* PeerLanes::lane(Peer peer) const {
  for (std::size_t i = 0; i < kLanePeers.size(); ++i)
    if (kLanePeers[i] == peer) return lanes_[i].get();
  return nullptr;
}

bool PeerLanes::post(Peer peer, std::function<void()> task) {
  auto* target = lane(peer);
  return target != nullptr && target->post(std::move(task));
}

bool PeerLanes::post(Peer peer, const std::string& caller, std::function<void()> task) {
  auto* target = lane(peer);
  return target != nullptr && target->post(caller, std::move(task));
}

std::size_t PeerLanes::waiting(Peer peer) const {
  const auto* target = lane(peer);
  return target ? target->waiting() : 0;
}

void PeerLanes::stop() {
  for (auto& lane : lanes_) lane->stop();
}

}  // namespace dorvant::host
