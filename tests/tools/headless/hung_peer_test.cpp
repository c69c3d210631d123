// A peer that hangs never stalls a sale: the real runner, its executor at two threads as on a
// two-core till, through the WebSocket bridge (the front end's path to the executor) and in lines
// mode. Each peer the till calls while a command waits is a listener that takes connections and
// never answers; while it holds fifty calls (and the bound's worth more), a shop sale from its
// opening to its paid close and a fuel start on a pump simulator all answer, and a call beyond the
// bound is answered at once that the peer does not answer. The test asserts the order of events
// (the till's answers come while every held call still waits), not a time.

#include <gtest/gtest.h>

#include <thread>

#include "commands/router.hpp"
#include "fakes/silent_peer.hpp"
#include "shared/host/peer.hpp"
#include "tools/support/pump_station.hpp"
#include "tools/support/till_link.hpp"

namespace dorvant::headless {
namespace hung_peer {

using namespace std::chrono_literals;
using dorvant::testing::BridgeLink;
using dorvant::testing::ChildProcess;
using dorvant::testing::LinesLink;
using dorvant::testing::PumpStation;
using dorvant::testing::Till;
using dorvant::testing::TillLink;
using Clock = std::chrono::steady_clock;

constexpr const char* kBridgeToken = "hung-peer-token";
// The calls the issue's till piled up, and then past the bound.
constexpr std::size_t kHeldCalls = 50;
constexpr std::size_t kCallsPastTheBound = 6;
constexpr auto kWaitBound = Till::kPatience;

struct PeerCase {
  std::string name;
  host::Peer peer;
  std::string command;
  std::function<std::string(const fakes::SilentPeer&)> args;
  // Connections the hung peer holds at once: the lane's calls under way (the print workers take
  // two jobs at a time).
  std::size_t connections;
};

std::vector<PeerCase> peer_cases() {
  const auto under_way = [](host::Peer peer) { return host::peer_bound(peer).under_way; };
  return {
      {"charging_service", host::Peer::ChargingService, "csms_test_connection",
       [](const fakes::SilentPeer& p) { return R"({"csmsUrl":")" + p.http_url() + R"(","apiKey":"key-1"})"; },
       under_way(host::Peer::ChargingService)},
      {"integration_api", host::Peer::IntegrationApi, "integration_check_connection",
       [](const fakes::SilentPeer& p) {
         return R"({"params":{"base_url":")" + p.http_url() + R"(","username":"acc","password":"pw"}})";
       },
       under_way(host::Peer::IntegrationApi)},
      {"update_server", host::Peer::UpdateServer, "android_update_check",
       [](const fakes::SilentPeer&) { return std::string("{}"); }, under_way(host::Peer::UpdateServer)},
      {"central_server", host::Peer::CentralServer, "sync_setup_login",
       [](const fakes::SilentPeer& p) {
         return R"({"serverUrl":")" + p.https_url() + R"(","login":"owner","password":"pw"})";
       },
       under_way(host::Peer::CentralServer)},
      {"print_scheduler", host::Peer::PrintScheduler, "get_printers",
       [](const fakes::SilentPeer&) { return std::string("{}"); }, 2},
  };
}

enum class Mode { Bridge, Lines };

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(Mode mode, std::ostream* os) { *os << (mode == Mode::Bridge ? "bridge" : "lines"); }

class HungPeerTest : public ::testing::TestWithParam<std::tuple<Mode, PeerCase>> {
 protected:
  void SetUp() override {
    // The station as the pour tests make it (product, tank, port, dispenser, nozzle, open shift)
    // and a shop product, through a first runner that then ends.
    ASSERT_TRUE(station_.start());
    ASSERT_EQ(station_.set_up(), "");
    ASSERT_EQ(dorvant::testing::make_sold_product(
                  station_.runner(),
                  {"Piece", "pc", "Shop", "Water", "Water", "Product", "4780000000501", "501", "500"}, shop_product_),
              "");
    station_.stop();
    station_.pump().clear_requests();
    start_runner();
  }
  void TearDown() override {
    peer_.release();
    till_.reset();
    link_.reset();
    if (!runner_) return;
    if (std::get<0>(GetParam()) == Mode::Bridge) {
      ::kill(runner_->pid(), SIGTERM);
    } else {
      runner_->close_stdin();
    }
    EXPECT_EQ(runner_->wait_exit(kWaitBound), 0);
  }

  // The runner on the station's folder with two executor threads, every peer pointed at the
  // silent one; logged in, its pump line up.
  void start_runner() {
    const auto folder = station_.folder();
    auto argv = dorvant::testing::headless_runner_argv(folder);
    argv.insert(argv.end(), {"--executor-threads", "2"});
    const bool bridge = std::get<0>(GetParam()) == Mode::Bridge;
    if (bridge) {
      const auto args = dorvant::testing::bridge_mode_args(folder / "dist", kBridgeToken);
      argv.insert(argv.end(), args.begin(), args.end());
    }
    runner_ = std::make_unique<ChildProcess>(
        argv, dorvant::testing::headless_runner_env(folder,
                                                    {{"DORVANT_LOG", dorvant::testing::runner_log_level()},
                                                     {"DORVANT_ADMIN_PASSWORD", dorvant::testing::kPumpStationPassword},
                                                     {"DORVANT_UPDATE_URL", peer_.https_url()},
                                                     {"CUPS_SERVER", peer_.host_port()}}));
    runner_->keep_seen(false);
    if (bridge) {
      const auto port = dorvant::testing::listening_port(*runner_);
      ASSERT_NE(port, 0) << "the bridge did not listen";
      link_ = std::make_unique<BridgeLink>(port, kBridgeToken);
    } else {
      link_ = std::make_unique<LinesLink>(*runner_);
    }
    till_ = std::make_unique<Till>(*link_);
    ASSERT_TRUE(dorvant::testing::ready_and_logged_in(*till_, "admin", dorvant::testing::kPumpStationPassword));
    // The new runner polls the pump: its line is open and the pump answers.
    const auto deadline = Clock::now() + kWaitBound;
    while (station_.pump().request_count() < 5 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    ASSERT_GE(station_.pump().request_count(), 5u) << "the runner never polled the pump";
  }

  PumpStation station_{"Shelf", 2000};
  std::string shop_product_;
  fakes::SilentPeer peer_;
  std::unique_ptr<ChildProcess> runner_;
  std::unique_ptr<TillLink> link_;
  std::unique_ptr<Till> till_;
};

TEST_P(HungPeerTest, TheTillSellsAndPoursWhileThePeerHoldsItsCalls) {
  const auto& c = std::get<1>(GetParam());
  auto& till = *till_;
  const auto args = c.args(peer_);
  const std::string busy(commands::peer_busy_text(c.peer));

  // The bound: one window's calls past the peer's bound per caller (else its lane's) are answered
  // at once that the peer does not answer.
  const auto bounds = host::peer_bound(c.peer);
  const auto bound = bounds.per_caller != 0 ? bounds.per_caller : bounds.waiting;
  const auto held_calls = std::min(kHeldCalls, bound);
  std::vector<std::string> peer_calls;
  for (std::size_t i = 0; i < held_calls; ++i) peer_calls.push_back(till.send(c.command, args));
  ASSERT_TRUE(peer_.wait_until([&] { return peer_.held() >= c.connections; }, kWaitBound))
      << "the peer holds " << peer_.held();
  for (std::size_t i = held_calls; i < bound + kCallsPastTheBound; ++i)
    peer_calls.push_back(till.send(c.command, args));
  ASSERT_TRUE(till.read_until([&] { return till.answered(peer_calls).size() >= kCallsPastTheBound; }));
  for (const auto& line : till.answered(peer_calls)) EXPECT_NE(line.find(busy), std::string::npos) << line;

  // Meanwhile the till's own work answers, each before any call the peer holds.
  const auto order = till.data("add_sale_order", R"({"params":{"id":null}})");
  ASSERT_TRUE(order.as_string()) << "no sale opened";
  EXPECT_EQ(till.outcome("add_item_to_order", R"({"params":{"order_id":")" + *order.as_string() +
                                                  R"(","product_id":")" + shop_product_ + R"(","count":1}})"),
            "ok");
  EXPECT_EQ(
      till.outcome("close_active_order", R"({"params":{"order_id":")" + *order.as_string() +
                                             R"(","payments":[{"payment_type":"Cash","card_id":null,"summ":"500",)"
                                             R"("delivery":0,"transaction":"","ticket":"","data":""}]}})"),
      "ok");
  station_.pump().lift(1);
  EXPECT_EQ(till.outcome("start_fueling", station_.preset_args("Volume", "1")), "ok");
  EXPECT_EQ(till.answered(peer_calls).size(), kCallsPastTheBound) << "a held call answered before the till's own";
  EXPECT_EQ(peer_.held(), c.connections) << "the peer's lane takes no more at once than its bound";

  // Once the peer lets go, every held call ends, none of them refused.
  peer_.release();
  ASSERT_TRUE(till.read_until([&] { return till.answered(peer_calls).size() == peer_calls.size(); }))
      << till.answered(peer_calls).size() << " of " << peer_calls.size() << " answered";
  std::size_t refused = 0;
  for (const auto& line : till.answered(peer_calls)) refused += line.find(busy) != std::string::npos ? 1 : 0;
  EXPECT_EQ(refused, kCallsPastTheBound);
}

INSTANTIATE_TEST_SUITE_P(Peers, HungPeerTest,
                         ::testing::Combine(::testing::Values(Mode::Bridge, Mode::Lines),
                                            ::testing::ValuesIn(peer_cases())),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == Mode::Bridge ? "bridge_" : "lines_") +
                                  std::get<1>(info.param).name;
                         });

}  // namespace hung_peer
}  // namespace dorvant::headless
