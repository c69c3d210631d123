#pragma once
// The dispenser side of the start-up: the dispenser map and nozzle index filled from the
// stored dispensers, the serial link started for the polled ones, the port reload's services
// registered, and the answer path that every decoded dispenser answer takes.
//
//   auto start_receiver = start_dispenser_link(app, store);   // step "load_dispensers"
//   ...
//   start_receiver(startup_ctx);                              // step "start_background_tasks"
//
// Every answer goes to the fuelling answer path (usecases::handle_dispenser_response), which
// stamps its dispenser's liveness in the given context and drives the pours.

#include <functional>
#include <memory>
#include <vector>

#include "shared/host/app_handle.hpp"
#include "records/dispenser_response.hpp"
#include "records/equipment_records.hpp"
#include "database/data_store.hpp"

namespace dorvant::records {
struct OrderEntity;
}

namespace dorvant::station {
class CommandContext;
class DispenserMap;
}  // namespace dorvant::station

namespace dorvant::app {

using StartSerialReceiver = std::function<void(std::shared_ptr<station::CommandContext>)>;

// What the answer path does with one decoded answer.
void handle_dispenser_response(const station::CommandContext& ctx, const records::DispenserResponse& response);

// The dispensers the serial link polls: with an id, a port and a nozzle, and not Inactive.
std::vector<records::DispenserEntity> polled_dispensers(const std::vector<records::DispenserEntity>& dispensers);

// Loads the dispensers, registers the dispenser map, nozzle index, port manager slot and the
// port reload's services, and starts the ports. A failed read leaves the station without
// dispensers (logged). The returned function starts the serial receiver of this run.
StartSerialReceiver start_dispenser_link(host::AppHandle& app, const database::DataStore& store);

// After a restart, gives back to each nozzle the pour that was running on it: for every open
// order whose fuelling line has a fuelling order still without `d_move`, the nozzle named by that
// fuelling order gets the order's id as its `fueling_order_id` (in memory only). Returns how many
// links were restored; a non-zero count is logged.
std::size_t restore_fueling_links(const std::vector<records::OrderEntity>& orders, station::DispenserMap& dispensers);

}  // namespace dorvant::app
