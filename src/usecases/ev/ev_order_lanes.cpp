#include "usecases/ev/ev_order_lanes.hpp"

#include "usecases/usecases_log.hpp"

namespace dorvant::usecases {

// A queued piece of work, or a caller of run() waiting for the lane.
struct EvOrderLanes::Turn {
  Job job;
  bool waiter = false;
  bool granted = false;
  std::condition_variable granted_cv;
};

namespace {

void run_lane_job(const std::function<void()>& job) {
  try {
    job();
  } catch (const std::exception& e) {
    usecases_logger()->error("EV order work failed: {}", e.what());
  }
}

}  // namespace

void EvOrderLanes::post(const std::string& key, Job job) {
  auto turn = std::make_shared<Turn>();
  turn->job = std::move(job);
  bool start = false;
  {
    std::lock_guard lock(mutex_);
    auto& lane = lanes_[key];
    lane.queue.push_back(std::move(turn));
    if (!lane.busy) {
      lane.busy = true;
      start = true;
    }
  }
  if (start) start_drain(key);
}

void EvOrderLanes::run(const std::string& key, const Job& job) {
  auto turn = std::make_shared<Turn>();
  turn->waiter = true;
  {
    std::unique_lock lock(mutex_);
    auto& lane = lanes_[key];
    if (lane.busy) {
      lane.queue.push_back(turn);
      turn->granted_cv.wait(lock, [&] { return turn->granted; });
    } else {
      lane.busy = true;
    }
  }
  // The lane is this caller's until the job is done; then the rest of its queue goes on.
  run_lane_job(job);
  bool more = false;
  {
    std::lock_guard lock(mutex_);
    auto it = lanes_.find(key);
    if (it->second.queue.empty()) {
      lanes_.erase(it);
    } else {
      more = true;
    }
  }
  if (more) start_drain(key);
}

void EvOrderLanes::start_drain(const std::string& key) {
  if (spawn_) {
    spawn_([this, key] { drain(key); });
  } else {
    drain(key);
  }
}

void EvOrderLanes::drain(const std::string& key) {
  for (;;) {
    std::shared_ptr<Turn> turn;
    {
      std::lock_guard lock(mutex_);
      auto it = lanes_.find(key);
      if (it->second.queue.empty()) {
        lanes_.erase(it);
        return;
      }
      turn = std::move(it->second.queue.front());
      it->second.queue.pop_front();
      if (turn->waiter) {
        // The waiting caller runs its job on its own thread and carries the lane on.
        turn->granted = true;
        turn->granted_cv.notify_one();
        return;
      }
    }
    run_lane_job(turn->job);
  }
}

}  // namespace dorvant::usecases
