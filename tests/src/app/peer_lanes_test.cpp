// The lanes the calls that wait on a peer run on: their bounds, their stop, and which commands
// run on which lane.

#include "shared/host/peer_lanes.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/core.hpp"
#include "commands/router.hpp"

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
      {"csms_get_charge_points", Peer::ChargingService},
      {"csms_get_active_transactions", Peer::ChargingService},
      {"csms_remote_start", Peer::ChargingService},
      {"csms_analytics_energy", Peer::ChargingService},
      {"csms_get_id_tag", Peer::ChargingService},
      {"ev_start_charging", Peer::ChargingService},
      {"ev_stop_charging", Peer::ChargingService},
      {"save_price", Peer::ChargingService},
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
  };
  for (const auto& c : cases) {
    const auto* route = router.find(c.command);
    ASSERT_NE(route, nullptr) << c.command;
    EXPECT_EQ(peer_name(route->peer), peer_name(c.peer)) << c.command;
  }
}

}  // namespace
}  // namespace dorvant::host
