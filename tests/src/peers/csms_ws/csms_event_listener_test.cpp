/*
 * Runs a CsmsEventListener against a fake service and checks what reaches its hooks: parsed
 * events, emitted payloads and connect notices. The fixture owns the fake, the listener and the
 * records; the hooks fill those records under one mutex and the tests read them under the same
 * one. A fixture test calls start(), waits for the first connection, then pushes messages, drops
 * streams or silences the service, and polls with wait_until where a result takes time. The last
 * test builds its listener by hand, because it needs an address whose service has already gone.
 */
#include "peers/csms_ws/csms_event_listener.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/csms_server.hpp"

namespace dorvant::csms_ws {
namespace {

namespace ev = records::csms_event;

// A listener against the fake service with short waits between connects; what it hands on is kept.
class ListenerAgainstFake : public ::testing::Test {
 protected:
  // Must run before a test uses listener_, which is null until then. The 40 second default keeps
  // the keepalive out of tests that are not about silence; the reconnect test passes one second,
  // so that a mute connection is noticed soon.
  void start(std::chrono::milliseconds keepalive = std::chrono::seconds(40)) {
    ListenerTiming timing;
    timing.first_delay = std::chrono::milliseconds(10);
    timing.max_delay = std::chrono::milliseconds(50);
    timing.keepalive = keepalive;
    ListenerHooks hooks;
    // Name and payload are joined by one space, so tests search for strings such as CsmsEvent
    // {"type":"ConnectionRestored"}.
    hooks.emit = [this](std::string_view event, const std::string& payload) {
      std::lock_guard lock(mutex_);
      emitted_.push_back(std::string(event) + " " + payload);
    };
    hooks.on_connected = [this] {
      std::lock_guard lock(mutex_);
      ++connected_;
    };
    hooks.on_event = [this](records::CsmsEvent event) {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    };
    listener_ = CsmsEventListener::create(csms_.ws_url(), std::move(hooks), timing);
    listener_->start();
  }
  ~ListenerAgainstFake() override {
    // The hooks capture this and use members declared after listener_, which are destroyed before
    // it. The listener must be stopped and joined here, while the mutex and the vectors still
    // exist. The null check covers a test that ends before start().
    if (listener_) {
      listener_->stop();
      EXPECT_TRUE(listener_->join(std::chrono::seconds(60)));
    }
  }

  std::size_t event_count() {
    std::lock_guard lock(mutex_);
    return events_.size();
  }
  int connected() {
    std::lock_guard lock(mutex_);
    return connected_;
  }
  // Returns a copy made under the lock, so the caller can search it while the listener goes on
  // adding entries.
  std::vector<std::string> emitted() {
    std::lock_guard lock(mutex_);
    return emitted_;
  }

  fakes::CsmsServer csms_;
  std::shared_ptr<CsmsEventListener> listener_;
  std::mutex mutex_;
  std::vector<records::CsmsEvent> events_;
  std::vector<std::string> emitted_;
  int connected_ = 0;
};

TEST_F(ListenerAgainstFake, EveryFormOfEveryEventIsHandedOnAndTheGreetingIsNot) {
  start();
  ASSERT_TRUE(csms_.wait_until([&] { return connected() == 1; }));
  const std::vector<std::string> messages = {
      // type first, data first, and the two-element array
      R"({"type":"TransactionStarted","data":{"charge_point_id":"CP-1","connector_id":1,"transaction_id":7,"external_order_id":"o-1"}})",
      R"({"data":{"charge_point_id":"CP-1","connector_id":1,"energy_consumed_wh":1500.5,"external_order_id":"o-1"},"type":"MeterValuesReceived"})",
      R"(["TransactionStopped",{"charge_point_id":"CP-1","transaction_id":7,"energy_kwh":1.5,"external_order_id":"o-1"}])",
      R"({"type":"not json)",
      R"({"type":"NoSuchEvent","data":{}})",
      R"({"type":"ChargePointConnected","data":{"charge_point_id":"CP-1","ocpp_version":"1.6","timestamp":"2026-06-01T09:00:00Z","remote_addr":"10.0.0.5"}})",
      R"({"type":"ChargePointDisconnected","data":{"charge_point_id":"CP-1","timestamp":"2026-06-01T09:00:00Z","reason":"closed"}})",
      R"({"type":"ChargePointStatusChanged","data":{"charge_point_id":"CP-1","old_status":"Offline","new_status":"Available"}})",
      R"({"type":"ConnectorStatusChanged","data":{"charge_point_id":"CP-1","connector_id":1,"status":"Charging"}})",
      R"({"type":"BootNotification","data":{"charge_point_id":"CP-1","vendor":"V","model":"M","ocpp_version":"1.6"}})",
      R"({"type":"HeartbeatReceived","data":{"charge_point_id":"CP-1"}})",
      R"({"type":"ConnectionLost","data":{"error":"gone"}})",
      R"({"type":"ConnectionRestored"})",
  };
  for (const auto& m : messages) csms_.push(m);
  // Thirteen messages go out and two of them cannot be read, so eleven events are awaited. The
  // exact count is checked further down under the lock.
  ASSERT_TRUE(csms_.wait_until([&] { return event_count() >= messages.size() - 2; })) << event_count();
  std::lock_guard lock(mutex_);
  ASSERT_GE(events_.size(), 3U);
  // An event made from the greeting would take index 0 and fail this check.
  const auto* started = std::get_if<ev::TransactionStarted>(&events_[0]);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->transaction_id, 7);
  const auto* meter = std::get_if<ev::MeterValuesReceived>(&events_[1]);
  ASSERT_TRUE(meter);
  EXPECT_EQ(meter->energy_consumed_wh, 1500.5);
  const auto* stopped = std::get_if<ev::TransactionStopped>(&events_[2]);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->energy_consumed_kwh, 1.5);
  EXPECT_EQ(events_.size(), messages.size() - 2) << "the two unreadable messages are dropped, the greeting too";
  EXPECT_TRUE(std::holds_alternative<ev::ConnectionRestored>(events_.back()));
  // There is no wait for this entry: the check relies on the emit hook having run for the last
  // message before on_event raised the count.
  EXPECT_NE(std::ranges::find(emitted_, R"(CsmsEvent {"type":"ConnectionRestored"})"), emitted_.end());
}

TEST_F(ListenerAgainstFake, ADroppedOrSilentServiceIsConnectedAgain) {
  start(std::chrono::milliseconds(1'000));
  ASSERT_TRUE(csms_.wait_until([&] { return connected() == 1; }));

  csms_.drop_streams();
  ASSERT_TRUE(csms_.wait_until([&] { return connected() >= 2; }));

  // Half-open: the next connection is accepted but never answers a ping.
  csms_.set_silent(true);
  // Silence is switched on before the drop, so that the connection made next is mute from its
  // start.
  csms_.drop_streams();
  // Connection 1 is the first, 2 follows the first drop and 3 the second. A fourth shows that the
  // mute third one was abandoned without another drop from the test.
  ASSERT_TRUE(csms_.wait_until([&] { return csms_.connections() >= 4; }))
      << "a silent connection is given up and made again";
  const auto lost = emitted();
  EXPECT_TRUE(
      std::ranges::any_of(lost, [](const auto& e) { return e.starts_with(R"(CsmsEvent {"type":"ConnectionLost")"); }));

  // Talking again: events flow on whichever connection is open (sent until one arrives, as one
  // may go out while the listener is between connections).
  csms_.set_silent(false);
  ASSERT_TRUE(csms_.wait_until([&] {
    csms_.push(R"({"type":"HeartbeatReceived","data":{"charge_point_id":"CP-1"}})");
    return event_count() >= 1;
  }));
}

TEST_F(ListenerAgainstFake, AStoppedListenerEndsAndConnectsNoMore) {
  start();
  ASSERT_TRUE(csms_.wait_until([&] { return connected() == 1; }));
  listener_->stop();
  EXPECT_TRUE(listener_->join(std::chrono::seconds(60)));
  EXPECT_FALSE(listener_->running());
  csms_.drop_streams();
  // Checked after the join and a further drop: the count stays at the one connection made by
  // start().
  EXPECT_EQ(csms_.connections(), 1);
}

TEST(CsmsEventListenerNoService, AFailedConnectIsReportedAndRetried) {
  std::string url;
  {
    // The fake lives only for this block, which leaves a well-formed URL whose service has ended.
    fakes::CsmsServer gone;
    url = gone.ws_url();
  }
  // Declared before the listener so that they outlive it, as its hook holds references to both.
  std::mutex mutex;
  int lost = 0;
  ListenerTiming timing;
  timing.first_delay = std::chrono::milliseconds(10);
  timing.max_delay = std::chrono::milliseconds(20);
  auto listener = CsmsEventListener::create(url,
                                            {[&](std::string_view, const std::string& payload) {
                                               std::lock_guard lock(mutex);
                                               if (payload.find("ConnectionLost") != std::string::npos) ++lost;
                                             },
                                             {},
                                             {}},
                                            timing);
  listener->start();
  fakes::CsmsServer waiter;
  EXPECT_TRUE(waiter.wait_until([&] {
    std::lock_guard lock(mutex);
    // One report would show only that the first connect failed; the second shows that the listener
    // tried again.
    return lost >= 2;
  }));
  listener->stop();
  EXPECT_TRUE(listener->join(std::chrono::seconds(60)));
}

}  // namespace
}  // namespace dorvant::csms_ws
