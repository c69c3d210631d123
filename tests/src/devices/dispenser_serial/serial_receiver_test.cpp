#include "devices/dispenser_serial/serial_receiver.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace dorvant::dispenser_serial {
namespace {

using namespace std::chrono_literals;

TEST(SerialReceiverTest, AnswersAreHandledInOrderUntilTheChannelCloses) {
  auto [tx, rx] = make_channel<DispenserResponse>(0);
  std::vector<std::uint8_t> handled;
  std::vector<std::chrono::steady_clock::time_point> at;
  const DispenserResponseHandler handler = [&](const DispenserResponse& r) {
    handled.push_back(r.address.address);
    at.push_back(std::chrono::steady_clock::now());
    if (r.address.address == 1) throw std::runtime_error("handler failed");  // the next one still comes
  };
  std::thread receiver([&] { run_serial_receiver(rx, handler); });
  tx.send(bs_response(1, false, records::bs::StopFueling{}));
  tx.send(bs_response(2, false, records::bs::StopFueling{}));
  std::this_thread::sleep_for(50ms);
  // A burst larger than the old channel's 100 answers: nothing is lost, the order holds.
  for (int i = 0; i < 150; ++i)
    tx.send(bs_response(static_cast<std::uint8_t>(3 + i % 200), false, records::bs::StopFueling{}));
  tx.reset();  // every port task gone: the receiver ends once the queue is handled
  receiver.join();
  ASSERT_EQ(handled.size(), 152u);
  for (std::size_t i = 0; i < handled.size(); ++i) EXPECT_EQ(handled[i], static_cast<std::uint8_t>(1 + i % 200)) << i;
  EXPECT_GE(at[1] - at[0], 10ms);  // a quiet channel: one answer every 10 ms at most
}

TEST(SerialReceiverTest, StartedReceiversEndWithTheirChannel) {
  auto [tx, rx] = make_channel<DispenserResponse>(0);
  const auto before = live_serial_receivers();
  std::atomic<int> n{0};
  start_serial_receiver(std::make_shared<AnswerReceiver>(std::move(rx)), [&](const DispenserResponse&) { ++n; });
  EXPECT_GE(live_serial_receivers(), 1u);
  tx.send(bs_response(1, false, records::bs::StopFueling{}));
  tx.reset();
  for (int i = 0; i < 200 && live_serial_receivers() > before; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_LE(live_serial_receivers(), before);  // receivers of earlier runs may end meanwhile too
  EXPECT_EQ(n.load(), 1);
}

TEST(SerialReceiverTest, HandlerLagIsMeasuredFromPublication) {
  auto [tx, rx] = make_channel<DispenserResponse>(0);
  ReceiverStats stats;
  // Three answers published while no receiver runs wait for it; the ones after it started do not.
  // Each reaches the handler with the time it waited.
  for (std::uint8_t a = 1; a <= 3; ++a) tx.send(bs_response(a, false, records::bs::StopFueling{}));
  std::this_thread::sleep_for(80ms);
  std::atomic<std::int64_t> least_waited_ns{INT64_MAX};
  std::thread receiver([&] {
    run_serial_receiver(
        rx,
        [&](const DispenserResponse& r) {
          if (r.address.address <= 3) least_waited_ns = std::min<std::int64_t>(least_waited_ns, r.waited.count());
        },
        1ms, &stats);
  });
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (stats.handled < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  ASSERT_EQ(stats.handled.load(), 3u);
  EXPECT_GE(stats.worst_lag(), 80ms);
  EXPECT_LT(stats.worst_lag(), 2s);
  EXPECT_GE(std::chrono::nanoseconds(least_waited_ns.load()), 80ms);
  const auto first = stats.worst_lag();
  tx.send(bs_response(4, false, records::bs::StopFueling{}));
  tx.reset();
  receiver.join();
  EXPECT_EQ(stats.handled.load(), 4u);
  EXPECT_EQ(stats.worst_lag(), first);  // the prompt answer leaves the worst as it was

  ReceiverStats many;
  many.note(5ms);
  many.note(30ms);
  many.note(10ms);
  EXPECT_EQ(many.worst_lag(), 30ms);
  EXPECT_EQ(many.handled.load(), 3u);
}

}  // namespace
}  // namespace dorvant::dispenser_serial
