#include "records/csms_event.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dorvant::records {
namespace {

// Each variant as the service sends it, tag first, and as the station writes it back.
struct EventForm {
  std::string sent;
  std::string written;
};

const std::vector<EventForm>& event_forms() {
  static const std::vector<EventForm> forms = {
      {R"({"type":"ChargePointConnected","data":{"charge_point_id":"CP","ocpp_version":"1.6","timestamp":"t"}})",
       R"({"type":"ChargePointConnected","data":{"charge_point_id":"CP","ocpp_version":"1.6","timestamp":"t","remote_addr":null}})"},
      {R"({"type":"ChargePointDisconnected","data":{"charge_point_id":"CP","timestamp":"","reason":"x"}})",
       R"({"type":"ChargePointDisconnected","data":{"charge_point_id":"CP","timestamp":"","reason":"x"}})"},
      {R"({"type":"ChargePointStatusChanged","data":{"charge_point_id":"CP","old_status":"a","new_status":"b"}})",
       R"({"type":"ChargePointStatusChanged","data":{"charge_point_id":"CP","old_status":"a","new_status":"b"}})"},
      {R"({"type":"ConnectorStatusChanged","data":{"charge_point_id":"CP","connector_id":4294967295,"status":"Faulted"}})",
       R"({"type":"ConnectorStatusChanged","data":{"charge_point_id":"CP","connector_id":4294967295,"status":"Faulted","error_code":null}})"},
      {R"({"type":"TransactionStarted","data":{"charge_point_id":"CP","connector_id":1,"transaction_id":-5,"external_order_id":"o-1"}})",
       R"({"type":"TransactionStarted","data":{"charge_point_id":"CP","connector_id":1,"transaction_id":-5,"external_order_id":"o-1"}})"},
      {R"({"type":"TransactionStopped","data":{"charge_point_id":"CP","transaction_id":5,"energy_kwh":12}})",
       R"({"type":"TransactionStopped","data":{"charge_point_id":"CP","connector_id":null,"transaction_id":5,"energy_consumed_kwh":12.0,"total_cost":null,"external_order_id":null}})"},
      {R"({"type":"MeterValuesReceived","data":{"charge_point_id":"CP","connector_id":1,"energy_kwh":3}})",
       R"({"type":"MeterValuesReceived","data":{"charge_point_id":"CP","connector_id":1,"energy_wh":null,"energy_consumed_wh":null,"power_w":null,"soc":null,"external_order_id":null}})"},
      {R"({"type":"BootNotification","data":{"charge_point_id":"CP","vendor":"V","model":"M","ocpp_version":"2.0.1"}})",
       R"({"type":"BootNotification","data":{"charge_point_id":"CP","vendor":"V","model":"M","serial_number":null,"firmware_version":null,"ocpp_version":"2.0.1"}})"},
      {R"({"type":"HeartbeatReceived","data":{"charge_point_id":"CP","extra":{"deep":[1,{"x":null}]}}})",
       R"({"type":"HeartbeatReceived","data":{"charge_point_id":"CP"}})"},
      {R"({"type":"ConnectionLost","data":{"error":"gone"}})", R"({"type":"ConnectionLost","data":{"error":"gone"}})"},
      {R"({"type":"ConnectionRestored"})", R"({"type":"ConnectionRestored"})"},
  };
  return forms;
}

TEST(CsmsEventForms, EveryVariantReadsAndIsWrittenBackInDeclaredOrder) {
  ASSERT_EQ(event_forms().size(), std::variant_size_v<CsmsEvent>);
  for (std::size_t i = 0; i < event_forms().size(); ++i) {
    const auto& form = event_forms()[i];
    auto event = read_csms_event(form.sent);
    ASSERT_TRUE(event) << form.sent << ": " << event.error().message;
    EXPECT_EQ(event->index(), i);
    EXPECT_EQ(write_csms_event(*event), form.written);
    auto again = read_csms_event(form.written);
    ASSERT_TRUE(again) << form.written;
    EXPECT_EQ(write_csms_event(*again), form.written) << "a written event reads back the same";
  }
}

TEST(CsmsEventForms, DataFirstTypeFirstAndTheArrayReadTheSame) {
  const std::vector<std::string> heartbeat = {
      R"({"type":"HeartbeatReceived","data":{"charge_point_id":"CP"}})",
      R"({"data":{"charge_point_id":"CP"},"type":"HeartbeatReceived"})",
      R"({"x":[1],"data":{"charge_point_id":"CP"},"y":{},"type":"HeartbeatReceived","z":null})",
      R"(["HeartbeatReceived",{"charge_point_id":"CP"}])",
      R"({"type":{"HeartbeatReceived":null},"data":{"charge_point_id":"CP"}})",
  };
  for (const auto& text : heartbeat) {
    auto event = read_csms_event(text);
    ASSERT_TRUE(event) << text << ": " << event.error().message;
    EXPECT_EQ(std::get<csms_event::HeartbeatReceived>(*event).charge_point_id, "CP") << text;
  }
  for (const auto& restored : {R"({"type":"ConnectionRestored"})", R"({"type":"ConnectionRestored","data":null})",
                               R"({"data":null,"type":"ConnectionRestored"})"}) {
    auto event = read_csms_event(restored);
    ASSERT_TRUE(event) << restored;
    EXPECT_TRUE(std::holds_alternative<csms_event::ConnectionRestored>(*event));
  }
  auto stopped = read_csms_event(
      R"({"data":{"charge_point_id":"C","transaction_id":1,"energy_kwh":2.5},"type":"TransactionStopped"})");
  ASSERT_TRUE(stopped);
  EXPECT_EQ(std::get<csms_event::TransactionStopped>(*stopped).energy_consumed_kwh, 2.5);
  EXPECT_EQ(csms_event_debug(*stopped).rfind("TransactionStopped { charge_point_id: ", 0), 0U)
      << csms_event_debug(*stopped);
}

TEST(CsmsEventForms, MalformedEventsAreRefusedWithTheirTexts) {
  struct EventRefusal {
    std::string text;
    std::string starts;
  };
  const std::vector<EventRefusal> cases = {
      {R"({})", "missing field `type`"},
      {R"({"data":{"charge_point_id":"C"}})", "missing field `type`"},
      {R"({"type":"HeartbeatReceived"})", "missing field `data`"},
      {R"({"type":"HeartbeatReceived","data":null})",
       "invalid type: null, expected struct variant CsmsEvent::HeartbeatReceived"},
      {R"({"type":"HeartbeatReceived","data":["CP"]})",
       "invalid type: sequence, expected struct variant CsmsEvent::HeartbeatReceived"},
      {R"({"type":"ConnectionRestored","data":{}})",
       "invalid type: map, expected unit variant CsmsEvent::ConnectionRestored"},
      {R"({"type":"A","type":"B"})",
       "unknown variant `A`, expected one of `ChargePointConnected`, "
       "`ChargePointDisconnected`, `ChargePointStatusChanged`, `ConnectorStatusChanged`, "
       "`TransactionStarted`, `TransactionStopped`, `MeterValuesReceived`, "
       "`BootNotification`, `HeartbeatReceived`, `ConnectionLost`, `ConnectionRestored`"},
      {R"({"type":"HeartbeatReceived","type":"HeartbeatReceived","data":{}})", "duplicate field `type`"},
      {R"({"type":"HeartbeatReceived","data":{"charge_point_id":"C"},"data":{}})", "duplicate field `data`"},
      {R"({"type":"heartbeatreceived","data":{}})", "unknown variant `heartbeatreceived`"},
      {R"([])", "invalid length 0, expected adjacently tagged enum CsmsEvent"},
      {R"(["ConnectionRestored"])", "invalid length 1, expected adjacently tagged enum CsmsEvent"},
      {R"("x")", "invalid type: string \"x\", expected adjacently tagged enum CsmsEvent"},
      {R"({"type":"ConnectionRestored"}{"type":"ConnectionRestored"})", "trailing characters"},
      {R"({"type":"TransactionStopped","data":{"charge_point_id":"C","transaction_id":1,"energy_kwh":1,"energy_consumed_kwh":2}})",
       "duplicate field `energy_consumed_kwh`"},
      {R"({"type":"TransactionStopped","data":{"connector_id":1}})", "missing field `charge_point_id`"},
      {R"({"type":"ConnectorStatusChanged","data":{"charge_point_id":"C","connector_id":-1,"status":"s"}})",
       "invalid value: integer `-1`"},
      {R"({"type":"MeterValuesReceived","data":{"charge_point_id":"C","connector_id":null}})", "invalid type: null"},
      {R"({"type":"ConnectionLost","data":{"error":null}})", "invalid type: null"},
  };
  for (const auto& c : cases) {
    const auto event = read_csms_event(c.text);
    ASSERT_FALSE(event) << c.text;
    EXPECT_EQ(event.error().message.rfind(c.starts, 0), 0U) << c.text << ": " << event.error().message;
  }
}

}  // namespace
}  // namespace dorvant::records
