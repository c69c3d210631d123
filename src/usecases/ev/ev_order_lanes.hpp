#pragma once
// One lane per EV order: the order's charging work (its service events, the recovery's and the
// close's finalisation) runs one piece at a time, in the order it arrived, while other orders'
// work runs alongside.
//
//   EvOrderLanes lanes([&executor](auto job) { executor.post(std::move(job)); });
//   lanes.post(order_id, [=] { handle_meter_values(...); });   // queued, runs in turn
//   lanes.run(order_id, [&] { finalize(...); });               // runs in turn on this thread, waits
//
// A job must not call run() for its own order.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace dorvant::usecases {

class EvOrderLanes {
 public:
  using Job = std::function<void()>;
  // Where a lane's queued work runs; empty: on the thread that posts it.
  using Spawn = std::function<void(Job)>;

  explicit EvOrderLanes(Spawn spawn = {}) : spawn_(std::move(spawn)) {}
  EvOrderLanes(const EvOrderLanes&) = delete;
  EvOrderLanes& operator=(const EvOrderLanes&) = delete;

  // Queues `job` behind the order's earlier work.
  void post(const std::string& key, Job job);
  // Runs `job` on the calling thread once the order's earlier work is done, and returns after it.
  void run(const std::string& key, const Job& job);

 private:
  struct Turn;
  struct Lane {
    std::deque<std::shared_ptr<Turn>> queue;
    bool busy = false;
  };

  // Runs the lane's queue until it is empty or a waiting caller takes it over.
  void drain(const std::string& key);
  void start_drain(const std::string& key);

  Spawn spawn_;
  std::mutex mutex_;
  std::unordered_map<std::string, Lane> lanes_;
};

}  // namespace dorvant::usecases
