#pragma once
// What every command and start-up step reaches the running application through.

#include <filesystem>
#include <string>
#include <string_view>

#include "shared/host/desktop.hpp"
#include "shared/host/managed_state.hpp"

namespace dorvant::host {

class Executor;   // shared/host/executor.hpp: Boost.Asio stays out of the context's users
class PeerLanes;  // shared/host/peer_lanes.hpp: the threads of the calls that wait on a peer

struct AppHandle {
  ManagedState state;
  Executor* executor = nullptr;
  PeerLanes* peers = nullptr;  // null in tests without a core: such work runs where it is asked for
  Desktop* desktop = nullptr;  // may be null in tests without a host
  std::filesystem::path data_dir;

  // Sends an event to every window; a no-op without a host.
  void emit(std::string_view event, std::string_view payload_json) const {
    if (desktop) desktop->emit(event, payload_json);
  }
};

}  // namespace dorvant::host
