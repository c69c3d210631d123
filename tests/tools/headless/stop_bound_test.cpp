// The runner's end of input while a peer hangs: past the stop's bound the core stops as the
// window's does, so the calls still queued for the peer are answered at once that it does not
// answer instead of each waiting its turn and its time-out, and the log names the calls cut.
// The test counts what reached the peer against what was cut, not a time.

#include <gtest/gtest.h>

#include "commands/router.hpp"
#include "fakes/silent_peer.hpp"
#include "shared/host/peer.hpp"
#include "tools/support/headless_runner.hpp"
#include "tools/support/till_link.hpp"

namespace dorvant::headless {
namespace stop_bound {

namespace support = dorvant::testing;

constexpr const char* kAdminPassword = "adm-Stop-64";
// Twice the calls the charging service's lane runs at once, within the calls it holds from one
// window.
constexpr std::size_t kCalls = 2 * host::peer_bound(host::Peer::ChargingService).under_way;
static_assert(kCalls <= host::peer_bound(host::Peer::ChargingService).per_caller);

TEST(StopBound, TheEndOfInputCutsTheCallsQueuedForAHungPeerAndLogsThem) {
  support::TempDir tmp;
  fakes::SilentPeer peer;
  support::ChildProcess runner(support::headless_runner_argv(tmp.path()),
                               support::headless_runner_env(tmp.path(), {{"DORVANT_ADMIN_PASSWORD", kAdminPassword}}));
  support::LinesLink link(runner);
  support::Till till(link);
  ASSERT_TRUE(support::ready_and_logged_in(till, "admin", kAdminPassword));

  const std::string args = R"({"csmsUrl":")" + peer.http_url() + R"(","apiKey":"key-1"})";
  std::vector<std::string> calls;
  for (std::size_t i = 0; i < kCalls; ++i) calls.push_back(till.send("csms_test_connection", args));
  const auto under_way = host::peer_bound(host::Peer::ChargingService).under_way;
  ASSERT_TRUE(peer.wait_until([&] { return peer.held() >= under_way; }, support::Till::kPatience))
      << "the peer holds " << peer.held();

  // The input ends with every call still waiting on the peer, which never answers.
  runner.close_stdin();
  ASSERT_TRUE(till.read_until([&] { return till.answered(calls).size() == kCalls; }))
      << till.answered(calls).size() << " of " << kCalls << " answered";
  ASSERT_EQ(runner.wait_exit(support::Till::kPatience), 0);

  const std::string busy(commands::peer_busy_text(host::Peer::ChargingService));
  std::size_t cut = 0;
  for (const auto& line : till.answered(calls)) cut += line.find(busy) != std::string::npos ? 1 : 0;
  EXPECT_GT(cut, 0u) << "every queued call waited its turn at the hung peer";
  EXPECT_EQ(cut + peer.connections(), kCalls) << "a call both reached the peer and was cut, or neither";

  // The log says the input ended with calls unanswered, and which the stop cut.
  EXPECT_FALSE(
      support::files_containing(tmp.path(), " call(s) still unanswered after 3000 ms: the core stops").empty());
  EXPECT_FALSE(support::files_containing(tmp.path(), "the stop cut " + std::to_string(cut) +
                                                         " call(s) queued for a peer, answered that the "
                                                         "peer does not answer: csms_test_connection ×" +
                                                         std::to_string(cut))
                   .empty())
      << "no log line names the calls cut";
}

}  // namespace stop_bound
}  // namespace dorvant::headless
