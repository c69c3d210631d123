#pragma once
// The station's charge points on the charging service: register, read, list and delete them (a
// deletion unlinks the dispensers that pointed to the charge point), the EV shift table, the
// connector price, the station operations and configuration keys, and the shift counter reset.
// Each answers its record, or the one refusal whose text the front end's call is rejected with. A missing
// client (not connected) is the text kCsmsNotConnected and sends nothing.
//
//   auto client = usecases::csms_connection(app)->client();
//   auto point = usecases::get_csms_charge_point(client, "CP-1");
//   if (!point) reject(point.error().text());

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "peers/csms/csms_charge_points.hpp"
#include "records/csms_records.hpp"
#include "records/equipment_records.hpp"
#include "records/ev_records.hpp"
#include "station/command_context.hpp"
#include "usecases/ev/csms_operations.hpp"  // kCsmsNotConnected

namespace dorvant::usecases {

// A value or the refusal (General) whose text the page receives as it stands (as CsmsOutcome).
template <class T>
using CsmsAnswer = types::Result<T>;
using CsmsClientRef = std::shared_ptr<const csms::CsmsClient>;

CsmsAnswer<records::CsmsChargePoint> create_csms_charge_point(const CsmsClientRef& client,
                                                              const records::CsmsCreateChargePointRequest& request);
CsmsAnswer<records::CsmsChargePoint> get_csms_charge_point(const CsmsClientRef& client, std::string_view id);
CsmsAnswer<std::vector<records::CsmsChargePoint>> list_csms_charge_points(const CsmsClientRef& client);

// Deletes the charge point on the service, then, when a live dispenser is linked to it, unlinks
// every dispenser row that points to it (queued for the central server in the same transaction)
// and refreshes the dispensers in memory. Once the service has deleted it the call succeeds.
CsmsAnswer<void> delete_csms_charge_point(const CsmsClientRef& client, std::string_view id,
                                          const station::CommandContext& ctx);

// The live dispensers linked to the charge point (from the database alone).
types::Result<std::vector<records::LinkedDispenserDTO>> linked_dispensers(const database::DataStore& store,
                                                                          std::string_view charge_point_id);

// One row per nozzle of each linked EV charger with a connector number, with the service's
// counters of that connector (zeros when the charge point has no such connector). A charge point
// the service does not give leaves its charger out (a warning when the request failed).
std::vector<records::EvShiftConnectorRow> ev_shift_rows(const csms::CsmsClient& client,
                                                        const std::vector<records::DispenserEntity>& dispensers);

CsmsAnswer<void> update_csms_connector_pricing(const CsmsClientRef& client, std::string_view id,
                                               std::uint32_t connector,
                                               const records::CsmsConnectorPricingRequest& pricing);

// A station operation; without data the service's error text, else `failure_text`.
CsmsAnswer<records::CommandResponse> run_charge_point_operation(const CsmsClientRef& client, std::string_view id,
                                                                const csms::ChargePointOperation& operation,
                                                                std::string_view failure_text);

CsmsAnswer<records::CsmsConfigurationResponse> get_csms_configuration(const CsmsClientRef& client, std::string_view id,
                                                                      const std::vector<std::string>& keys);
CsmsAnswer<records::CommandResponse> change_csms_configuration(const CsmsClientRef& client, std::string_view id,
                                                               std::string_view key, std::string_view value);

CsmsAnswer<void> reset_csms_ev_shifts(const CsmsClientRef& client);

}  // namespace dorvant::usecases
