#pragma once
// The lanes the calls that wait on a peer run on, one per peer (peer.hpp), beside the executor.
// A lane starts its threads as calls come, up to the peer's `under_way`, and keeps them; a call
// beyond those waits in the lane's queue, and a call beyond `waiting` is refused at once, so a
// peer that hangs holds a bounded number of calls and threads, and none of the executor's.
//
//   host::PeerLanes lanes;
//   if (!lanes.post(host::Peer::ChargingService, std::move(task))) answer_busy();
//   lanes.stop();   // refuses new calls, lets those queued and under way end, joins

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "shared/host/peer.hpp"

namespace dorvant::host {

// One lane: at most `under_way` tasks run at once, at most `waiting` are held (queued or running),
// and at most `per_caller` of one caller (0: no bound of its own).
class BoundedLane {
 public:
  BoundedLane(std::size_t under_way, std::size_t waiting, std::size_t per_caller = 0);
  ~BoundedLane();
  BoundedLane(const BoundedLane&) = delete;
  BoundedLane& operator=(const BoundedLane&) = delete;

  // Queues `task`; false, and `task` is dropped unrun, when `waiting` tasks are held already or
  // the lane has stopped.
  bool post(std::function<void()> task);
  // The same for `caller`'s task; false also when the caller holds its bound already.
  bool post(const std::string& caller, std::function<void()> task);
  // Tasks held now, queued or running.
  std::size_t waiting() const;
  // Refuses new tasks, lets the held ones finish and joins the threads. Idempotent.
  void stop();

 private:
  void work();
  bool post_locked(std::function<void()> task);
  void release_caller(const std::string& caller);

  const std::size_t under_way_;
  const std::size_t waiting_max_;
  const std::size_t per_caller_;
  std::map<std::string, std::size_t> callers_;  // each caller's tasks held
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t held_ = 0;  // queued and running
  std::size_t idle_ = 0;  // threads waiting for a task
  bool stopping_ = false;
};

// A lane for each peer of kLanePeers, bounded as peer_bound says.
class PeerLanes {
 public:
  PeerLanes();
  ~PeerLanes();
  PeerLanes(const PeerLanes&) = delete;
  PeerLanes& operator=(const PeerLanes&) = delete;

  // Runs `task` on the peer's lane (BoundedLane::post); false for Peer::None.
  bool post(Peer peer, std::function<void()> task);
  // The same for a caller's task (the peer's bound per caller).
  bool post(Peer peer, const std::string& caller, std::function<void()> task);
  std::size_t waiting(Peer peer) const;
  // Stops every lane (BoundedLane::stop).
  void stop();

 private:
  BoundedLane* lane(Peer peer) const;
  std::array<std::unique_ptr<BoundedLane>, kLanePeers.size()> lanes_;
};

}  // namespace dorvant::host
