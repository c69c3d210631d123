// A shop sale while a peer hangs. The headless runner in bridge mode (the front end's path: each
// command a task of the core's executor), its executor at two threads as on a two-core till, on a
// till set up by its commands (an administrator logged in, an open shift, one product at 500):
//   - BM_ShopSaleWithHungPeerCalls: whole sales (open, one product, paid close), one command at a
//     time as the till sends them, while 50 calls to a charging service that takes connections and
//     never answers wait (each one that ends at the client's time limit is asked again at once);
//   - BM_ShopSaleNoPeerCalls: the same sales with no call waiting.
// Both sides are measured in one run, in alternating blocks of 50 sales on the same till (a new
// hung peer for each block of the first side), so the machine's other load falls on both alike.
// Each side's time is the p99 of its sales (manual time), so the `ratio` line is the p99 with the
// hung calls against the p99 without (goal: at most 1.5); p50_ms, p99_ms and the sales that took
// over 50 ms (over_50ms) are the counters.
// The runner is found through DORVANT_HEADLESS, else beside this program in ../tools.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

#include "fakes/silent_peer.hpp"
#include "ratio_report.hpp"
#include "tests/tools/support/headless_runner.hpp"
#include "tests/tools/support/pump_station.hpp"
#include "tests/tools/support/till_link.hpp"

namespace {

using dorvant::testing::BridgeLink;
using dorvant::testing::ChildProcess;
using dorvant::testing::TempDir;
using dorvant::testing::Till;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kAdminPassword = "bench-admin-pw";
constexpr const char* kToken = "bench-token";
constexpr std::size_t kHungCalls = 50;
constexpr int kBlocks = 20;
constexpr int kBlockSales = 50;  // each side: kBlocks × kBlockSales sales
constexpr int kWarmUpSales = 20;

double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5)];
}

// Sales through the bridge while calls to a hung charging service wait, or none.
struct BridgeTill {
  TempDir dir;
  std::unique_ptr<ChildProcess> runner;
  std::unique_ptr<BridgeLink> link;
  std::unique_ptr<Till> till;
  std::string product;
  std::unique_ptr<dorvant::fakes::SilentPeer> peer;  // while calls wait on it
  std::vector<std::string> hung;                     // the calls to it not answered yet

  ~BridgeTill() {
    peer.reset();
    till.reset();
    link.reset();
    if (runner) {
      ::kill(runner->pid(), SIGTERM);
      runner->wait_exit(60s);
    }
  }

  bool start() {
    auto argv = dorvant::testing::headless_runner_argv(dir.path());
    argv.insert(argv.end(), {"--executor-threads", "2"});
    const auto bridge = dorvant::testing::bridge_mode_args(dir.path() / "dist", kToken);
    argv.insert(argv.end(), bridge.begin(), bridge.end());
    runner = std::make_unique<ChildProcess>(
        argv, dorvant::testing::headless_runner_env(
                  dir.path(), {{"DORVANT_LOG", "error"}, {"DORVANT_ADMIN_PASSWORD", kAdminPassword}}));
    runner->keep_seen(false);
    const auto port = dorvant::testing::listening_port(*runner);
    if (port == 0) return false;
    link = std::make_unique<BridgeLink>(port, kToken);
    till = std::make_unique<Till>(*link);
    if (!dorvant::testing::ready_and_logged_in(*till, "admin", kAdminPassword)) return false;
    if (!dorvant::testing::make_sold_product(
             *till, {"Piece", "pc", "Shop", "Water", "Water", "Product", "4780000000501", "501", "500"}, product)
             .empty())
      return false;
    return till->outcome("open_shift", R"({"params":{"data":[]}})") == "ok";
  }

  // A new hung peer with `count` calls waiting on it, eight of them at the peer itself.
  bool hang(std::size_t count) {
    peer = std::make_unique<dorvant::fakes::SilentPeer>();
    keep_waiting(count);
    return peer->wait_until([&] { return peer->held() >= 8; });
  }
  // Asks the hung peer again for every call that has ended (the client's time limit), so that
  // `count` keep waiting.
  void keep_waiting(std::size_t count) {
    std::vector<std::string> ended;
    std::erase_if(hung, [&](const std::string& id) {
      if (!till->has_answer(id)) return false;
      ended.push_back(id);
      return true;
    });
    till->forget(ended);
    const auto args = R"({"csmsUrl":")" + peer->http_url() + R"(","apiKey":"key-1"})";
    while (hung.size() < count) hung.push_back(till->send("csms_test_connection", args));
  }
  // The peer lets go; back once every call on it has ended.
  bool let_go() {
    peer->release();
    const bool ended = till->read_until(
        [&] { return std::ranges::all_of(hung, [&](const std::string& id) { return till->has_answer(id); }); });
    till->forget(hung);
    hung.clear();
    peer.reset();
    return ended;
  }

  bool sale() {
    const auto order = till->data("add_sale_order", R"({"params":{"id":null}})");
    if (!order.as_string()) return false;
    const auto& id = *order.as_string();
    if (till->outcome("add_item_to_order",
                      R"({"params":{"order_id":")" + id + R"(","product_id":")" + product + R"(","count":1}})") != "ok")
      return false;
    return till->outcome("close_active_order",
                         R"({"params":{"order_id":")" + id +
                             R"(","payments":[{"payment_type":"Cash","card_id":null,"summ":"500","delivery":0,)"
                             R"("transaction":"","ticket":"","data":""}]}})") == "ok";
  }
  // One sale's time in milliseconds; negative when it failed.
  double timed_sale() {
    const auto start = Clock::now();
    if (!sale()) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
};

// Both figures come from one run on one till, in alternating blocks of sales with and without the
// hung calls, so that whatever else the machine does weighs on both alike.
struct Measured {
  std::vector<double> with_hung;
  std::vector<double> without;
  std::string failure;
};

const Measured& measured() {
  static const Measured result = [] {
    Measured m;
    BridgeTill till;
    if (!till.start()) {
      m.failure = "the till did not start";
      return m;
    }
    for (int i = 0; i < kWarmUpSales; ++i) till.sale();
    for (int block = 0; block < kBlocks && m.failure.empty(); ++block) {
      for (int i = 0; i < kBlockSales && m.failure.empty(); ++i) {
        const double ms = till.timed_sale();
        if (ms < 0) m.failure = "a sale failed";
        m.without.push_back(ms);
      }
      if (!till.hang(kHungCalls)) m.failure = "the calls did not reach the hung peer";
      for (int i = 0; i < kBlockSales && m.failure.empty(); ++i) {
        till.keep_waiting(kHungCalls);
        const double ms = till.timed_sale();
        if (ms < 0) m.failure = "a sale failed";
        m.with_hung.push_back(ms);
      }
      if (!till.let_go()) m.failure = "the held calls did not end";
    }
    return m;
  }();
  return result;
}

void report(benchmark::State& state, const std::vector<double>& millis) {
  if (!measured().failure.empty()) {
    state.SkipWithError(measured().failure.c_str());
    return;
  }
  for (auto _ : state) state.SetIterationTime(percentile(millis, 0.99) / 1000.0);
  state.counters["p50_ms"] = percentile(millis, 0.50);
  state.counters["p99_ms"] = percentile(millis, 0.99);
  state.counters["sales"] = static_cast<double>(millis.size());
  state.counters["over_50ms"] = static_cast<double>(std::ranges::count_if(millis, [](double ms) { return ms > 50; }));
}

void BM_ShopSaleWithHungPeerCalls(benchmark::State& state) { report(state, measured().with_hung); }
BENCHMARK(BM_ShopSaleWithHungPeerCalls)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_ShopSaleNoPeerCalls(benchmark::State& state) { report(state, measured().without); }
BENCHMARK(BM_ShopSaleNoPeerCalls)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return dorvant::bench::run_with_ratios(
      argc, argv, {{"shop sale p99, 50 hung peer calls", "BM_ShopSaleWithHungPeerCalls", "BM_ShopSaleNoPeerCalls"}});
}
