/*
 * Carries out the charge point commands against the charging service and turns each reply into a
 * value or a refusal text. Commands that return a record pass their reply through one helper,
 * which decides whose text the caller sees; the deletion, the price change and the shift reset
 * look only at whether the request succeeded. Deletion also touches the station's own state, in a
 * fixed order: service first, then the database rows, then the dispensers in memory. The shift
 * table is the one function here that joins local dispensers with counters fetched from the
 * service.
 */
#include "usecases/ev/csms_stations.hpp"

#include <SQLiteCpp/Database.h>

#include <algorithm>

#include "repositories/equipment/dispenser_repository.hpp"
#include "repositories/ev/charge_point_link_repository.hpp"
#include "shared/types/time_format.hpp"
#include "station/dispenser_ops.hpp"
#include "usecases/usecases_log.hpp"

namespace dorvant::usecases {

namespace {

auto stations_log() { return usecases_logger("dorvant_lib::adapters::ipc::ipc_csms"); }

// The envelope's data; without it `failure_text`, or the service's error text when
// `service_text_first` and it sent one. `success` is never consulted.
template <class T>
CsmsAnswer<T> csms_data(csms::CsmsResult<records::ApiResponse<T>> reply, std::string_view failure_text,
                        bool service_text_first) {
  // The request itself failed, so there is no envelope to read and the client's own error text is
  // the refusal, whatever `failure_text` says.
  if (!reply) return csms_refusal(reply.error().display());
  // Data wins over an error text in the same envelope. The reply was taken by value, so the record
  // can be moved out instead of copied.
  if (reply->data) return std::move(*reply->data);
  if (service_text_first && reply->error) return csms_refusal(*reply->error);
  return csms_refusal(std::string(failure_text));
}

}  // namespace

CsmsAnswer<records::CsmsChargePoint> create_csms_charge_point(const CsmsClientRef& client,
                                                              const records::CsmsCreateChargePointRequest& request) {
  if (!client) return csms_refusal(std::string(kCsmsNotConnected));
  // The service's own reason is preferred here, so the operator sees why a registration was turned
  // down; the fixed text is used only when the envelope has neither data nor error.
  return csms_data(csms::create_charge_point(*client, request), "Не удалось создать зарядную станцию", true);
}

CsmsAnswer<records::CsmsChargePoint> get_csms_charge_point(const CsmsClientRef& client, std::string_view id) {
  if (!client) return csms_refusal(std::string(kCsmsNotConnected));
  // An envelope without data gives the fixed text even when the service sent an error of its own.
  return csms_data(client->get_charge_point(id), "Зарядная станция не найдена", false);
}

CsmsAnswer<std::vector<records::CsmsChargePoint>> list_csms_charge_points(const CsmsClientRef& client) {
  if (!client) return csms_refusal(std::string(kCsmsNotConnected));
  return csms_data(client->list_charge_points(), "Не удалось получить список зарядных станций", false);
}

CsmsAnswer<void> delete_csms_charge_point(const CsmsClientRef& client, std::string_view id,
                                          const station::CommandContext& ctx) {
  if (!client) return csms_refusal(std::string(kCsmsNotConnected));
  // A failed request ends the command before anything local changes, so the links stay in place
  // and the deletion can be tried again.
  if (auto deleted = csms::delete_charge_point(*client, id); !deleted) return csms_refusal(deleted.error().display());

  // The service has deleted it: from here on the call succeeds.
  const auto& store = ctx.store();
  // A failed read is treated like an empty one: the command answers success, because the charge
  // point is already gone from the service and a refusal would suggest otherwise.
  const auto linked = repositories::load_dispensers_for_charge_point(store, id);
  if (!linked || linked->empty()) return {};
  // Taken once, before the transaction, so every row unlinked by this deletion gets the same time.
  const auto now = types::format_row_time(ctx.clock().now_utc());
  auto unlinked =
      store.in_transaction([&](SQLite::Database& tx) { return repositories::unlink_charge_point(tx, id, now); });
  // Without the unlink there are no new rows to show, so the refresh in memory is skipped too and
  // only the log tells of the failure.
  if (!unlinked) {
    stations_log()->warn("Failed to unlink dispensers from {}: {}", id, types::fmt_app_error(unlinked.error()));
    return {};
  }
  stations_log()->info("Unlinked {} dispenser(s) from deleted charge point {}", *unlinked, id);
  // The rows are read again after the transaction, so memory gets them as stored. One dispenser
  // that fails does not stop the others.
  if (auto live = repositories::load_dispensers(store, false)) {
    for (auto& dispenser : *live) {
      // The rows are unlinked already; a dispenser the map could not take is logged, and the map
      // is built again from the rows at the next start.
      if (auto kept = station::upsert_dispenser(ctx, std::move(dispenser)); !kept)
        stations_log()->warn("dispenser not updated in the map: {}", types::fmt_app_error(kept.error()));
    }
  }
  return {};
}

types::Result<std::vector<records::LinkedDispenserDTO>> linked_dispensers(const database::DataStore& store,
                                                                          std::string_view charge_point_id) {
  auto dispensers = DORVANT_TRY(repositories::load_dispensers_for_charge_point(store, charge_point_id));
  std::vector<records::LinkedDispenserDTO> out;
  out.reserve(dispensers.size());
  // A row without an id is still listed, with an empty one.
  for (auto& d : dispensers) out.push_back({d.id.value_or(""), std::move(d.name)});
  return out;
}

std::vector<records::EvShiftConnectorRow> ev_shift_rows(const csms::CsmsClient& client,
                                                        const std::vector<records::DispenserEntity>& dispensers) {
  std::vector<records::EvShiftConnectorRow> rows;
  for (const auto& dispenser : dispensers) {
    if (dispenser.dispenser_type != records::DispenserType::EvCharger || !dispenser.csms_charge_point_id) continue;
    const auto& charge_point_id = *dispenser.csms_charge_point_id;
    // One blocking request per linked charger, made in turn, so the time to build the table grows
    // with the number of chargers. Two dispensers linked to the same charge point ask for it
    // twice.
    auto reply = client.get_charge_point(charge_point_id);
    if (!reply) {
      stations_log()->warn("Failed to fetch charge point {}: {}", charge_point_id, reply.error().display());
      continue;
    }
    // The service answered but gave no charge point: the charger is left out without a warning,
    // unlike a failed request.
    if (!reply->data) continue;
    const auto& connectors = reply->data->connectors;
    for (const auto& nozzle : dispenser.nozzles) {
      if (!nozzle.csms_connector_id) continue;
      records::EvShiftConnectorRow row;
      row.dispenser_name = dispenser.name;
      row.charge_point_id = charge_point_id;
      row.connector_id = *nozzle.csms_connector_id;
      row.connector_type = nozzle.connector_type;
      // Both the tank and its product may be absent on a nozzle; the row then shows the general
      // word for electricity.
      row.product_name = nozzle.tank && nozzle.tank->product ? nozzle.tank->product->name : "Электроэнергия";
      // Matched by connector number and not by position, since the order and count of the
      // service's connectors need not follow the nozzles.
      const auto found = std::find_if(connectors.begin(), connectors.end(),
                                      [&](const auto& c) { return c.connector_id == *nozzle.csms_connector_id; });
      if (found != connectors.end()) {
        // Energy arrives in Wh and is shown in kWh, amounts arrive in hundredths: 12500 becomes
        // 12.5 kWh, 45050 becomes 450.5. The cast comes before the division, and a counter the
        // service left out counts as 0.
        row.total_energy_kwh = static_cast<double>(found->total_energy_delivered_wh.value_or(0)) / 1000.0;
        row.total_amount = static_cast<double>(found->total_amount_billed.value_or(0)) / 100.0;
        row.total_sessions = found->total_sessions.value_or(0);
        row.shift_energy_kwh = static_cast<double>(found->shift_energy_wh.value_or(0)) / 1000.0;
        row.shift_amount = static_cast<double>(found->shift_amount.value_or(0)) / 100.0;
        row.shift_sessions = found->shift_transaction_count.value_or(0);
      }
      // Pushed whether or not the connector was found, so a nozzle with a connector number does
      // not vanish from the table of a charge point that was read.
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

CsmsAnswer<void> update_csms_connector_pricing(const CsmsClientRef& client, std::string_view id,
                                               std::uint32_t connector,
                                               const records::CsmsConnectorPricingRequest& pricing) {
  if (!client) return csms_refusal(std::string(kCsmsNotConnected));
  // Any envelope that reads is done, with or without the connector.
  if (auto put = csms::put_connector_pricing(*client, id, connector, pricing); !put)
    return csms_refusal(put.error().display());
  return {};
}

CsmsAnswer<records::CommandResponse> run_charge_point_operation(const CsmsClientRef& client, std::string_view id,
                                                                const csms::ChargePointOperation& operation,
                                                                std::string_view failure_text) {
  if (!client) return csms_refusal(std::string(kCsmsNotConnected));
  // Several operations share this path, so the caller supplies the fallback words. They are copied
  // into the refusal, so the view needs to live only until the call returns.
  return csms_data(csms::charge_point_operation(*client, id, operation), failure_text, true);
}

CsmsAnswer<records::CsmsConfigurationResponse> get_csms_configuration(const CsmsClientRef& client, std::string_view id,
                                                                      const std::vector<std::string>& keys) {
  if (!client) return csms_refusal(std::string(kCsmsNotConnected));
  return csms_data(csms::get_configuration(*client, id, keys), "Не удалось получить конфигурацию станции", false);
}

CsmsAnswer<records::CommandResponse> change_csms_configuration(const CsmsClientRef& client, std::string_view id,
                                                               std::string_view key, std::string_view value) {
  if (!client) return csms_refusal(std::string(kCsmsNotConnected));
  return csms_data(csms::change_configuration(*client, id, key, value), "Не удалось изменить конфигурацию", true);
}

CsmsAnswer<void> reset_csms_ev_shifts(const CsmsClientRef& client) {
  if (!client) return csms_refusal(std::string(kCsmsNotConnected));
  // The only refusal here that puts its own prefix before the client's error text; the success
  // line is logged after the service has accepted the reset.
  if (auto reset = csms::reset_all_shifts(*client); !reset)
    return csms_refusal("Failed to reset EV shifts: " + reset.error().display());
  stations_log()->info("✅ EV charger shift counters reset via CSMS");
  return {};
}

}  // namespace dorvant::usecases
