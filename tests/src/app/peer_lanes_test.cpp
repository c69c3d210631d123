// The lanes the calls that wait on a peer run on: their bounds, their stop, and which commands
// run on which lane.

#include "shared/host/peer_lanes.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "app/core.hpp"
#include "commands/router.hpp"
#include "fakes/silent_peer.hpp"
#include "support/scoped_env.hpp"

namespace dorvant::host {
namespace {

using namespace std::chrono_literals;

// Tasks that hold until opened, counting how many run at once.
class HeldTasks {
 public:
  std::function<void()> task() {
    return [this] {
      std::unique_lock lock(mutex_);
      ++running_;
      most_ = std::max(most_, running_);
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_; });
      --running_;
      ++ran_;
      changed_.notify_all();
    };
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits until `done` holds under the lock; false after a minute.
  template <class Done>
  bool wait(Done done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return done(running_, ran_); });
  }
  int most() {
    std::lock_guard lock(mutex_);
    return most_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int running_ = 0;
  int most_ = 0;
  int ran_ = 0;
  bool open_ = false;
};

TEST(BoundedLaneTest, RunsUpToItsThreadsHoldsUpToItsBoundAndRefusesBeyond) {
  struct Case {
    std::size_t under_way;
    std::size_t waiting;
  };
  for (const auto& c : {Case{1, 1}, Case{2, 5}, Case{8, 64}}) {
    SCOPED_TRACE(::testing::Message() << c.under_way << " under way, " << c.waiting << " waiting");
    BoundedLane lane(c.under_way, c.waiting);
    HeldTasks held;
    for (std::size_t i = 0; i < c.waiting; ++i) ASSERT_TRUE(lane.post(held.task())) << i;
    const auto under_way = static_cast<int>(c.under_way);
    ASSERT_TRUE(held.wait([&](int running, int) { return running == under_way; }));
    EXPECT_EQ(lane.waiting(), c.waiting);
    for (int extra = 0; extra < 3; ++extra) EXPECT_FALSE(lane.post(held.task()));
    held.open();
    const auto all = static_cast<int>(c.waiting);
    ASSERT_TRUE(held.wait([&](int running, int ran) { return running == 0 && ran == all; }));
    EXPECT_EQ(held.most(), under_way) << "never more at once than the lane's threads";
    // Room again once they ended (the count drops just after each task returns).
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (lane.waiting() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(lane.waiting(), 0u);
    std::atomic<bool> again{false};
    EXPECT_TRUE(lane.post([&again] { again = true; }));
    lane.stop();
    EXPECT_TRUE(again);
  }
}

TEST(BoundedLaneTest, StopLetsEveryHeldTaskEndAndRefusesNewOnes) {
  BoundedLane lane(2, 6);
  HeldTasks held;
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(lane.post(held.task()));
  ASSERT_TRUE(held.wait([](int running, int) { return running == 2; }));
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    lane.stop();
    stopped = true;
  });
  // The stop refuses a task at once, while those held still wait.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  bool refused = false;
  while (!refused && std::chrono::steady_clock::now() < deadline) {
    refused = !lane.post([] {});
    if (!refused) std::this_thread::yield();
  }
  EXPECT_TRUE(refused);
  EXPECT_FALSE(stopped) << "the stop waits for the tasks held";
  held.open();
  stopper.join();
  EXPECT_TRUE(held.wait([](int running, int ran) { return running == 0 && ran == 6; })) << "queued tasks ran too";
}

// One caller holds no more than its bound; another caller's tasks still find room, and the
// caller's own room comes back as its tasks end.
TEST(BoundedLaneTest, ACallerHoldsNoMoreThanItsOwnBound) {
  BoundedLane lane(2, 8, 3);
  HeldTasks held;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(lane.post("flood", held.task()));
  EXPECT_FALSE(lane.post("flood", held.task())) << "the caller's bound is reached";
  EXPECT_TRUE(lane.post("other", held.task())) << "another caller has room";
  EXPECT_EQ(lane.waiting(), 4u);
  held.open();
  ASSERT_TRUE(held.wait([](int running, int ran) { return running == 0 && ran == 4; }));
  std::atomic<bool> ran_again{false};
  std::promise<void> done;
  ASSERT_TRUE(lane.post("flood", [&] {
    ran_again = true;
    done.set_value();
  })) << "the caller's room came back";
  EXPECT_EQ(done.get_future().wait_for(60s), std::future_status::ready);
  EXPECT_TRUE(ran_again);
  lane.stop();
}

TEST(PeerLanesTest, EachPeerHasItsOwnBoundAndALocalCommandNone) {
  PeerLanes lanes;
  HeldTasks held;
  const auto charging = peer_bound(Peer::ChargingService);
  for (std::size_t i = 0; i < charging.waiting; ++i) ASSERT_TRUE(lanes.post(Peer::ChargingService, held.task()));
  EXPECT_FALSE(lanes.post(Peer::ChargingService, held.task())) << "the charging service's bound is reached";
  // Another peer's lane is not touched by the full one.
  std::atomic<bool> printed{false};
  EXPECT_TRUE(lanes.post(Peer::PrintScheduler, [&printed] { printed = true; }));
  EXPECT_FALSE(lanes.post(Peer::None, [] {})) << "a local command has no lane";
  EXPECT_EQ(lanes.waiting(Peer::ChargingService), charging.waiting);
  const auto under_way = static_cast<int>(charging.under_way);
  EXPECT_TRUE(held.wait([&](int running, int) { return running == under_way; }));
  held.open();
  lanes.stop();
  EXPECT_TRUE(printed);
}

// Which commands wait on which peer: a row that forgets its peer would hold an executor thread
// for as long as the peer takes.
TEST(PeerLanesTest, TheCommandsThatWaitOnAPeerRunOnItsLaneAndTheTillsOwnOnTheExecutor) {
  commands::Router router;
  app::register_all_commands(router);
  struct Case {
    const char* command;
    Peer peer;
  };
  const Case cases[] = {
      {"csms_test_connection", Peer::ChargingService},
      {"csms_get_status", Peer::ChargingService},
      {"csms_logout", Peer::ChargingService},
      {"csms_get_charge_points", Peer::ChargingService},
      {"csms_get_active_transactions", Peer::ChargingService},
      {"csms_remote_start", Peer::ChargingService},
      {"csms_analytics_energy", Peer::ChargingService},
      {"csms_get_id_tag", Peer::ChargingService},
      // The till's own money calls: room of their own beside the screens' reads.
      {"ev_start_charging", Peer::ChargingMoney},
      {"ev_stop_charging", Peer::ChargingMoney},
      {"integration_check_connection", Peer::IntegrationApi},
      {"integration_resync", Peer::IntegrationApi},
      {"integration_reconcile", Peer::IntegrationApi},
      {"android_update_check", Peer::UpdateServer},
      {"android_update_download", Peer::UpdateServer},
      {"sync_setup_login", Peer::CentralServer},
      {"sync_setup_departments", Peer::CentralServer},
      {"sync_setup_by_code", Peer::CentralServer},
      {"sync_setup_claim_by_uuid", Peer::CentralServer},
      {"sync_unpair_with_full_sync", Peer::CentralServer},
      {"get_printers", Peer::PrintScheduler},
      {"print_receipt_by_order", Peer::PrintScheduler},
      {"print_to_xprinter", Peer::PrintScheduler},
      {"print_product_label", Peer::PrintScheduler},
      // The till's own work, and the commands of these areas that ask no peer.
      {"add_sale_order", Peer::None},
      {"add_item_to_order", Peer::None},
      {"close_active_order", Peer::None},
      {"start_fueling", Peer::None},
      {"stop_fueling", Peer::None},
      {"csms_get_linked_dispensers", Peer::None},
      {"integration_get_settings", Peer::None},
      {"integration_list_outbox", Peer::None},
      {"sync_get_status", Peer::None},
      {"sync_reset_local_data", Peer::None},
      {"print_thermal_receipt", Peer::None},
      {"get_prices", Peer::None},
      // A price save asks the service afterwards, in the background, only for a product a
      // connector sells; a close only when its order has an EV charge open (its call's peer).
      {"save_price", Peer::None},
      {"delete_price", Peer::None},
  };
  for (const auto& c : cases) {
    const auto* route = router.find(c.command);
    ASSERT_NE(route, nullptr) << c.command;
    EXPECT_EQ(peer_name(route->peer), peer_name(c.peer)) << c.command;
  }
}

// Replies a test waits for, one per call.
class Replies {
 public:
  std::function<void(commands::Reply)> slot() {
    std::lock_guard lock(mutex_);
    const auto index = replies_.size();
    replies_.emplace_back();
    return [this, index](commands::Reply reply) {
      std::lock_guard lock(mutex_);
      replies_[index] = std::move(reply);
      changed_.notify_all();
    };
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return replies_.size();
  }
  // Waits until the call of `index` is answered; false when `limit` passed first.
  bool wait(std::size_t index, std::chrono::milliseconds limit = 60s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return replies_[index].has_value(); });
  }
  std::vector<commands::Reply> all() {
    std::lock_guard lock(mutex_);
    std::vector<commands::Reply> out;
    for (const auto& r : replies_)
      if (r) out.push_back(*r);
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<commands::Reply>> replies_;
};

// The window's path (Core::invoke_from), the executor at two threads: while the central server
// hangs, the till's own commands answer; at the stop, the calls still queued for the peer are
// answered that it does not answer, without being sent to it, and only the calls under way are
// waited for.
TEST(CoreLanesTest, AHungPeerLeavesTheExecutorFreeAndTheStopSendsNothingMoreToIt) {
  dorvant::testing::TempDir dir;
  dorvant::testing::ScopedEnv xdg("XDG_DATA_HOME", (dir.path() / "xdg").string());
  auto started = std::make_shared<std::promise<void>>();
  app::InitHooks hooks;
  hooks.on_finished = [started] { started->set_value(); };
  auto core = app::start_core_with({dir.path() / "data", nullptr, 2}, std::move(hooks));
  started->get_future().wait();

  fakes::SilentPeer peer;
  const auto login = R"({"serverUrl":")" + peer.https_url() + R"(","login":"owner","password":"pw"})";
  const auto bound = peer_bound(Peer::CentralServer);
  Replies replies;
  const std::size_t queued = 6;
  for (std::size_t i = 0; i < bound.under_way + queued; ++i)
    core->invoke_from("main", "sync_setup_login", login, replies.slot());
  ASSERT_TRUE(peer.wait_until([&] { return peer.held() == bound.under_way; }));
  for (const char* local : {"get_current_shift", "logout", "get_version"}) {
    std::promise<commands::Reply> reply;
    core->invoke_from("main", local, "{}", [&reply](commands::Reply r) { reply.set_value(std::move(r)); });
    EXPECT_EQ(reply.get_future().wait_for(60s), std::future_status::ready) << local;
  }
  EXPECT_EQ(replies.all().size(), 0u) << "no call of the hung peer has ended";

  std::thread stopper([&] { core->shutdown(); });
  // Once the stop has begun the lane takes no call: the probe is answered at once.
  std::size_t probe = 0;
  do {
    probe = replies.size();
    core->invoke_from("main", "sync_setup_login", login, replies.slot());
  } while (!replies.wait(probe, 100ms));
  peer.release();
  stopper.join();
  const auto all = replies.all();
  ASSERT_EQ(all.size(), replies.size()) << "every call is answered by the end of the stop";
  const std::string busy(commands::json_quote(commands::peer_busy_text(Peer::CentralServer)));
  std::size_t refused = 0;
  for (const auto& r : all) refused += r.json == busy ? 1 : 0;
  EXPECT_EQ(refused, all.size() - bound.under_way) << "only the calls under way went to the peer";
  EXPECT_EQ(peer.connections(), bound.under_way);
}

}  // namespace
}  // namespace dorvant::host
