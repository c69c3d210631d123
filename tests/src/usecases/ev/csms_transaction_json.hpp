#pragma once
// A charging-service transaction as the service lists it: the members it always sends, then `extra`
// (e.g. R"(,"stopped_at":"2026-06-01T10:00:00Z","energy_consumed_wh":12345)").

#include <string>

namespace dorvant::testing {

inline std::string csms_transaction_json(int id, const std::string& extra = "") {
  return R"({"id":)" + std::to_string(id) +
         R"(,"charge_point_id":"CP-1","connector_id":1,"id_tag":"DRVT_DEFAULT","meter_start":0,"status":"Active",)"
         R"("started_at":"2026-06-01T09:00:00Z")" +
         extra + "}";
}

}  // namespace dorvant::testing
