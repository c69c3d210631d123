#pragma once
// Reloading the dispenser ports after a change of the equipment configuration: each request
// counts a process-wide generation and starts a task that waits 500 ms and goes on only when
// no later request came. It compares the port layout of the stored dispensers with the running
// one and restarts the ports only when they differ.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/dispenser_serial/port_layout.hpp"
#include "records/equipment_records.hpp"
#include "station/command_context.hpp"

namespace dorvant::station {

inline constexpr std::chrono::milliseconds kPortReloadDelay{500};

// What the dispenser serial link provides for a reload, registered in managed state.
struct PortReloadServices {
  struct Started {
    std::shared_ptr<const DispenserPortManager> manager;
    // Starts the serial receiver of the new answers channel under the given context.
    std::function<void(std::shared_ptr<CommandContext>)> start_receiver;
  };
  std::function<types::Result<std::vector<records::DispenserEntity>>(const database::DataStore&)> load_dispensers;
  std::function<Started(const std::vector<records::DispenserEntity>&)> start_port_manager;
};

// Which dispensers the ports poll, and the layout text the running ports are compared by.
using dispenser_serial::polled_dispenser;
using dispenser_serial::sorted_lines;

std::uint64_t port_reload_generation();
// Counts a request and schedules its task on the core's executor.
void request_port_reload(const CommandContext& ctx);
// The task after its wait: ends at once when a later request was made.
void reload_dispenser_ports(host::AppHandle& app, std::uint64_t generation);

}  // namespace dorvant::station
