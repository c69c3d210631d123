#pragma once
// Puts the serial link into operation for a list of dispensers: one polling task per serial
// port (grouped by port name), one answers channel for the run, and the station context's
// record of the ports (command senders, nozzle routes, protocol codecs).
//
//   auto started = start_port_manager(dispensers);
//   ctx.port_manager().replace(started.manager);                  // routes commands to the tasks
//   start_serial_receiver(started.answers, handler);             // answers to the handler
//
// Releasing the manager (and so its command senders) ends the run's tasks: each takes what is
// still queued, closes its port and ends; the run's receiver ends after them.

#include <memory>
#include <vector>

#include "records/equipment_records.hpp"
#include "devices/dispenser_serial/port_poll_task.hpp"
#include "devices/dispenser_serial/serial_receiver.hpp"
#include "devices/dispenser_serial/port_manager.hpp"

namespace dorvant::dispenser_serial {

struct PortManagerOptions {
  const types::Clock* clock = &types::SystemClock::instance();
};

struct StartedPorts {
  std::shared_ptr<DispenserPortManager> manager;
  std::shared_ptr<AnswerReceiver> answers;
  std::size_t tasks = 0;
};

StartedPorts start_port_manager(const std::vector<records::DispenserEntity>& dispensers,
                                const PortManagerOptions& options = {});

// The station's view of a port's codec: preset limits, the largest volume at a price, preset checks.
std::shared_ptr<const PortCodec> station_codec(std::shared_ptr<ProtocolCodec> codec);

}  // namespace dorvant::dispenser_serial
