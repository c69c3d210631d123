#pragma once
// The polling task of one serial port: on its own thread, in an endless cycle, it sends the
// configuration reads that are due, waits up to 10 ms for a queued command, sends it or else
// polls the next address group with a status request, decodes the answer, stamps it with its
// nozzle and side and publishes it on the answers channel.
//
//   std::thread([inputs = std::move(inputs)]() mutable { run_port_poll_task(std::move(inputs)); }).detach();
//
// The task ends only when its command channel closes (every sender gone, queued items taken):
// it then closes its port. Falling behind on queued commands is logged with the count skipped
// and the task goes on. At most one task per port name polls at a time: a new task waits for
// an earlier one on the same line to let go (bounded by kPortHandoverWait).

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "records/equipment_records.hpp"
#include "devices/dispenser_serial/link_supervisor.hpp"
#include "devices/dispenser_serial/port_addressing.hpp"
#include "devices/dispenser_serial/port_channels.hpp"
#include "devices/dispenser_serial/protocol/azt/azt_state.hpp"
#include "devices/dispenser_serial/protocol/genuine/genuine_scale.hpp"
#include "devices/dispenser_serial/protocol/sanki/sanki_config.hpp"
#include "devices/dispenser_serial/serial_exchange.hpp"

namespace dorvant::dispenser_serial {

inline constexpr std::chrono::milliseconds kCommandWait{10};
inline constexpr std::chrono::milliseconds kCyclePause{5};
inline constexpr std::chrono::seconds kPortHandoverWait{3};

using CommandReceiver = ChannelReceiver<PortQueueItem>;
using CommandSender = ChannelSender<PortQueueItem>;

struct PortTaskInputs {
  records::DispenserPortEntity port;
  std::vector<AddressGroup> groups;
  std::vector<SankiNozzleSlot> sanki_slots;
  std::vector<GenuineScaleEntry> genuine_scales;
  std::vector<std::uint8_t> azt_addresses;
  PortPollPlan plan;
  CommandReceiver commands;
  AnswerSender answers;
  std::shared_ptr<SankiConfigCache> config_cache;
  std::shared_ptr<AztState> azt_state;
  const types::Clock* clock = &types::SystemClock::instance();
  LinkSupervisor::Opener opener;  // empty: the real port
};

void run_port_poll_task(PortTaskInputs inputs);

// Port tasks alive now, in all or on one port name (tests, shutdown).
std::size_t live_port_tasks();
std::size_t live_port_tasks(const std::string& port_name);
// Waits until no port task is alive; false when some still are after `timeout`.
bool wait_port_tasks_stopped(std::chrono::nanoseconds timeout);

}  // namespace dorvant::dispenser_serial
